// Blocking HTTP(S) requests for worker threads: each call runs its own network manager and a local
// event loop on the calling thread, so it must never be called from the GUI thread.
#pragma once

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <stdexcept>

class QSslCertificate;

// No HTTP answer at all: refused scheme, no connection, TLS failure, time-out, broken transfer.
struct HttpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
};

// Any status counts as a reply; callers that care look at it. Only http and https are accepted,
// redirects are followed (never from https down to http), certificates are verified, and the
// request gives up after the progress time-out without any progress (connecting, or waiting for
// data).
// Throws HttpError.
HttpReply http_get(const QUrl& url);
// POST with an application/x-www-form-urlencoded body the caller has already encoded.
HttpReply http_post_form(const QUrl& url, const QByteArray& form_body);

// The progress time-out of every request in the process; tests shorten it so as not to wait out the
// product's.
constexpr std::chrono::milliseconds default_http_progress_timeout{5000};
void set_http_progress_timeout(std::chrono::milliseconds timeout);

// Adds a certificate authority to the process-wide TLS defaults. Only tests call this, to trust
// the certificate of their own local server.
void trust_ca_certificate(const QSslCertificate& ca);
