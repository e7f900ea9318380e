// The checks run once at start-up on a thread of their own. MainWindow's handlers for their
// findings live in StartupChecks.cpp.
#pragma once

#include "app/StartupHost.h"

#include <QObject>

// The five steps in their fixed order. Each waits for the one before, and the first error ends
// the task: its text goes to standard output and the later steps are skipped. Findings are
// reported through the signals, which MainWindow::Init connects queued to the window.
class StartupTask : public QObject {
    Q_OBJECT
public:
    explicit StartupTask(StartupHost host);

    void run();

signals:
    void admin_missing();
    void tap_missing();
    void update_offered(const ServiceRecord& record);
    void notice_offered(const ServiceRecord& record);

private:
    StartupHost host_;
};
