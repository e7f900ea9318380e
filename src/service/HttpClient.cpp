#include "service/HttpClient.h"

#include "util/WorkerThreads.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace {

std::atomic<std::chrono::milliseconds> progress_timeout{default_http_progress_timeout};

// "5 s" for whole seconds, else "300 ms".
std::string duration_text(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

// The subscription link is typed by the user: a server that never stops sending must not be able
// to exhaust memory. Real server lists are a few kilobytes.
constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;

std::string url_text(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo).toStdString();
}

// A status the server did send, which Qt also reports as an error: the body is still the answer.
bool is_http_status_error(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

HttpReply perform(const QUrl& url, const std::optional<QByteArray>& form_body) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        throw HttpError("unsupported address: " + url_text(url));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply;
    if (form_body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply.reset(manager.post(request, *form_body));
    } else {
        reply.reset(manager.get(request));
    }

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer);
    const std::chrono::milliseconds timeout = progress_timeout;
    idle.setInterval(timeout);
    bool timed_out = false;
    bool too_large = false;
    bool cut_short = false;

    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    const auto progress = [&] { idle.start(); };
    QNetworkReply* r = reply.get();
    QObject::connect(r, &QNetworkReply::socketStartedConnecting, &loop, progress);
    QObject::connect(r, &QNetworkReply::encrypted, &loop, progress);
    QObject::connect(r, &QNetworkReply::requestSent, &loop, progress);
    QObject::connect(r, &QNetworkReply::uploadProgress, &loop, progress);
    QObject::connect(r, &QNetworkReply::redirected, &loop, progress);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &loop, progress);
    QObject::connect(r, &QNetworkReply::downloadProgress, &loop, progress);
    QObject::connect(r, &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        if (r->bytesAvailable() > kMaxBodyBytes) {
            too_large = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Quitting the program cuts the request short: the network manager must be gone before the
    // application object and Qt's globals are.
    const worker_threads::StopHook on_stop([&loop, &cut_short, r] {
        QMetaObject::invokeMethod(
            &loop,
            [&cut_short, r] {
                if (r->isFinished())
                    return;
                cut_short = true;
                r->abort();
            },
            Qt::QueuedConnection);
    });

    idle.start();
    if (!r->isFinished())
        loop.exec();
    idle.stop();

    if (cut_short)
        throw HttpError("the program is closing: " + url_text(url));
    if (timed_out)
        throw HttpError("no progress within " + duration_text(timeout) + ": " + url_text(url));
    if (too_large)
        throw HttpError("answer too large: " + url_text(url));
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = r->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && !is_http_status_error(error)))
        throw HttpError(r->errorString().toStdString());
    return HttpReply{status.toInt(), r->readAll()};
}

} // namespace

HttpReply http_get(const QUrl& url) {
    return perform(url, std::nullopt);
}

HttpReply http_post_form(const QUrl& url, const QByteArray& form_body) {
    return perform(url, form_body);
}

void set_http_progress_timeout(std::chrono::milliseconds timeout) {
    progress_timeout = timeout;
}

void trust_ca_certificate(const QSslCertificate& ca) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(config);
}
