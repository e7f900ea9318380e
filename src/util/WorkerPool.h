// A pool of at most N worker threads (worker_threads::start) for short blocking jobs (one ICMP echo
// each). Threads start when work arrives and end when the queue is empty, so an idle pool holds
// none. Dropping the pool never waits: queued jobs are discarded, and a job that is already running
// finishes on its own thread, which then ends. When the program stops, queued jobs are left too.
#pragma once

#include <functional>
#include <memory>

class WorkerPool {
public:
    explicit WorkerPool(int max_threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; it runs as soon as one of the at most max_threads workers is free. A job
    // that throws ends only itself.
    void submit(std::function<void()> job);

    int max_threads() const;

private:
    struct State;
    // Each worker holds the state itself, so the pool object may go at any time.
    static void work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};
