#include "util/IntervalScheduler.h"

#include "util/DiagnosticLine.h"

IntervalScheduler::~IntervalScheduler() {
    shutdown();
}

void IntervalScheduler::add_job(const std::string& id, std::chrono::milliseconds interval,
                                std::function<void()> job) {
    if (interval <= std::chrono::milliseconds::zero())
        throw std::invalid_argument("The interval of " + id + " must be positive");
    std::lock_guard lock(mutex_);
    jobs_[id] = Job{interval, std::move(job), Clock::now() + interval, false};
    wake_.notify_all();
}

void IntervalScheduler::start() {
    std::lock_guard lock(mutex_);
    if (started_ || stopping_)
        return;
    started_ = true;
    for (auto& [id, job] : jobs_)
        job.next_due = Clock::now() + job.interval;
    worker_ = std::thread([this] { loop(); });
}

void IntervalScheduler::pause_job(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end())
        throw JobError("No job by the id of " + id + " was found");
    it->second.paused = true;
}

void IntervalScheduler::resume_job(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end())
        throw JobError("No job by the id of " + id + " was found");
    if (it->second.paused) {
        it->second.paused = false;
        it->second.next_due = Clock::now() + it->second.interval;
    }
    wake_.notify_all();
}

bool IntervalScheduler::is_paused(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end())
        throw JobError("No job by the id of " + id + " was found");
    return it->second.paused;
}

void IntervalScheduler::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

void IntervalScheduler::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto next = Clock::time_point::max();
        for (const auto& [id, job] : jobs_)
            if (!job.paused)
                next = std::min(next, job.next_due);
        if (next == Clock::time_point::max()) {
            wake_.wait(lock);
            continue;
        }
        if (Clock::now() < next) {
            wake_.wait_until(lock, next);
            continue;
        }
        for (auto& [id, job] : jobs_) {
            if (stopping_)
                break;
            if (job.paused || Clock::now() < job.next_due)
                continue;
            auto run = job.run;
            lock.unlock();
            // A failing run must not take the worker thread, and with it every later run, down.
            try {
                run();
            } catch (...) {
                write_diagnostic_line(id + " 出错: " + current_exception_text());
            }
            lock.lock();
            // Runs that fell due while this one ran are skipped, not made up.
            const auto now = Clock::now();
            auto it = jobs_.find(id);
            if (it != jobs_.end()) {
                while (it->second.next_due <= now)
                    it->second.next_due += it->second.interval;
            }
        }
    }
}
