// The start-up task's order and its stop-at-first-error rule, the adapter installer's commands,
// and the whole start of the main window against a local web service.
#include "util/Config.h"

#include "config/settings.h"
#include "service/HttpClient.h"
#include "service/ServiceAddress.h"
#include "service/UpdateClient.h"

#include "widgets/InfoBar.h"
#include "widgets/MessageBox.h"

#include "app/Lanvoy.h"
#include "app/StartupChecks.h"
#include "app/TapInstaller.h"

#include "support/FakeStartupHost.h"
#include "support/TempRuntime.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <atomic>

namespace {

using Calls = std::vector<std::string>;

std::string ver_of(const ServiceRecord& record) {
    auto ver = nlohmann::ordered_json::object();
    if (record.json.contains("ver"))
        ver["ver"] = record.json["ver"];
    return ver.dump();
}

class StartupTaskTest : public testing::Test {
protected:
    TempRuntime runtime;
    FakeStartupHost fake;

    // Runs the task on this thread; its findings join the fake's log in emission order.
    std::string run_task() {
        StartupTask task(fake.ops());
        QObject::connect(&task, &StartupTask::admin_missing, [this] { fake.note("showAdminSignal"); });
        QObject::connect(&task, &StartupTask::tap_missing, [this] { fake.note("showTapInstallSignal"); });
        QObject::connect(&task, &StartupTask::update_offered,
                         [this](const ServiceRecord& r) { fake.note("showUpdateSignal " + ver_of(r)); });
        QObject::connect(&task, &StartupTask::notice_offered,
                         [this](const ServiceRecord& r) { fake.note("showNoticeSignal " + ver_of(r)); });
        testing::internal::CaptureStdout();
        task.run();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(StartupTaskTest, StepsRunInOrderAndTheFirstErrorEndsTheTask) {
    const std::string relay = "run_winipbroadcast " + runtime.file("toolkit/WinIPBroadcast.exe");
    struct Case {
        const char* name;
        bool admin, tap, update, relay_on, notice;
        const char* failing;
        Calls expected;
        const char* output;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing to report", true, true, false, false, false, "",
         {"is_admin", "check_tap_interface", "check_update", "check_notice"},
         "正在已管理员权限运行\n已安装虚拟网卡\n"},
        {"every finding", false, false, true, true, true, "",
         {"is_admin", "showAdminSignal", "check_tap_interface", "showTapInstallSignal", "check_update",
          R"(showUpdateSignal {"ver":"2.0"})", relay, "check_notice", R"(showNoticeSignal {"ver":7})"},
         ""},
        {"relay switched off is not touched", true, true, true, false, true, "",
         {"is_admin", "check_tap_interface", "check_update", R"(showUpdateSignal {"ver":"2.0"})", "check_notice",
          R"(showNoticeSignal {"ver":7})"},
         "正在已管理员权限运行\n已安装虚拟网卡\n"},
        {"administrator query fails", true, true, true, true, true, "is_admin", {"is_admin"}, "is_admin 失败\n"},
        {"adapter query fails after the admin warning", false, true, true, true, true, "check_tap_interface",
         {"is_admin", "showAdminSignal", "check_tap_interface"}, "check_tap_interface 失败\n"},
        {"update check fails", true, true, true, true, true, "check_update",
         {"is_admin", "check_tap_interface", "check_update"},
         "正在已管理员权限运行\n已安装虚拟网卡\ncheck_update 失败\n"},
        {"relay start fails", true, false, false, true, true, "run_winipbroadcast",
         {"is_admin", "check_tap_interface", "showTapInstallSignal", "check_update", relay},
         "正在已管理员权限运行\nrun_winipbroadcast 失败\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeStartupHost();
        fake.admin = c.admin;
        fake.tap = c.tap;
        if (c.update)
            fake.update = ServiceRecord::parse(R"({"ver": "2.0", "content": "notes"})");
        if (c.notice)
            fake.notice = ServiceRecord::parse(R"({"ver": 7, "content": "公告"})");
        fake.failing_call = c.failing;
        saveSetting("WinIPBroadcast", c.relay_on);

        const std::string output = run_task();

        EXPECT_EQ(fake.calls(), c.expected);
        EXPECT_EQ(output, c.output);
    }
}

class TapInstallerTest : public testing::Test {
protected:
    TempRuntime runtime;

    // Runs an installation to its end; the titles it sent and its result.
    static std::pair<QStringList, std::optional<bool>> install_with(const StartupHost& host) {
        TapInstaller installer(host);
        QSignalSpy titles(&installer, &TapInstaller::update_signal);
        QSignalSpy finished(&installer, &TapInstaller::finished_signal);
        installer.start();
        EXPECT_TRUE(installer.wait(10000)) << "the installation did not end";
        QStringList sent;
        for (const QList<QVariant>& args : titles)
            sent.append(args.at(0).toString());
        std::optional<bool> result;
        if (finished.size() == 1)
            result = finished.at(0).at(0).toBool();
        return {sent, result};
    }
};

TEST_F(TapInstallerTest, RunsBothCommandsAndSucceedsOnlyOnTheSuccessText) {
    const std::string kit = runtime.file("toolkit/tap-windows/");
    const std::string certutil = "run_command certutil -addstore TrustedPublisher " + kit + "openvpn.cer";
    const std::string tapinstall =
        "run_command " + kit + "x64/tapinstall.exe install " + kit + "x64/OemVista.inf tap0901";
    struct Case {
        const char* name;
        std::optional<std::string> output;
        const char* failing;
        bool installed;
        Calls expected;
    };
    // clang-format off
    const Case cases[] = {
        {"installed", "Device node created.\nDrivers installed successfully.", "", true,
         {certutil, "get_arch", tapinstall}},
        {"other output", "tap0901: Installation failed", "", false, {certutil, "get_arch", tapinstall}},
        {"success text in other case", "DRIVERS INSTALLED SUCCESSFULLY", "", false, {certutil, "get_arch", tapinstall}},
        {"command failed or gave nothing", std::nullopt, "", false, {certutil, "get_arch", tapinstall}},
        {"command raises", "installed successfully", "run_command", false, {certutil}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStartupHost fake;
        fake.command_output = c.output;
        fake.failing_call = c.failing;
        testing::internal::CaptureStdout();
        const auto [titles, installed] = install_with(fake.ops());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(titles, QStringList{"正在安装虚拟网卡"});
        EXPECT_EQ(installed, c.installed);
        EXPECT_EQ(fake.calls(), c.expected);
    }
}

TEST_F(TapInstallerTest, FailsWhereTheDriverToolsAreAbsent) {
    testing::internal::CaptureStdout();
    const auto [titles, installed] = install_with(real_startup_host());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(installed, false);
}

// The main window's start against a local web service: the update prompt and the announcement
// bar appear; once the bar is closed the same announcement no longer comes.
class StartupAgainstServiceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<TestHttpServer>();
        trust_ca_certificate(server->ca_certificate());
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        set_service_base_url(server->base_url());
        server->answer(
            QUrl(QString::fromUtf8(CONFIG::CHECK_UPDATE_URL.data())).path().toUtf8(),
            {200, R"([{"ver": "9.9", "content": "新版本说明", "url": "https://dl.example/lanvoy"}])"});
        server->answer(QUrl(QString::fromUtf8(CONFIG::CHECK_NOTICE_URL.data())).path().toUtf8(),
                       {200, R"({"ver": "n-1", "content": "服务器维护公告"})"});
    }

    // Real service checks; the announcement answer the task got is kept for the test.
    StartupHost host_with_real_service() {
        FakeStartupHost fake;
        StartupHost host = fake.ops();
        host.check_update = check_update;
        host.check_notice = [this] {
            auto record = check_notice();
            notice_answer = record;
            notice_checked = true;
            return record;
        };
        return host;
    }

    static std::unique_ptr<TestHttpServer> server;
    TempRuntime runtime;
    std::optional<ServiceRecord> notice_answer;
    std::atomic_bool notice_checked{false};
};

std::unique_ptr<TestHttpServer> StartupAgainstServiceTest::server;

TEST_F(StartupAgainstServiceTest, ShowsUpdateAndAnnouncementAndAClosedAnnouncementStaysAway) {
    set_startup_host(host_with_real_service());
    MessageBox::takeHistory();
    MessageBox::setNextAnswers({false});
    {
        // Hidden, as after an autostart: the bar sits in the window, the box waits until it is opened.
        MainWindow window;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !InfoBar::barsOn(&window).isEmpty(); }, 15000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(MessageBox::takeHistory().isEmpty());
        window.show();
        QList<MessageBox::Answered> boxes;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(boxes += MessageBox::takeHistory()).isEmpty(); }, 5000));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Lanvoy 有新版本 9.9");
        EXPECT_EQ(boxes[0].content, "新版本说明");

        InfoBar* bar = InfoBar::barsOn(&window).first();
        EXPECT_EQ(bar->content(), "服务器维护公告");
        EXPECT_EQ(readSetting("Notice", nullptr), nullptr);
        testing::internal::CaptureStdout();
        bar->close();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "InfoBar 已关闭！\n");
        EXPECT_EQ(readSetting("Notice", nullptr), "n-1");
    }

    notice_checked = false;
    MessageBox::setNextAnswers({false});
    MainWindow again;
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice_checked.load(); }, 15000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(notice_answer.has_value());
    EXPECT_TRUE(InfoBar::barsOn(&again).isEmpty());
    EXPECT_EQ(MessageBox::takeHistory().size(), 1) << "the update is still offered";
}

} // namespace
