// Waiting on the GUI thread for work that other threads hand to it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Processes events until condition holds or timeout_ms has passed; returns whether it holds.
inline bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Processes events for a while, for checks that something does not happen.
inline void settle(int ms) {
    wait_until([] { return false; }, ms);
}
