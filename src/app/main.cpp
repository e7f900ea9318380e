#include "app/IntervalScheduler.h"
#include "app/Lanvoy.h"
#include "app/ShellRules.h"
#include "widgets/Theme.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Theme::applyToApplication(app);

    MainWindow window;

    const StartMode mode = start_mode(QApplication::arguments().mid(1));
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

    IntervalScheduler scheduler;
    window.scheduler = &scheduler;
    scheduler.start();

    return QApplication::exec();
}
