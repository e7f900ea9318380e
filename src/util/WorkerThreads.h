// Threads for blocking work (network requests, echoes, probes) that nobody waits for while the
// program runs, but that must have ended before main() returns: after it, the global state of Qt,
// OpenSSL and this program is torn down, and a thread still inside a request would meet it.
#pragma once

#include <chrono>
#include <functional>

namespace worker_threads {

// Runs job on a new thread. A job that throws ends only itself, with a diagnostic line. Once
// stopping has begun the job is dropped: the program is ending and nobody would wait for it.
// Throws std::system_error when no thread can be made.
void start(std::function<void()> job);

// True once stop() has begun; jobs that loop check it between their steps.
bool stopping();

// For a blocking call that can be cut short: while the hook lives, stopping runs on_stop once, on
// the thread that stops, so it must only hand the news over (an atomic flag, a queued call). If
// stopping has already begun, the constructor runs it at once.
class StopHook {
public:
    explicit StopHook(std::function<void()> on_stop);
    ~StopHook();
    StopHook(const StopHook&) = delete;
    StopHook& operator=(const StopHook&) = delete;

private:
    std::function<void()> on_stop_;
};

// A thread the program made another way (a QThread's run()) counts as a running job while this
// lives, so the exit waits for it as for the jobs of start(). Made first thing in run(); a run
// begun once stopping has begun should end at once.
class Running {
public:
    Running();
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// Runs the stop hooks, then waits at most limit for the running jobs to end. True when none is
// left running.
bool stop(std::chrono::milliseconds limit);

// The last step of main(), after the windows are gone and before the application object goes:
// stop() with grace. A job still running after that is stuck in a call that cannot be cut short, so
// the process ends here with end(status) (std::_Exit when none is given), without running the
// global destructors. The grace is as long as a request may go without progress before it gives up
// by itself.
constexpr std::chrono::milliseconds exit_grace{5000};
using ProcessEnd = void (*)(int status);
void stop_before_exit(int status, std::chrono::milliseconds grace = exit_grace, ProcessEnd end = nullptr);

} // namespace worker_threads
