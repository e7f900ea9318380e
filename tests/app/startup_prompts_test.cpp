// The main window's handlers for the start-up findings: the boxes, the adapter installation panel,
// the update prompt and the announcement bar.
#include "util/Config.h"

#include "config/settings.h"

#include "widgets/InfoBar.h"
#include "widgets/MessageBox.h"
#include "widgets/StateToolTip.h"

#include "pages/Prompts.h"

#include "app/Lanvoy.h"

#include "support/FakeStartupHost.h"
#include "support/TempRuntime.h"
#include "support/UrlRecorder.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QUrl>

namespace {} // namespace

namespace {

class StartupPromptsTest : public testing::Test {
protected:
    void SetUp() override {
        // A package that carries the driver kit, unless a test takes it away.
        ASSERT_TRUE(QDir().mkpath(kit_dir()));
        fake.install();
        MessageBox::takeHistory();
        window = std::make_unique<MainWindow>();
        // The window's own start-up task runs on another thread; let it finish (its last step is the
        // announcement check) so its output and calls do not mix with the test's.
        ASSERT_TRUE(QTest::qWaitFor([this] { return fake.calls().size() == 4; }, 5000));
    }
    void TearDown() override {
        window.reset();
        EXPECT_EQ(MessageBox::pendingAnswers(), 0) << "a box the test expected was not shown";
        MessageBox::setNextAnswers({});
    }

    QString kit_dir() const { return QString::fromStdString(runtime.file("toolkit/tap-windows")); }

    TempRuntime runtime;
    FakeStartupHost fake;
    std::unique_ptr<MainWindow> window;
};

TEST_F(StartupPromptsTest, AdministratorWarningIsAOneButtonBoxWithNoAftermath) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        MessageBox::setNextAnswers({answer});
        window->show_admin_message();
        const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "权限提醒");
        EXPECT_EQ(boxes[0].content, "本工具需要以 管理员权限 运行\n否则将无法正常组建虚拟局域网");
        EXPECT_EQ(boxes[0].yesText, "确定");
        EXPECT_FALSE(boxes[0].cancelVisible);
    }
    EXPECT_EQ(fake.calls(),
              (std::vector<std::string>{"is_admin", "check_tap_interface", "check_update", "check_notice"}));
}

TEST_F(StartupPromptsTest, AdapterInstallationShowsItsPanelAndFallsBackToTheManualInstaller) {
    const std::string manual = "open_with_desktop " + runtime.file("toolkit/tap-windows/9.21.2.exe");
    struct Case {
        const char* name;
        std::optional<std::string> output;
        std::optional<bool> answer; // the failure box's answer; none when no box is expected
        const char* title;
        bool opensInstaller;
    };
    // clang-format off
    const Case cases[] = {
        {"installed", "Drivers installed successfully.", std::nullopt, "安装成功", false},
        {"failed, user installs by hand", std::nullopt, true, "安装失败", true},
        {"failed, box dismissed", "Installation failed.", false, "安装失败", false},
    };
    // clang-format on
    window->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeStartupHost();
        fake.command_output = c.output;
        fake.install();
        if (c.answer)
            MessageBox::setNextAnswers({*c.answer});

        window->show_tap_install_message();
        QPointer<StateToolTip> panel = window->stateTooltip;
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->geometry(), QRect(150, 30, 200, 38));
        EXPECT_FALSE(panel->contentLabel()->isVisibleTo(panel));

        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel || panel->isDone(); }, 10000));
        ASSERT_TRUE(panel) << "the panel must stay until its done state";
        EXPECT_EQ(panel->title(), c.title);

        const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
        ASSERT_EQ(boxes.size(), c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_EQ(boxes[0].title, "虚拟网卡安装失败，请自行安装");
            EXPECT_EQ(boxes[0].content,
                      "注意：\n手动安装时，最后一步会显示日志及错误信息\n请收集报错信息搜索解决");
            EXPECT_EQ(boxes[0].yesText, "手动安装");
            EXPECT_FALSE(boxes[0].cancelVisible);
        }
        const std::vector<std::string> calls = fake.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), manual), c.opensInstaller ? 1 : 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel; }, 5000)) << "the done panel closes itself";
    }
}

// A package without the driver kit cannot install the adapter: the user is told what to fetch from
// its publisher, and the button opens that download.
TEST_F(StartupPromptsTest, WithoutTheDriverKitTheUserIsSentToThePublisher) {
    ASSERT_TRUE(QDir(kit_dir()).removeRecursively());
    window->show();
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        fake = FakeStartupHost();
        fake.install();
        MessageBox::setNextAnswers({answer});
        window->show_tap_install_message();
        ASSERT_TRUE(QTest::qWaitFor([] { return MessageBox::pendingAnswers() == 0; }, 3000));
        const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "虚拟网卡提醒");
        EXPECT_TRUE(boxes[0].content.startsWith("未找到可用的虚拟网卡（TAP），请先安装 TAP-Windows"));
        for (const char* told : {"TAP-Windows 9.21.2", "OpenVPN", "管理员身份", LANVOY_TAP_WINDOWS_URL})
            EXPECT_TRUE(boxes[0].content.contains(QString::fromUtf8(told))) << told;
        EXPECT_EQ(boxes[0].yesText, "手动安装");
        EXPECT_FALSE(window->stateTooltip) << "no installation is attempted";
        const std::vector<std::string> opened = {"open_with_desktop " + std::string(LANVOY_TAP_WINDOWS_URL)};
        EXPECT_EQ(fake.calls(), answer ? opened : std::vector<std::string>{});
    }
}

TEST(UpdatePromptTest, OpensTheDownloadPageOnlyWhenConfirmed) {
    UrlRecorder browser;
    for (const char* scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    QWidget parent;
    struct Case {
        const char* name;
        const char* record;
        bool answer;
        const char* title;
        QStringList opened;
    };
    // clang-format off
    const Case cases[] = {
        {"confirmed", R"({"ver": "2.0", "content": "修复", "url": "https://dl.example/lanvoy"})", true,
         "Lanvoy 有新版本 2.0", {"https://dl.example/lanvoy"}},
        {"cancelled", R"({"ver": "2.0", "url": "https://dl.example/lanvoy"})", false, "Lanvoy 有新版本 2.0", {}},
        {"empty address", R"({"ver": "2.0", "url": ""})", true, "Lanvoy 有新版本 2.0", {}},
        {"empty record", R"({})", true, "Lanvoy 有新版本 ", {}},
        {"numeric version, plain http", R"({"ver": 1.5, "url": "http://dl.example/x"})", true,
         "Lanvoy 有新版本 1.5", {"http://dl.example/x"}},
        {"local file refused", R"({"ver": "2.0", "url": "file:///etc/passwd"})", true, "Lanvoy 有新版本 2.0", {}},
        {"other handler refused", R"({"ver": "2.0", "url": "mailto:a@b.example"})", true, "Lanvoy 有新版本 2.0",
         {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.opened.clear();
        MessageBox::setNextAnswers({c.answer});
        testing::internal::CaptureStdout();
        show_update_prompt(&parent, ServiceRecord::parse(c.record));
        testing::internal::GetCapturedStdout();
        const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].yesText, "更新");
        EXPECT_EQ(boxes[0].cancelText, "取消");
        EXPECT_TRUE(boxes[0].cancelVisible);
        EXPECT_EQ(browser.opened, c.opened);
    }
    for (const char* scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(StartupPromptsTest, AdapterFailureBoxWaitsUntilAHiddenWindowIsOpened) {
    fake = FakeStartupHost();
    fake.command_output = std::nullopt;
    fake.install();
    MessageBox::setNextAnswers({false});
    window->show_tap_install_message();
    QPointer<StateToolTip> panel = window->stateTooltip;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel || panel->isDone(); }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(MessageBox::takeHistory().isEmpty()) << "no box over the desktop while in the tray";

    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessageBox::pendingAnswers() == 0; }, 5000));
    const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "虚拟网卡安装失败，请自行安装");
}

// An "auto" start without a tray host leaves the window minimised in the task bar; a box opened
// over it would bring it up by itself, so it waits until the user opens the window.
TEST_F(StartupPromptsTest, BoxesWaitWhileTheWindowIsMinimised) {
    MainWindow::setTrayProbe([] { return false; });
    window->showMinimized();
    MessageBox::setNextAnswers({true});
    emit window->showAdminSignal();
    QTest::qWait(300);
    EXPECT_TRUE(MessageBox::takeHistory().isEmpty()) << "a box opened over the minimised window";
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessageBox::pendingAnswers() == 0; }, 5000));
    EXPECT_EQ(MessageBox::takeHistory().size(), 1);
    MainWindow::setTrayProbe(nullptr);
}

TEST_F(StartupPromptsTest, AnnouncementLinksOpenOnlyWebPages) {
    UrlRecorder browser;
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    window->show_notice_message(ServiceRecord::parse(
        R"({"ver": "8", "content": "<a href=\"file:///etc/passwd\">a</a> <a href=\"https://example.org/x\">b</a>"})"));
    const QList<InfoBar*> bars = InfoBar::barsOn(window.get());
    ASSERT_EQ(bars.size(), 1);
    QLabel* text = bars.first()->contentLabel();
    EXPECT_FALSE(text->openExternalLinks()) << "the label would open any link itself";
    emit text->linkActivated(QStringLiteral("file:///etc/passwd"));
    emit text->linkActivated(QStringLiteral("https://example.org/x"));
    EXPECT_EQ(browser.opened, QStringList{QStringLiteral("https://example.org/x")});
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(scheme);
    bars.first()->close();
}

TEST_F(StartupPromptsTest, AnnouncementBarStaysUntilClosedAndClosingStoresItsVersionAsSent) {
    struct Case {
        const char* name;
        const char* record;
        nlohmann::ordered_json stored;
    };
    // clang-format off
    const Case cases[] = {
        {"text version", R"({"ver": "7", "content": "今晚维护"})", "7"},
        {"numeric version keeps its type", R"({"ver": 7, "content": "今晚维护"})", 7},
        {"no version", R"({"content": "今晚维护"})", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSetting("Notice", "older");
        window->show_notice_message(ServiceRecord::parse(c.record));
        const QList<InfoBar*> bars = InfoBar::barsOn(window.get());
        ASSERT_EQ(bars.size(), 1);
        InfoBar* bar = bars.first();
        EXPECT_EQ(bar->title(), "");
        EXPECT_EQ(bar->content(), "今晚维护");
        EXPECT_EQ(bar->icon(), FluentIcon::Flag);
        EXPECT_TRUE(bar->isClosable());
        EXPECT_EQ(bar->duration(), InfoBar::kForever);
        EXPECT_EQ(bar->position(), InfoBarPosition::Top);
        EXPECT_EQ(bar->backgroundColor(), QColor("#B5D2B0"));
        EXPECT_EQ(readSetting("Notice"), "older") << "nothing is stored before the bar is closed";

        testing::internal::CaptureStdout();
        bar->close();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "InfoBar 已关闭！\n");
        EXPECT_EQ(readSetting("Notice"), c.stored);
        EXPECT_EQ(readSetting("Notice").is_string(), c.stored.is_string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return InfoBar::barsOn(window.get()).isEmpty(); }, 5000));
    }
}

} // namespace

TEST_F(StartupPromptsTest, WithoutTheTunDeviceTheUserIsToldToLoadTheModuleInsteadOfInstallingADriver) {
    fake = FakeStartupHost();
    fake.adapter = host::AdapterSetup::KernelModule;
    fake.install();
    window->show();
    MessageBox::setNextAnswers({true});
    window->show_tap_install_message();
    ASSERT_TRUE(QTest::qWaitFor([] { return MessageBox::pendingAnswers() == 0; }, 3000));
    const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].content, "未找到 TUN 设备，请加载 tun 内核模块（modprobe tun）");
    EXPECT_FALSE(boxes[0].cancelVisible);
    EXPECT_FALSE(window->stateTooltip) << "no driver installation panel";
    EXPECT_TRUE(fake.calls().empty()) << "no installer command runs";
}

TEST_F(StartupPromptsTest, TheRightsWarningSaysWhatEdgeLacksAndGrantsTheCapabilityOnRequest) {
    const std::vector<std::string> grant{"pkexec", "setcap", "cap_net_admin+ep", "/opt/n2n/edge"};
    const host::EdgeRights lacking{
        .per_program = true, .edge_path = "/opt/n2n/edge", .tun_device = true, .grant_command = grant};
    host::EdgeRights granted = lacking;
    granted.capability = granted.sufficient = true;
    host::EdgeRights no_tun = granted;
    no_tun.tun_device = no_tun.sufficient = false;
    host::EdgeRights replaceable = lacking;
    replaceable.replaceable_place = "/opt/n2n";
    replaceable.grant_command.clear();
    struct Case {
        const char* name;
        std::vector<host::EdgeRights> rights; // before, after the grant
        QList<bool> answers;
        std::optional<std::string> command_output; // pkexec's answer
        bool runs_grant;
        QString info_bar; // "" for none
    };
    // clang-format off
    const Case cases[] = {
        {"granted", {lacking, granted}, {true}, "", true, "已授予 edge 网络管理权限"},
        {"password refused", {lacking, lacking}, {true}, std::nullopt, true, "未能授予权限：已取消或失败"},
        {"declined", {lacking}, {false}, "", false, ""},
        {"capability present, TUN device closed", {no_tun}, {true}, "", false, ""},
        {"edge in a place others can change", {replaceable}, {true}, "", false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeStartupHost();
        fake.rights = c.rights;
        fake.command_output = c.command_output;
        fake.install();
        MessageBox::setNextAnswers(c.answers);
        window->show_admin_message();

        const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "权限提醒");
        EXPECT_TRUE(boxes[0].content.startsWith("edge 需要网络管理权限才能组建虚拟局域网，目前缺少："));
        EXPECT_EQ(boxes[0].content.contains("/opt/n2n/edge 的 cap_net_admin 权能"), !c.rights[0].capability);
        EXPECT_EQ(boxes[0].content.contains("/dev/net/tun"), !c.rights[0].tun_device);
        const bool offered = !c.rights[0].capability && !c.rights[0].grant_command.empty();
        EXPECT_EQ(boxes[0].yesText, offered ? "授予权限" : "确定");
        // In place of the grant, how to put edge where only root can change it.
        EXPECT_EQ(boxes[0].content.contains("/opt/n2n 可被 root 以外的用户改写") &&
                      boxes[0].content.contains(
                          "sudo install -o root -g root -m 0755 /opt/n2n/edge /usr/local/sbin/edge"),
                  !c.rights[0].replaceable_place.empty());

        const std::string command = "run_command pkexec setcap cap_net_admin+ep /opt/n2n/edge";
        if (c.runs_grant) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !InfoBar::barsOn(window.get()).isEmpty(); }, 5000));
            const InfoBar* bar = InfoBar::barsOn(window.get()).last();
            EXPECT_EQ(bar->content(), c.info_bar);
        } else {
            QTest::qWait(200);
        }
        const std::vector<std::string> calls = fake.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), command), c.runs_grant ? 1 : 0);
        for (InfoBar* bar : InfoBar::barsOn(window.get()))
            delete bar;
    }
}

// A first run on Linux without edge: the box waits for the window, is titled by what is missing,
// keeps the locator's words (an n2n 1.x found is named) and leads to the install steps on request.
TEST_F(StartupPromptsTest, WithoutEdgeTheBoxFollowsTheWindowAndLeadsToTheInstallSteps) {
    const std::string found_v1 = "找到的 /usr/sbin/edge 是 n2n v.1.3.2，本程序需要 n2n 3.x：请安装";
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        fake = FakeStartupHost();
        fake.rights = {host::EdgeRights{.per_program = true, .tun_device = true}};
        fake.edge_missing = found_v1;
        fake.install();
        window->hide();
        MessageBox::setNextAnswers({answer});
        window->show_admin_message();
        EXPECT_TRUE(MessageBox::takeHistory().isEmpty()) << "no box over a hidden window";

        window->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MessageBox::pendingAnswers() == 0; }, 5000));
        const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "未找到 edge 程序");
        EXPECT_EQ(boxes[0].content.toStdString(), found_v1);
        EXPECT_EQ(boxes[0].yesText, "查看安装说明");
        const std::vector<std::string> opened{"open_with_desktop " + std::string(CONFIG::LINUX_INSTALL_URL)};
        EXPECT_EQ(fake.calls(), answer ? opened : std::vector<std::string>{});
    }
}
