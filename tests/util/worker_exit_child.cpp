// Quits while workers are busy and ends the way the application's main() does. The worker exit
// test runs it in two modes:
//   request URL  starts a request to URL on a worker every few milliseconds until the quit, so
//                that some are still setting their network manager up when it comes;
//   stuck MS     one worker sits in a call that nothing can cut short; the exit waits MS for it;
//   stuck-qthread MS   the same in a QThread of the program's own.
// It exits with status 3, handed through the event loop's exit.
#include "util/DetachedWorker.h"
#include "util/WorkerThreads.h"

#include "service/HttpClient.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr int kExitStatus = 3;
constexpr int kQuitAfterMs = 300;
constexpr int kRequestEveryMs = 5;

class Worker : public QObject {
public:
    explicit Worker(std::function<void()> job) : job_(std::move(job)) {}
    void run() { job_(); }

private:
    std::function<void()> job_;
};

void start(std::function<void()> job) {
    start_detached(std::make_unique<Worker>(std::move(job)));
}

class StuckThread : public QThread {
protected:
    void run() override {
        const worker_threads::Running running;
        std::this_thread::sleep_for(std::chrono::minutes(1));
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTimer requests;
    std::chrono::milliseconds grace = worker_threads::exit_grace;
    if (args.value(1) == QLatin1String("request")) {
        const QUrl url(args.value(2));
        const auto request = [url] {
            try {
                http_get(url);
            } catch (const HttpError&) {
                // The server never answers; only the way out matters here.
            }
        };
        QObject::connect(&requests, &QTimer::timeout, [request] { start(request); });
        requests.start(kRequestEveryMs);
        start(request);
    } else if (args.value(1) == QLatin1String("stuck")) {
        start([] { std::this_thread::sleep_for(std::chrono::minutes(1)); });
        grace = std::chrono::milliseconds(args.value(2).toInt());
    } else if (args.value(1) == QLatin1String("stuck-qthread")) {
        // Never deleted: the exit ends the process while it runs.
        (new StuckThread)->start();
        grace = std::chrono::milliseconds(args.value(2).toInt());
    } else {
        return 2;
    }
    QTimer::singleShot(kQuitAfterMs, [] { QCoreApplication::exit(kExitStatus); });

    const int status = QCoreApplication::exec();
    requests.stop();
    worker_threads::stop_before_exit(status, grace);
    return status;
}
