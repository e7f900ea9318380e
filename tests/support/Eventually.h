// Waiting for what another process or thread must bring about.
#pragma once

#include <chrono>
#include <thread>

// Polls condition for up to a few seconds; its last answer.
template <typename Condition> bool eventually(Condition condition) {
    using namespace std::chrono_literals;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < deadline;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}
