#include "util/WorkerPool.h"

#include "util/WorkerThreads.h"

#include <algorithm>
#include <deque>
#include <mutex>

struct WorkerPool::State {
    explicit State(int limit) : max_threads(limit) {}

    const int max_threads;
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    int running = 0;
    bool stopped = false;
};

WorkerPool::WorkerPool(int max_threads) : state_(std::make_shared<State>(std::max(1, max_threads))) {}

WorkerPool::~WorkerPool() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->queue.clear();
}

int WorkerPool::max_threads() const {
    return state_->max_threads;
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(job));
        if (state_->running >= state_->max_threads)
            return;
        ++state_->running;
    }
    try {
        worker_threads::start([state = state_] { work(state); });
    } catch (...) {
        // No thread could be made: the job waits for a worker that is already running, if any.
        std::lock_guard lock(state_->mutex);
        --state_->running;
    }
}

void WorkerPool::work(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(state->mutex);
            if (state->stopped || state->queue.empty() || worker_threads::stopping()) {
                --state->running;
                return;
            }
            job = std::move(state->queue.front());
            state->queue.pop_front();
        }
        try {
            job();
        } catch (...) {
            // One failed job must not take the worker, and the jobs queued behind it, down.
        }
    }
}
