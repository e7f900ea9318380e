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
        const bool restart_when_absent = readBoolSetting("WatchDog") && !session.ManualStop;
        // The quick check can miss an edge for a few seconds; a second edge started beside it would
        // fight it for the device and the supernode's address, so a restart looks at everything.
        if (check_edge_running() || (restart_when_absent && !own_edges().empty())) {
            emit session.edge_present();
        } else {
            emit session.edge_absent();
            if (restart_when_absent)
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
