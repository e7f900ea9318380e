#include "edge/MainClock.h"

#include "util/DiagnosticLine.h"
#include "util/IntervalScheduler.h"

#include "host/host.h"

#include "config/settings.h"
#include "edge/EdgeRunner.h"
#include "edge/EdgeSession.h"

#include <chrono>

void MainClockTask(EdgeSession& session) {
    try {
        if (check_edge_running()) {
            emit session.edge_present();
        } else {
            emit session.edge_absent();
            if (readBoolSetting("WatchDog") && !session.ManualStop)
                session.restart();
        }
        emit session.ready();
        if (const LogFollow* follow = session.log_follow(); follow && follow->resume_due())
            emit session.log_resume_due();
        if (readBoolSetting("PreventSleep"))
            host::prevent_sleep();
    } catch (...) {
        write_diagnostic_line("MainClockTask error: " + current_exception_text());
    }
}

void register_main_clock(IntervalScheduler& scheduler, EdgeSession& session) {
    scheduler.add_job("MainClockTask", std::chrono::seconds(1), [&session] { MainClockTask(session); });
    session.attach_scheduler(scheduler);
}
