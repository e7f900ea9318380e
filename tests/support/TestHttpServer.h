// A local HTTP or HTTPS server on an ephemeral port of 127.0.0.1 that gives scripted answers per
// path, running on a thread of its own so that the test thread can block in a request. The HTTPS
// variant presents a certificate from an authority made for this server alone (ca_certificate).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>

#include <memory>
#include <vector>

class TestHttpServer {
public:
    enum class Scheme { Http, Https };

    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray content_type = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delay_ms = 0;
        // Accept and read the request, then never answer.
        bool silent = false;
    };

    struct Request {
        QByteArray method;
        QByteArray path; // without the query
        QByteArray content_type;
        QByteArray body;
    };

    explicit TestHttpServer(Scheme scheme = Scheme::Https);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Paths without an answer get 404 with an empty body.
    void answer(const QByteArray& path, Answer answer);
    // "https://127.0.0.1:{port}" (or http).
    QString base_url() const;
    QSslCertificate ca_certificate() const;
    // Every complete request so far, in arrival order.
    std::vector<Request> requests() const;

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};
