#include "util/IntervalScheduler.h"

#include "widgets/Theme.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"
#include "app/SingleInstance.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    // A second start hands its arguments to the running copy and ends.
    SingleInstance instance;
    if (instance.hand_over_or_listen(arguments))
        return 0;
    Theme::applyToApplication(app);

    // Outlives the window, whose session pauses and resumes its clock job.
    IntervalScheduler scheduler;
    MainWindow window;
    QObject::connect(&instance, &SingleInstance::activated, &window, [&window](const QStringList& later) {
        if (start_mode(later) == StartMode::Normal)
            window.on_tray_activated(QSystemTrayIcon::Trigger);
    });
    start_application(window, scheduler, start_mode(arguments));

    const int status = QApplication::exec();
    // No tick may run while the window is taken down.
    scheduler.shutdown();
    return status;
}
