#include "util/IntervalScheduler.h"
#include "util/WorkerThreads.h"

#include "widgets/Theme.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"
#include "app/ShellRules.h"
#include "app/SingleInstance.h"

#include <QApplication>

namespace {

// Everything but the application object: when this returns, the window is gone and a later start
// no longer finds this copy, while the workers still running may use the application object.
int run(QApplication& app) {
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

    const int status = QApplication::exec();
    // No tick may run while the window is taken down.
    scheduler.shutdown();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // What the desktop shows for the program (tray item title, top bar, notices) and the desktop
    // entry it is matched with (the Wayland app id, the notices' icon).
    QApplication::setApplicationDisplayName(QStringLiteral("Lanvoy"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lanvoy"));
    const int status = run(app);
    worker_threads::stop_before_exit(status);
    return status;
}
