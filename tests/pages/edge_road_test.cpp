// From the start button (or the "auto" start) to a running edge and back, with the supervision
// clock and its watchdog, against the fake edge in a temporary runtime folder.
#include "util/IntervalScheduler.h"

#include "host/host.h"

#include "config/edge_conf.h"
#include "config/settings.h"
#include "edge/EdgeRunner.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/IconBadge.h"
#include "widgets/TextEdits.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Log.h"
#include "pages/Interface_Main.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"

#include "support/AdapterRefusal.h"
#include "support/FakeRuntime.h"
#include "support/FakeStartupHost.h"
#include "support/QtPrinters.h"
#include "support/TunDevice.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<host::ProcessInfo> process_list() {
    // A scan can meet a process that ends while it is being read; the tests end processes all the
    // time, so a failed scan is simply taken again.
    for (int attempt = 1;; ++attempt) {
        try {
            return host::list_processes();
        } catch (const std::exception&) {
            if (attempt == 5)
                throw;
        }
    }
}

std::vector<std::int64_t> edge_pids() {
    std::string wanted = edge_image_name();
    std::vector<std::int64_t> pids;
    for (const host::ProcessInfo& process : process_list()) {
        std::string name = process.image_name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (name == wanted)
            pids.push_back(process.pid);
    }
    return pids;
}

int count_messages(const QSignalSpy& spy, const QString& message) {
    return static_cast<int>(std::count_if(spy.begin(), spy.end(), [&](const QList<QVariant>& args) {
        return args.at(0).toString() == message;
    }));
}

const std::string kStartLine = "14/Dec/2026 04:23:43 [edge.c:1112] starting n2n edge 3.1.1";

class EdgeRoad : public testing::Test {
protected:
    // Windows built here open no start-up prompt and ask no web service.
    void SetUp() override {
        if (!tun_device_usable())
            GTEST_SKIP() << "starting edge needs /dev/net/tun, which this machine does not offer";
        FakeStartupHost().install();
    }

    ~EdgeRoad() override { close_app(); }

    // Builds the window as the entry does; the spies see everything from then on.
    void build_window() {
        window_ = std::make_unique<MainWindow>();
        info_ = std::make_unique<QSignalSpy>(buttons(), &Card_Buttons::show_info_signal);
        tray_ = std::make_unique<QSignalSpy>(window_.get(), &MainWindow::update_tray_icon_signal);
    }

    // The rest of the entry: the "auto" start, then the clock.
    void start_app(bool autostart) {
        scheduler_ = std::make_unique<IntervalScheduler>();
        start_application(*window_, *scheduler_, autostart ? StartMode::Auto : StartMode::Normal);
    }

    void open_app(bool autostart) {
        build_window();
        start_app(autostart);
    }

    // "退出": the clock stops, the window goes, edge stays.
    void close_app() {
        if (window_)
            window_->exit_event();
        info_.reset();
        tray_.reset();
        window_.reset();
        scheduler_.reset();
    }

    Interface_Main* page() const { return qobject_cast<Interface_Main*>(window_->Main_Interface); }
    Card_Buttons* buttons() const { return page()->Card_Buttons; }
    QString label() const { return buttons()->start_btn->text(); }
    bool clock_paused() const { return scheduler_->is_paused("MainClockTask"); }

    // A click as the user makes it, once the button is enabled again.
    void press_start_button() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return buttons()->start_btn->isEnabled(); }));
        buttons()->start_btn->click();
    }

    bool wait_running(const QString& expected_label = QStringLiteral("停止")) {
        return QTest::qWaitFor([&] { return label() == expected_label && edge_pids().size() == 1; }, 8000);
    }

    // An edge that starts and keeps running until it is ended.
    void write_running_edge_conf(const std::vector<std::string>& output) {
        std::vector<std::string> lines = {"-l 127.0.0.1:7654", "-c Group01"};
        for (const std::string& line : output)
            lines.push_back("--fake-line " + line);
        lines.push_back("--fake-run-forever");
        runtime_.write_conf(lines);
    }

    void append_to_conf(const std::string& line) {
        std::ofstream(runtime_.conf_path(), std::ios::binary | std::ios::app) << line << "\r\n";
    }

    FakeRuntime runtime_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<IntervalScheduler> scheduler_;
    std::unique_ptr<QSignalSpy> info_;
    std::unique_ptr<QSignalSpy> tray_;
};

TEST_F(EdgeRoad, AutoStartConnectsAndStopReturnsToIdle) {
    runtime_.write_conf({"-l 127.0.0.1:7654", "-c Group01", "--fake-transcript connect-auto-assigned.txt",
                         "--fake-run-forever"});
    open_app(true);
    Card_LanIP* lanip = page()->Card_LanIP;

    ASSERT_TRUE(wait_running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return count_messages(*info_, QStringLiteral("连接成功")) == 1; }));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return lanip->vlanip_edit->text() == QStringLiteral("10.149.107.122"); }));
    EXPECT_TRUE(page()->Card_Server->run_status->isVisibleTo(page()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lanip->make_dhcp_btn->isEnabled(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return window_->Log_Interface->LogEdit->toPlainText().contains(
            QStringLiteral("[2026-12-14 04:25:02] [OK] edge <<< ================ >>> supernode"));
    }));
    EXPECT_FALSE(window_->Log_Interface->LogEdit->toPlainText().contains(QStringLiteral("[edge.c:")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tray_->isEmpty() && tray_->last().at(0).toBool(); }));
    EXPECT_FALSE(window_->ManualStop);
    const EdgeConf conf = readConf();
    EXPECT_EQ(conf.get("-l"), "127.0.0.1:7654");
    EXPECT_EQ(conf.get("-c"), "Group01");
    EXPECT_FALSE(conf.contains("-a"));

    press_start_button();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return label() == QStringLiteral("启动") && edge_pids().empty(); }, 8000));
    EXPECT_TRUE(window_->ManualStop);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->Log_Interface->LogEdit->toPlainText().isEmpty(); }));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return lanip->vlanip_edit->text() == QStringLiteral("等待自动分配"); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lanip->make_dhcp_btn->isEnabled(); }, 3000));
    EXPECT_FALSE(page()->Card_Server->run_status->isVisibleTo(page()));
    EXPECT_FALSE(tray_->last().at(0).toBool());
    EXPECT_TRUE(buttons()->start_btn->isEnabled());
    EXPECT_TRUE(std::none_of(info_->begin(), info_->end(), [](const QList<QVariant>& args) {
        return args.at(0).toString().startsWith(QStringLiteral("edge 已退出"));
    })) << "a stop by the user is no failure";
}

// Edge's last line, or what it means where the user could not read it: the Windows edge's words
// for a missing adapter, and its usage text (a missing parameter file) with exit status 0.
TEST_F(EdgeRoad, AnEdgeThatGivesUpSaysWhyBeforeTheLogIsCleared) {
    const struct {
        const char* what;
        std::vector<std::string> output;
        int exit_status;
        QString message;
    } cases[] = {
        {"its own words",
         {kStartLine, "14/Dec/2026 04:23:44 [edge.c:1196] ERROR: failed to bind main UDP port 7777"},
         1,
         QStringLiteral("edge 已退出：ERROR: failed to bind main UDP port 7777")},
        {"no adapter",
         {kStartLine, "No Windows tap devices found, did you run tapinstall.exe?"},
         1,
         QStringLiteral("edge 已退出：未找到可用的虚拟网卡（TAP），请先安装 TAP-Windows")},
        {"usage only",
         {"14/Dec/2026 04:23:44 [edge.c:889] WARNING: config file edge.conf not found", "",
          "Welcome to n2n v.3.1.1 for Windows"},
         0,
         QStringLiteral("edge 未启动：参数文件缺失或含有它不认识的参数，edge 只打印了用法说明")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = {"-l 127.0.0.1:7654", "-c Group01"};
        for (const std::string& line : c.output)
            lines.push_back("--fake-line " + line);
        lines.insert(lines.end(), {"--fake-sleep 300", "--fake-exit " + std::to_string(c.exit_status)});
        runtime_.write_conf(lines);
        open_app(false);
        press_start_button();
        ASSERT_TRUE(QTest::qWaitFor([&] { return count_messages(*info_, c.message) == 1; }, 8000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return label() == QStringLiteral("启动"); }, 5000));
        EXPECT_EQ(count_messages(*info_, c.message), 1);
        close_app();
    }
}

TEST_F(EdgeRoad, WatchdogRestartsAnEdgeEndedFromOutsideButNotOneTheUserStopped) {
    saveSetting("WatchDog", true);
    write_running_edge_conf({kStartLine});
    open_app(false);
    QTest::qWait(2500);
    EXPECT_TRUE(edge_pids().empty()) << "the watchdog waits for the first start in this run";

    press_start_button();
    ASSERT_TRUE(wait_running());
    const std::int64_t first = edge_pids().front();
    host::end_process(first, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto pids = edge_pids();
            return pids.size() == 1 && pids.front() != first && label() == QStringLiteral("停止");
        },
        8000))
        << "restarted by the watchdog";

    press_start_button();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return label() == QStringLiteral("启动") && edge_pids().empty(); }, 8000));
    QTest::qWait(3000);
    EXPECT_TRUE(edge_pids().empty()) << "a stop by the user is not undone";
    EXPECT_FALSE(clock_paused());
    EXPECT_EQ(label(), QStringLiteral("启动"));
}

TEST_F(EdgeRoad, WithoutWatchdogAnEdgeEndedFromOutsideStaysDown) {
    write_running_edge_conf({kStartLine});
    open_app(false);
    press_start_button();
    ASSERT_TRUE(wait_running());
    host::end_process(edge_pids().front(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() == QStringLiteral("启动"); }, 5000));
    QTest::qWait(2500);
    EXPECT_TRUE(edge_pids().empty());
    EXPECT_FALSE(tray_->last().at(0).toBool());
}

TEST_F(EdgeRoad, RefusedWatchdogRestartLeavesTheClockPaused) {
    saveSetting("WatchDog", true);
    write_running_edge_conf({kStartLine});
    open_app(false);
    press_start_button();
    ASSERT_TRUE(wait_running());

    // From now on the adapter probe fails.
    append_to_conf("--fake-help-exit 1");
    host::end_process(edge_pids().front(), 0);
    const QString refusal = unusable_adapter_refusal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_messages(*info_, refusal) == 1; }, 8000));
    EXPECT_TRUE(clock_paused());
    QTest::qWait(3000);
    EXPECT_EQ(count_messages(*info_, refusal), 1) << "no retry every second";
    EXPECT_TRUE(clock_paused());
    EXPECT_TRUE(edge_pids().empty());
}

TEST_F(EdgeRoad, ExitLeavesEdgeRunningAndTheNextStartAdoptsIt) {
    write_running_edge_conf({kStartLine});
    open_app(true);
    ASSERT_TRUE(wait_running());
    const std::vector<std::int64_t> running = edge_pids();

    close_app();
    QTest::qWait(1500);
    EXPECT_EQ(edge_pids(), running) << "edge outlives the application";

    build_window();
    EXPECT_FALSE(buttons()->start_btn->isEnabled());
    start_app(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label() == QStringLiteral("停止") && buttons()->start_btn->isEnabled(); }));
    EXPECT_TRUE(!tray_->isEmpty() && tray_->last().at(0).toBool());
    EXPECT_EQ(edge_pids(), running) << "the \"auto\" start leaves the adopted edge alone";

    press_start_button();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return label() == QStringLiteral("启动") && edge_pids().empty(); }, 8000));
    EXPECT_FALSE(tray_->last().at(0).toBool());
    QTest::qWait(1500);
    EXPECT_TRUE(clock_paused()) << "an adopted edge sends no exit report to resume the clock";
    EXPECT_EQ(label(), QStringLiteral("启动"));
}

} // namespace
