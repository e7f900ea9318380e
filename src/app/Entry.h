// The whole run of the application, from the program's arguments to the end of the process: what
// main() does, shared with the test that quits the application under a clock.
#pragma once

#include <functional>

class MainWindow;

// Runs Lanvoy: hands the arguments to a running copy or builds the window and runs the event loop.
// Once the loop has ended the process ends within the workers' grace and a second, whatever threads
// still run: the workers get their grace, Qt its teardown, and then the process ends itself
// (host::end_process_now) instead of waiting for the global destructors and the libraries'
// clean-up. started, when given, is called with the window once it is up, before the event loop
// runs (tests drive the window from there).
[[noreturn]] void run_application(int& argc, char** argv,
                                  const std::function<void(MainWindow&)>& started = {});
