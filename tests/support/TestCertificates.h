// A certificate authority and a server certificate for 127.0.0.1 and localhost, made in memory
// for one test run, so no test ever trusts anything but its own server.
#pragma once

#include <QSslCertificate>
#include <QSslKey>

struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey server_key;
};

// Throws std::runtime_error when OpenSSL refuses a step.
TestCertificates make_test_certificates();
