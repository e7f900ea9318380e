// The one-second supervision job: it brings the window in line with whether edge runs, restarts edge
// when it went away without the user asking (the watchdog), lets the log follow again after the user
// scrolled away, and keeps the system awake when asked to.
#pragma once

class IntervalScheduler;
class Interface_Log;
class Interface_Main;
class MainWindow;

// One tick, on the scheduler's thread. Everything visible is handed to the GUI thread as queued
// work and the tick never waits for it: the exit waits for a running tick on the GUI thread.
// Errors end the tick only.
void MainClockTask(Interface_Main* main_page, Interface_Log* log_page, MainWindow* window);

// Start of the application: with the argument "auto", start edge unless one already runs (it is then
// adopted as it is).
void start_edge_unless_running(MainWindow& window);

// Adds the job "MainClockTask" (every second) for the window's pages and hands the scheduler to the
// connection page, which pauses and resumes the job around starts and stops.
void register_main_clock(IntervalScheduler& scheduler, MainWindow& window);
