#include "util/IntervalScheduler.h"

#include "widgets/Theme.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Theme::applyToApplication(app);

    // Outlives the window, whose session pauses and resumes its clock job.
    IntervalScheduler scheduler;
    MainWindow window;
    start_application(window, scheduler, start_mode(QApplication::arguments().mid(1)));

    const int status = QApplication::exec();
    // No tick may run while the window is taken down.
    scheduler.shutdown();
    return status;
}
