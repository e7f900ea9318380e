#include "util/WorkerThreads.h"

#include "util/DiagnosticLine.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace worker_threads {

namespace {

struct Worker {
    std::thread thread;
    bool ended = false;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<Worker> workers;
    std::vector<const std::function<void()>*> hooks;
    // Threads registered through Running.
    int others_running = 0;
    std::atomic<bool> stopping{false};
};

// Never destroyed: a job that stop() gave up on may still reach it while the process ends.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// Once stopping has begun, a thread whose job has ended is left to stop() to join: joining waits
// for the thread's own clean-up too (Qt's per-thread data among it), which must not overlap the
// global destructors either.
void join_ended(Registry& r) {
    for (auto it = r.workers.begin(); it != r.workers.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        it->thread.join();
        it = r.workers.erase(it);
    }
}

void run(Registry& r, std::list<Worker>::iterator self, std::function<void()> job) {
    try {
        job();
    } catch (...) {
        write_diagnostic_line(current_exception_text());
    }
    // What the job holds (a worker object and its connections) goes before the thread counts as
    // ended.
    job = nullptr;
    std::lock_guard lock(r.mutex);
    if (!r.stopping) {
        // Nobody waits for it: it releases its own resources when it ends.
        self->thread.detach();
        r.workers.erase(self);
        return;
    }
    self->ended = true;
    r.ended.notify_all();
}

} // namespace

void start(std::function<void()> job) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.stopping)
        return;
    const auto self = r.workers.emplace(r.workers.end());
    try {
        self->thread = std::thread(run, std::ref(r), self, std::move(job));
    } catch (...) {
        r.workers.erase(self);
        throw;
    }
}

bool stopping() {
    return registry().stopping;
}

StopHook::StopHook(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.stopping)
        on_stop_();
    else
        r.hooks.push_back(&on_stop_);
}

StopHook::~StopHook() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.hooks, &on_stop_);
}

Running::Running() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.others_running;
}

Running::~Running() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    --r.others_running;
    r.ended.notify_all();
}

bool stop(std::chrono::milliseconds limit) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    // Under the lock a hook cannot be destroyed while it runs.
    if (!r.stopping.exchange(true))
        for (const std::function<void()>* hook : r.hooks)
            (*hook)();
    r.ended.wait_for(lock, limit, [&] {
        return r.others_running == 0 &&
               std::all_of(r.workers.begin(), r.workers.end(), [](const Worker& w) { return w.ended; });
    });
    join_ended(r);
    return r.workers.empty() && r.others_running == 0;
}

void stop_before_exit(int status, std::chrono::milliseconds grace, ProcessEnd end) {
    if (stop(grace))
        return;
    std::size_t running = 0;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        running = r.workers.size() + static_cast<std::size_t>(r.others_running);
    }
    write_diagnostic_line("退出时仍有 " + std::to_string(running) + " 个后台任务未结束");
    std::fflush(nullptr);
    if (end)
        end(status);
    std::_Exit(status);
}

} // namespace worker_threads
