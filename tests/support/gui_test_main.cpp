// Entry for test programs that build widgets: creates the QApplication (offscreen in CTest)
// before the tests run.
#include "util/WorkerThreads.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // As the application does: workers the tests left running end before the globals they use.
    worker_threads::stop_before_exit(status);
    return status;
}
