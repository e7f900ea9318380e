#include "support/TestHttpServer.h"

#include "support/TestCertificates.h"

#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

QByteArray reason_phrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray response_bytes(const TestHttpServer::Answer& answer) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason_phrase(answer.status) + "\r\n";
    out += "Content-Type: " + answer.content_type + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out + answer.body;
}

// A complete request at the start of buffer, or nothing while more bytes are needed.
std::optional<TestHttpServer::Request> complete_request(const QByteArray& buffer) {
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
    TestHttpServer::Request request;
    request.method = request_line.value(0);
    request.path = request_line.value(1).split('?').value(0);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "content-type")
            request.content_type = value;
    }
    if (buffer.size() < head_end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(head_end + 4, length);
    return request;
}

} // namespace

// Lives on the server thread; the test thread only touches the locked script and log.
class TestHttpServer::Worker : public QObject {
public:
    explicit Worker(Scheme scheme) : scheme_(scheme) {
        if (scheme == Scheme::Https)
            certificates_ = make_test_certificates();
        moveToThread(&thread_);
        // The server is made on its thread before that thread's event loop runs and taken down after
        // it, and the test thread waits for each under the lock: hand-overs ThreadSanitizer can
        // follow, as it cannot follow Qt's own queue and thread ends in a Qt built without it.
        QObject::connect(
            &thread_, &QThread::started, this, [this] { listen(); }, Qt::DirectConnection);
        QObject::connect(
            &thread_, &QThread::finished, this, [this] { close(); }, Qt::DirectConnection);
        thread_.start();
        wait_for(listen_done_);
        if (port_ == 0) {
            stop();
            throw std::runtime_error("test server could not listen");
        }
    }

    ~Worker() override { stop(); }

    void set_answer(const QByteArray& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    QString base_url() const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(scheme_ == Scheme::Https ? "https" : "http")
            .arg(port_);
    }

    QSslCertificate ca_certificate() const { return certificates_.ca; }

private:
    void stop() {
        thread_.quit();
        wait_for(closed_);
        thread_.wait();
    }

    void wait_for(const bool& flag) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&flag] { return flag; });
    }

    void set(bool& flag) {
        {
            std::lock_guard lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }

    void close() {
        delete server_;
        server_ = nullptr;
        set(closed_);
    }

    void listen() {
        if (scheme_ == Scheme::Https) {
            auto* ssl = new QSslServer(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(certificates_.server);
            config.setPrivateKey(certificates_.server_key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            server_ = ssl;
        } else {
            server_ = new QTcpServer(this);
        }
        QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
        if (server_->listen(QHostAddress::LocalHost, 0))
            port_ = server_->serverPort();
        set(listen_done_);
    }

    void accept() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                buffers_.remove(socket);
                socket->deleteLater();
            });
            read(socket);
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const auto request = complete_request(buffer);
        if (!request)
            return;
        buffers_.remove(socket);
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
            const auto found = answers_.find(request->path);
            answer = found != answers_.end() ? found->second : Answer{404, {}, "text/plain", {}, 0, false};
        }
        if (answer.silent)
            return;
        const QByteArray bytes = response_bytes(answer);
        QTimer::singleShot(answer.delay_ms, socket, [socket, bytes] {
            socket->write(bytes);
            socket->disconnectFromHost();
        });
    }

    const Scheme scheme_;
    TestCertificates certificates_;
    QThread thread_;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    QHash<QTcpSocket*, QByteArray> buffers_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool listen_done_ = false;
    bool closed_ = false;
    std::map<QByteArray, Answer> answers_;
    std::vector<Request> requests_;
};

TestHttpServer::TestHttpServer(Scheme scheme) : worker_(std::make_unique<Worker>(scheme)) {}

TestHttpServer::~TestHttpServer() = default;

void TestHttpServer::answer(const QByteArray& path, Answer answer) {
    worker_->set_answer(path, std::move(answer));
}

QString TestHttpServer::base_url() const {
    return worker_->base_url();
}

QSslCertificate TestHttpServer::ca_certificate() const {
    return worker_->ca_certificate();
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const {
    return worker_->requests();
}
