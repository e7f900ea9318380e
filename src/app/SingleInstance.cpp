#include "app/SingleInstance.h"

#include "util/Config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

namespace {

// A later start sends one line: its arguments as a JSON array of texts. Anything longer is not a
// start of ours and is dropped.
constexpr qint64 max_message = 4096;
const QByteArray accepted = "ok\n";

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::user_socket_name() {
    const QByteArray home = QDir::homePath().toUtf8();
    const QString app = QString::fromUtf8(CONFIG::APP_NAME.data(), qsizetype(CONFIG::APP_NAME.size()));
    return app.toLower() + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16));
}

bool SingleInstance::hand_over_or_listen(const QStringList& arguments, int timeout_ms) {
    // Two starts at once must not both find nobody and then take the name from each other.
    QLockFile lock(QDir::temp().filePath(name_ + QStringLiteral(".lock")));
    lock.tryLock(timeout_ms);
    if (hand_over(arguments, timeout_ms))
        return true;
    // Nobody answered: a socket file left by a copy that crashed is in the way of listening.
    QLocalServer::removeServer(name_);
    server_.listen(name_);
    return false;
}

bool SingleInstance::hand_over(const QStringList& arguments, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeout_ms))
        answer += socket.read(accepted.size() - answer.size());
    return answer == accepted;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > max_message)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(max_message + 1);
            const QJsonDocument message = QJsonDocument::fromJson(line.trimmed());
            if (!line.endsWith('\n') || !message.isArray()) {
                socket->abort();
                return;
            }
            QStringList arguments;
            for (const QJsonValue& value : message.array())
                arguments << value.toString();
            socket->write(accepted);
            socket->disconnectFromServer();
            emit activated(arguments);
        });
    }
}
