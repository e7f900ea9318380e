// Single ticks of the supervision clock while no edge runs, each run on a thread of its own as the
// scheduler runs them.
#include "util/IntervalScheduler.h"

#include "config/settings.h"
#include "edge/MainClock.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/TextEdits.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Log.h"
#include "pages/Interface_Main.h"

#include "app/Lanvoy.h"

#include "pages/ClockTickFixture.h"
#include "support/AdapterRefusal.h"
#include "support/FakeRuntime.h"
#include "support/QtPrinters.h"
#include "support/TunDevice.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST_F(ClockTick, WithoutEdgeShowsTheIdleState) {
    const struct {
        bool auto_assign;
        QString field_after;
    } cases[] = {{true, QStringLiteral("等待自动分配")}, {false, QStringLiteral("10.1.1.1")}};
    open_window();
    for (const auto& c : cases) {
        Card_Buttons* buttons = page_->Card_Buttons;
        page_->Card_LanIP->make_dhcp_btn->setChecked(c.auto_assign);
        page_->Card_LanIP->make_dhcp_btn->setEnabled(false);
        page_->Card_LanIP->vlanip_edit->setText(QStringLiteral("10.1.1.1"));
        buttons->on_update_start_button(QStringLiteral("停止"), QStringLiteral("POWER_BUTTON"));
        window_->Log_Interface->on_LogBox_changed(QStringLiteral("an old line"));
        QSignalSpy tray(window_.get(), &MainWindow::update_tray_icon_signal);

        tick();
        EXPECT_EQ(buttons->start_btn->text(), QStringLiteral("启动"));
        EXPECT_TRUE(buttons->start_btn->isEnabled());
        EXPECT_TRUE(page_->Card_LanIP->make_dhcp_btn->isEnabled());
        EXPECT_EQ(page_->Card_LanIP->vlanip_edit->text(), c.field_after);
        EXPECT_TRUE(window_->Log_Interface->LogEdit->toPlainText().isEmpty());
        ASSERT_EQ(tray.count(), 1);
        EXPECT_FALSE(tray.first().at(0).toBool());
    }
}

TEST_F(ClockTick, WatchdogRestartsOnlyWhenArmed) {
    // With no server stored, a restart shows itself through the start worker's first refusal (the
    // adapter probe's, where the TUN device is missing).
    const QString refusal =
        tun_device_usable() ? QStringLiteral("请填写或选择服务器") : unusable_adapter_refusal();
    open_window({"-c Group01"});
    const struct {
        bool watchdog;
        bool manual_stop;
        bool restart;
    } cases[] = {{true, true, false}, {false, false, false}, {true, false, true}};
    for (const auto& c : cases) {
        saveSetting("WatchDog", c.watchdog);
        window_->ManualStop = c.manual_stop;
        scheduler_.resume_job("MainClockTask");
        QSignalSpy info(page_->Card_Buttons, &Card_Buttons::show_info_signal);

        tick();
        EXPECT_EQ(scheduler_.is_paused("MainClockTask"), c.restart) << c.watchdog << c.manual_stop;
        if (c.restart) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return info.count() == 1; }));
            EXPECT_EQ(info.first().at(0).toString(), refusal);
            EXPECT_FALSE(window_->ManualStop) << "a start attempt arms the watchdog";
        } else {
            QTest::qWait(1000);
            EXPECT_EQ(info.count(), 0) << c.watchdog << c.manual_stop;
        }
    }
}

TEST_F(ClockTick, LogFollowsAgainOnlyLongAfterTheLastScroll) {
    const struct {
        bool paused;
        double seconds_since_scroll;
        bool resumed;
    } cases[] = {{true, 11.0, true}, {true, 9.0, false}, {false, 60.0, false}};
    open_window();
    Interface_Log* log = window_->Log_Interface;
    for (const auto& c : cases) {
        QSignalSpy resume(log, &Interface_Log::resume_log_signal);
        // Written after the page's own handlers have settled, as a scroll by the user would leave them.
        QTest::qWait(50);
        log->log_paused = c.paused;
        log->last_scroll_time = LogFollow::now_seconds() - c.seconds_since_scroll;
        std::thread([&] { MainClockTask(*window_->session); }).join();
        EXPECT_EQ(resume.count(), c.resumed ? 1 : 0) << c.seconds_since_scroll;
        QTest::qWait(50);
    }
}

} // namespace
