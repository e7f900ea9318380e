// The start of the application once its window is built, shared by the entry and the tests.
#pragma once

#include "app/ShellRules.h"

class IntervalScheduler;
class MainWindow;

// Hands the scheduler to the window's session with the one-second job "MainClockTask"; with "auto",
// starts edge unless one already runs (it is then adopted as it is) and leaves the window in the
// tray, otherwise shows it; then starts the scheduler. The caller runs the event loop and shuts the
// scheduler down after it.
void start_application(MainWindow& window, IntervalScheduler& scheduler, StartMode mode);
