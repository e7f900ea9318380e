// The one-second supervision job: it tells the session's views whether edge runs, restarts edge
// when it went away without the user asking (the watchdog), lets the log follow again after the user
// scrolled away, and keeps the system awake when asked to.
#pragma once

class EdgeSession;
class IntervalScheduler;

// One tick, on the scheduler's thread. Everything visible is reported through the session's
// signals and the tick never waits for the GUI thread: the exit waits for a running tick on the GUI
// thread. Errors end the tick only.
void MainClockTask(EdgeSession& session);

// Adds the job "MainClockTask" (every second) for the session and hands the scheduler to it, which
// pauses and resumes the job around starts and stops.
void register_main_clock(IntervalScheduler& scheduler, EdgeSession& session);
