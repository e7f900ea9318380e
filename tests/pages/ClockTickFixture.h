// A main window with the supervision clock registered but never started, so that a test runs
// single ticks by hand, each on a thread of its own as the scheduler runs them.
#pragma once

#include "util/IntervalScheduler.h"

#include "edge/MainClock.h"

#include "pages/Interface_Main.h"

#include "app/Lanvoy.h"

#include "support/FakeRuntime.h"
#include "support/FakeStartupHost.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <thread>
#include <vector>

class ClockTick : public testing::Test {
protected:
    // Windows built here open no start-up prompt and ask no web service.
    void SetUp() override { FakeStartupHost().install(); }

    ~ClockTick() override { scheduler_.shutdown(); }

    void open_window(const std::vector<std::string>& conf = {"-l 127.0.0.1:7654", "-c Group01"}) {
        runtime_.write_conf(conf);
        window_ = std::make_unique<MainWindow>();
        page_ = qobject_cast<Interface_Main*>(window_->Main_Interface);
        register_main_clock(scheduler_, *window_->session);
    }

    // One tick, then the GUI thread takes what it handed over.
    void tick() {
        std::thread([this] { MainClockTask(*window_->session); }).join();
        QTest::qWait(100);
    }

    FakeRuntime runtime_;
    std::unique_ptr<MainWindow> window_;
    Interface_Main* page_ = nullptr;
    IntervalScheduler scheduler_; // registered, never started: ticks are run by hand
};
