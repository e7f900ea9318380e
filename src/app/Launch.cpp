#include "app/Launch.h"

#include "util/DiagnosticLine.h"
#include "util/IntervalScheduler.h"
#include "util/text_file.h"

#include "config/paths.h"
#include "edge/EdgeRunner.h"
#include "edge/MainClock.h"

#include "pages/Interface_Main.h"

#include "app/Lanvoy.h"

namespace {

void start_edge_unless_running(MainWindow& window) {
    bool running = false;
    try {
        running = check_edge_running();
    } catch (...) {
        // Without the process list a second edge could be started beside a running one.
        write_diagnostic_line(current_exception_text());
        return;
    }
    if (!running)
        window.Main_Interface->start_or_stop();
}

} // namespace

void start_application(MainWindow& window, IntervalScheduler& scheduler, StartMode mode) {
    // What a save cut short by a crash or a kill left beside the files: toolkit/, or the user's
    // folder when toolkit/ is not writable (and so cannot hold any).
    remove_stale_temporary_files(path_utf8(utf8_path(writable_file("edge.conf")).parent_path()));
    // The job exists before the "auto" start, so that the start pauses it like any other: a tick
    // during the adapter probe would take the probe's "--help" run for a running edge.
    register_main_clock(scheduler, *window.session);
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
    scheduler.start();
}
