// Runs a worker object's run() on a thread of its own (worker_threads::start), so a slow network
// call never holds up the window; the exit waits a bounded time for it.
#pragma once

#include "util/WorkerThreads.h"

#include <QObject>

#include <memory>
#include <type_traits>

// The worker reports only through queued connections to receivers on the GUI thread; Qt drops
// those connections when a receiver is destroyed, so a report that arrives after its window has
// gone is lost instead of reaching freed memory. The worker is detached from every thread's event
// processing first, which lets its own thread release it once run() has returned.
template <typename Worker> void start_detached(std::unique_ptr<Worker> worker) {
    static_assert(std::is_base_of_v<QObject, Worker>);
    worker->moveToThread(nullptr);
    worker_threads::start([owned = std::shared_ptr<Worker>(std::move(worker))] { owned->run(); });
}
