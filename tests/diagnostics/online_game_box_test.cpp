// The LAN-game tab: the relay's start and stop with a stand-in relay (the fake edge copied under
// the relay's image name, kept running by its options), the launch failure, and the start-up switch.
#include "host/host.h"

#include "config/settings.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/IconBadge.h"
#include "widgets/InfoBar.h"

#include "diagnostics/OnlineGameBox.h"

#include "support/FakeRuntime.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class OnlineGameBoxTest : public testing::Test {
protected:
    FakeRuntime runtime;
    ScopedEnv relay_options{"LANVOY_FAKE_EDGE_OPTIONS", "--fake-run-forever"};
    const std::string relay_name = host::executable_name("WinIPBroadcast.exe");

    void SetUp() override { ASSERT_FALSE(relay_runs()) << "a relay of someone else's runs on this machine"; }

    void install_relay() { runtime.copy_fake_edge(relay_name); }
    bool relay_runs() const { return host::process_running(relay_name, host::NameMatch::Exact); }
    // The switch starts the relay, a reopened tab sees it, and the switch stops it again.
    void check_switch_starts_and_stops();

    static bool switch_done(OnlineGameBox& box) {
        return QTest::qWaitFor([&] { return box.WinIPBroadcastBtn->isEnabled(); }, 10000);
    }

    // Which badge shows and what the button says.
    static std::string state_of(const OnlineGameBox& box) {
        const bool running = !box.WinIPBroadcastStatusIcon_True->isHidden();
        const bool stopped = !box.WinIPBroadcastStatusIcon_False->isHidden();
        return std::string(running ? "running badge" : "") + (stopped ? "stopped badge" : "") + " / " +
               box.WinIPBroadcastBtn->text().toStdString();
    }
};

TEST_F(OnlineGameBoxTest, StartsAndStopsTheRelay) {
    install_relay();
    check_switch_starts_and_stops();
}

// WinIPBroadcast itself ("run" waits; wine runs it with the administrator rights it needs).
TEST_F(OnlineGameBoxTest, StartsAndStopsTheRealRelay) {
    const char* toolkit = std::getenv("LANVOY_WINDOWS_TOOLKIT");
    if (!toolkit || !*toolkit)
        GTEST_SKIP() << "no Windows toolkit folder (LANVOY_WINDOWS_TOOLKIT)";
    std::filesystem::copy_file(std::filesystem::path(toolkit) / relay_name,
                               std::filesystem::path(runtime.file("toolkit/" + relay_name)));
    check_switch_starts_and_stops();
}

void OnlineGameBoxTest::check_switch_starts_and_stops() {
    OnlineGameBox box;
    EXPECT_EQ(state_of(box), "stopped badge / 开启");

    box.WinIPBroadcastBtn->click();
    EXPECT_FALSE(box.WinIPBroadcastBtn->isEnabled());
    ASSERT_TRUE(switch_done(box));
    EXPECT_TRUE(relay_runs());
    EXPECT_EQ(state_of(box), "running badge / 停止");

    OnlineGameBox reopened;
    EXPECT_EQ(state_of(reopened), "running badge / 停止");

    box.WinIPBroadcastBtn->click();
    ASSERT_TRUE(switch_done(box));
    EXPECT_FALSE(relay_runs());
    EXPECT_EQ(state_of(box), "stopped badge / 开启");
}

TEST_F(OnlineGameBoxTest, FailedLaunchIsReportedAndShowsStopped) {
    OnlineGameBox box;
    testing::internal::CaptureStdout();
    box.WinIPBroadcastBtn->click();
    const bool done = switch_done(box);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_NE(output.find("操作WinIPBroadcast失败\n"), std::string::npos) << output;
    EXPECT_EQ(state_of(box), "stopped badge / 开启");
}

TEST_F(OnlineGameBoxTest, StopAfterTheRelayEndedElsewhereShowsStopped) {
    install_relay();
    OnlineGameBox box;
    box.WinIPBroadcastBtn->click();
    ASSERT_TRUE(switch_done(box));
    ASSERT_EQ(state_of(box), "running badge / 停止");

    runtime.end_leftover_processes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relay_runs(); }, 5000));
    testing::internal::CaptureStdout();
    box.WinIPBroadcastBtn->click();
    const bool done = switch_done(box);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(state_of(box), "stopped badge / 开启");
    EXPECT_EQ(output.find("操作WinIPBroadcast失败"), std::string::npos) << output;
}

TEST_F(OnlineGameBoxTest, ClosingDuringAStartLetsTheStartComplete) {
    install_relay();
    auto box = std::make_unique<OnlineGameBox>();
    box->WinIPBroadcastBtn->click();
    box.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay_runs(); }, 5000));
    // The report of the switch arrives after the page has gone and must be dropped.
    QTest::qWait(600);
}

TEST_F(OnlineGameBoxTest, CheckBoxStoresEveryChangeButOpeningStoresNothing) {
    const std::string settings = runtime.file("toolkit/config.json");
    {
        OnlineGameBox box;
        EXPECT_FALSE(box.WinIPBroadcast_CheckBox->isChecked());
        EXPECT_FALSE(std::filesystem::exists(settings)) << "opening wrote the settings file";
        for (const bool ticked : {true, false, true}) {
            box.WinIPBroadcast_CheckBox->setChecked(ticked);
            EXPECT_EQ(readSetting("WinIPBroadcast", "absent"), nlohmann::ordered_json(ticked)) << ticked;
        }
    }
    const std::string stored = file_text(settings);
    OnlineGameBox reopened;
    EXPECT_TRUE(reopened.WinIPBroadcast_CheckBox->isChecked());
    EXPECT_EQ(file_text(settings), stored) << "opening wrote the settings file";

    reopened.on_WinIPBroadcast_changed(Qt::PartiallyChecked);
    EXPECT_EQ(readSetting("WinIPBroadcast", "absent"), false);
}

TEST_F(OnlineGameBoxTest, ACheckBoxWhoseSaveFailsSaysSoAndGoesBack) {
    std::filesystem::create_directories(runtime.file("toolkit/config.json")); // every save fails
    OnlineGameBox box;
    testing::internal::CaptureStdout();
    box.WinIPBroadcast_CheckBox->setChecked(true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(box.WinIPBroadcast_CheckBox->isChecked());
    const QList<InfoBar*> bars = InfoBar::barsOn(&box);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_TRUE(bars.front()->content().startsWith(QStringLiteral("保存失败：")))
        << bars.front()->content().toStdString();
}

} // namespace
