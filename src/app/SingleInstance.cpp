#include "app/SingleInstance.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"
#include "util/utf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>

#include <optional>
#include <utility>

namespace {

// A later start sends one line, a JSON object: its arguments as an array of texts and the token the
// desktop gave it for raising a window (Wayland's xdg-activation), which only that start holds.
// Anything longer is not a start of ours and is dropped.
constexpr qint64 max_message = 4096;
const QByteArray accepted = "ok\n";
const QString arguments_key = QStringLiteral("arguments");
const QString token_key = QStringLiteral("activation_token");

QByteArray start_message(const QStringList& arguments) {
    QJsonObject message{{arguments_key, QJsonArray::fromStringList(arguments)}};
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        message.insert(token_key, token);
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// The arguments and the token of a start message, or nothing for anything else.
std::optional<std::pair<QStringList, QString>> read_start_message(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    const QJsonValue arguments = document.object().value(arguments_key);
    const QJsonValue token = document.object().value(token_key);
    if (!line.endsWith('\n') || !document.isObject() || !arguments.isArray() ||
        !(token.isUndefined() || token.isString()))
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& value : arguments.toArray()) {
        if (!value.isString())
            return std::nullopt;
        texts << value.toString();
    }
    return std::pair(texts, token.toString());
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(std::nullopt, parent) {
    try {
        names_ = user_names();
    } catch (...) {
        unavailable_ = current_exception_text();
    }
}

SingleInstance::SingleInstance(host::InstanceNames names, QObject* parent)
    : SingleInstance(std::optional(std::move(names)), parent) {}

SingleInstance::SingleInstance(std::optional<host::InstanceNames> names, QObject* parent)
    : QObject(parent), names_(std::move(names)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

host::InstanceNames SingleInstance::user_names() {
    return host::instance_names(utf8::ascii_lower(CONFIG::APP_NAME));
}

bool SingleInstance::hand_over_or_listen(const QStringList& arguments, int timeout_ms) {
    if (!names_) {
        write_diagnostic_line("无法保证只运行一个副本：" + unavailable_);
        return false;
    }
    // Two starts at once must not both find nobody and then take the name from each other.
    QLockFile lock(QString::fromStdString(names_->lock));
    const bool locked = lock.tryLock(timeout_ms);
    if (hand_over(arguments, timeout_ms))
        return true;
    listen(locked);
    return false;
}

void SingleInstance::listen(bool may_clear) {
    const QString name = QString::fromStdString(names_->socket);
    std::string failure;
    // Qt moves its socket into place with a rename, which would replace another user's file too.
    if (host::owned_by_another_user(names_->socket)) {
        failure = "它属于另一用户";
    } else {
        // Nobody answered: a socket file left by a copy that crashed is in the way of listening,
        // unless another start holding the lock is about to listen there.
        if (may_clear)
            QLocalServer::removeServer(name);
        if (!server_.listen(name))
            failure = server_.errorString().toStdString();
    }
    if (!failure.empty())
        write_diagnostic_line("无法监听 " + names_->socket + "：" + failure + "，再次启动将打开另一个副本");
}

bool SingleInstance::hand_over(const QStringList& arguments, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(names_->socket));
    if (!socket.waitForConnected(timeout_ms))
        return false;
    if (!host::local_peer_is_current_user(socket.socketDescriptor())) {
        write_diagnostic_line(names_->socket + " 由另一用户监听，启动参数未交给它");
        return false;
    }
    socket.write(start_message(arguments));
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeout_ms))
        answer += socket.read(accepted.size() - answer.size());
    return answer == accepted;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!host::local_peer_is_current_user(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > max_message)
                    socket->abort();
                return;
            }
            const auto message = read_start_message(socket->readLine(max_message + 1));
            if (!message) {
                socket->abort();
                return;
            }
            socket->write(accepted);
            socket->disconnectFromServer();
            emit activated(message->first, message->second);
        });
    }
}
