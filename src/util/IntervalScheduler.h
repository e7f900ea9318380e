#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

// Runs jobs by id on one worker thread of its own. The first run of a job comes one interval after
// it is added (or after start); a run that falls due while another is running is skipped, not
// queued. Pause and resume work from any thread; shutdown waits for a run in progress. A run that
// throws is reported on standard output and the job stays scheduled.
class IntervalScheduler {
public:
    struct JobError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    IntervalScheduler() = default;
    ~IntervalScheduler();
    IntervalScheduler(const IntervalScheduler&) = delete;
    IntervalScheduler& operator=(const IntervalScheduler&) = delete;

    // Throws std::invalid_argument for an interval that is not positive.
    void add_job(const std::string& id, std::chrono::milliseconds interval, std::function<void()> job);
    void start();
    // Throws JobError for an unknown id.
    void pause_job(const std::string& id);
    void resume_job(const std::string& id);
    bool is_paused(const std::string& id) const;
    // Returns once a run in progress has finished; nothing runs afterwards.
    void shutdown();

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::chrono::milliseconds interval;
        std::function<void()> run;
        Clock::time_point next_due;
        bool paused = false;
    };

    void loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Job> jobs_;
    std::thread worker_;
    bool started_ = false;
    bool stopping_ = false;
};
