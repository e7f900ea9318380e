#include "app/Entry.h"

#include "util/DiagnosticLine.h"
#include "util/IntervalScheduler.h"
#include "util/WorkerThreads.h"

#include "host/host.h"

#include "widgets/Theme.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"
#include "app/ShellRules.h"
#include "app/SingleInstance.h"

#include <QApplication>

#include <chrono>
#include <string>
#include <thread>

namespace {

// From the end of the event loop: the workers' grace, then a moment for Qt's teardown, which
// hands a text the user copied from the tray over to the system's clipboard.
constexpr std::chrono::milliseconds kExitLimit = worker_threads::exit_grace + std::chrono::seconds(1);

// Whatever the exit still waits for when limit has passed (Qt's teardown waits without end for a
// name lookup its thread pool still runs), the process ends then with status.
void end_process_after(std::chrono::milliseconds limit, int status) {
    try {
        std::thread([limit, status] {
            std::this_thread::sleep_for(limit);
            write_diagnostic_line("退出未能在 " + std::to_string(limit.count() / 1000) +
                                  " 秒内完成，进程就此结束");
            host::end_process_now(status);
        }).detach();
    } catch (...) {
        // Without a thread to watch it, the exit is as long as the teardown makes it.
        write_diagnostic_line(current_exception_text());
    }
}

// Everything but the application object: when this returns, the window is gone and a later start
// no longer finds this copy, while the workers still running may use the application object.
int run(QApplication& app, const std::function<void(MainWindow&)>& started) {
    const QStringList arguments = QApplication::arguments().mid(1);
    // A second start hands its arguments to the running copy and ends.
    SingleInstance instance;
    if (instance.hand_over_or_listen(arguments))
        return 0;
    Theme::applyToApplication(app);

    // Outlives the window, whose session pauses and resumes its clock job.
    IntervalScheduler scheduler;
    MainWindow window;
    QObject::connect(&instance, &SingleInstance::activated, &window,
                     [&window](const QStringList& later, const QString& activation_token) {
                         if (start_mode(later) != StartMode::Normal)
                             return;
                         window.bring_to_front(activation_token);
                         if (const QString link = invite_argument(later); !link.isEmpty())
                             window.open_invite(link);
                     });
    start_application(window, scheduler, start_mode(arguments));
    if (const QString link = invite_argument(arguments); !link.isEmpty())
        window.open_invite(link);
    if (started)
        started(window);

    const int status = QApplication::exec();
    end_process_after(kExitLimit, status);
    // No tick may run while the window is taken down.
    scheduler.shutdown();
    return status;
}

} // namespace

void run_application(int& argc, char** argv, const std::function<void(MainWindow&)>& started) {
    int status = 0;
    {
        QApplication app(argc, argv);
        // What the desktop shows for the program (tray item title, top bar, notices) and the desktop
        // entry it is matched with (the Wayland app id, the notices' icon).
        QApplication::setApplicationDisplayName(QStringLiteral("Lanvoy"));
        QGuiApplication::setDesktopFileName(QStringLiteral("lanvoy"));
        status = run(app, started);
        worker_threads::stop_before_exit(status, worker_threads::exit_grace, host::end_process_now);
    }
    host::end_process_now(status);
}
