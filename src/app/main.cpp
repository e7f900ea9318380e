#include "util/IntervalScheduler.h"

#include "edge/MainClock.h"

#include "widgets/Theme.h"

#include "app/Lanvoy.h"
#include "app/ShellRules.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Theme::applyToApplication(app);

    // Outlives the window: edge's output readers outlive the event loop and reach the clock through
    // the connection page until the window is gone.
    IntervalScheduler scheduler;
    MainWindow window;

    const StartMode mode = start_mode(QApplication::arguments().mid(1));
    if (mode == StartMode::Auto)
        start_edge_unless_running(window);
    switch (start_visibility(mode, MainWindow::trayAvailable())) {
    case StartVisibility::Shown:
        window.show();
        break;
    case StartVisibility::Minimized:
        window.showMinimized();
        break;
    case StartVisibility::Hidden:
        break;
    }

    window.scheduler = &scheduler;
    register_main_clock(scheduler, window);
    scheduler.start();

    const int status = QApplication::exec();
    // No tick may run while the window is taken down.
    scheduler.shutdown();
    return status;
}
