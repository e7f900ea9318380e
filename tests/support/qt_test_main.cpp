// Entry for test programs that need a Qt application object: network managers, timers and
// event loops on worker threads all expect one.
#include "util/WorkerThreads.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // As the application does: workers the tests left running end before the globals they use.
    worker_threads::stop_before_exit(status);
    return status;
}
