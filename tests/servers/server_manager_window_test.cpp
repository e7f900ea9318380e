#include "util/Config.h"

#include "config/settings.h"
#include "service/HttpClient.h"
#include "service/ServiceAddress.h"

#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/HyperlinkButton.h"
#include "widgets/InfoBar.h"
#include "widgets/LineEdit.h"
#include "widgets/Pivot.h"
#include "widgets/TextEdits.h"
#include "widgets/Theme.h"

#include "pages/Interface_Main.h"
#include "servers/Interface_Ping.h"
#include "servers/Interface_Server.h"

#include "support/QtPrinters.h"
#include "support/TempRuntime.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

using Answer = TestHttpServer::Answer;

const QByteArray two_servers =
    R"([{"server": "s1.example", "port": 7654}, {"server": "s2.example", "port": "7655"}])";
const QByteArray html_error = "<html><body><h1>500 Internal Server Error</h1></body></html>";

QByteArray free_path(const QByteArray& password) {
    return QUrl(QString::fromUtf8(CONFIG::FREE_SERVER_URL.data(),
                                  static_cast<qsizetype>(CONFIG::FREE_SERVER_URL.size())))
               .path()
               .toUtf8() +
           password;
}

std::string stored(const char* key) {
    return readSetting(key, nullptr).dump();
}

void destroy_closed_windows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The newest notification over a tab: its text and whether it has the success look.
struct Shown {
    QString text;
    bool success = false;
    int count = 0;
};

Shown shown_on(const QWidget* tab) {
    const QList<InfoBar*> bars = InfoBar::barsOn(tab);
    if (bars.isEmpty())
        return {};
    const InfoBar* bar = bars.last();
    return {bar->content(), bar->backgroundColor() == Theme::kSuccessBackground,
            static_cast<int>(bars.size())};
}

class ServerManagerWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<TestHttpServer>();
        trust_ca_certificate(server->ca_certificate());
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { set_service_base_url(server->base_url()); }
    void TearDown() override { destroy_closed_windows(); }

    // Clicks a fetch button and waits for the worker's last report, which enables it again.
    static void click_and_wait(QAbstractButton* button) {
        button->click();
        EXPECT_FALSE(button->isEnabled()) << "the button stays disabled while the fetch runs";
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 8000));
    }

    static std::unique_ptr<TestHttpServer> server;
    TempRuntime runtime;
};

std::unique_ptr<TestHttpServer> ServerManagerWindow::server;

TEST_F(ServerManagerWindow, FrameTabsAndTexts) {
    MangeServers window;
    EXPECT_EQ(window.windowTitle(), "Lanvoy 服务器管理");
    EXPECT_EQ(window.size(), QSize(500, 400));
    EXPECT_EQ(window.font().families().value(0), "Microsoft YaHei");
    EXPECT_EQ(window.font().pointSize(), 10);
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));

    const struct {
        const char* key;
        const char* text;
        QWidget* page;
    } tabs[] = {
        {"FreeServer", "免费服务器", window.FreeServer},
        {"PlusServer", "捐赠服务器", window.PlusServer},
        {"CustomServer", "自定义服务器", window.CustomServer},
    };
    ASSERT_EQ(window.pivot->routeKeys().size(), 3);
    EXPECT_EQ(window.pivot->currentRouteKey(), "FreeServer");
    EXPECT_EQ(window.stackedWidget->currentWidget(), window.FreeServer);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(tabs[i].key);
        EXPECT_EQ(window.pivot->routeKeys().at(i), tabs[i].key);
        EXPECT_EQ(window.pivot->item(tabs[i].key)->text(), tabs[i].text);
        EXPECT_FALSE(window.pivot->item(tabs[i].key)->icon().isNull());
        window.pivot->setCurrentItem(tabs[i].key);
        EXPECT_EQ(window.stackedWidget->currentWidget(), tabs[i].page);
    }

    const FreeServer* free = window.FreeServer;
    EXPECT_EQ(free->PassEdit->placeholderText(), "请输入密码");
    EXPECT_EQ(free->PassEdit->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(free->PassBtn->text(), "获取");
    const QString intro = free->IntroText->text();
    EXPECT_TRUE(intro.startsWith("扫码关注公众号，回复 ")) << intro.toStdString();
    EXPECT_TRUE(intro.contains("#fc7763\">免费</span>")) << intro.toStdString();
    EXPECT_TRUE(intro.endsWith(" 二字即可得到密码，在下方输入公众号返回的密码，点击按钮即可获取免费服务器"));

    const PlusServer* plus = window.PlusServer;
    EXPECT_EQ(plus->SubLabel->text(), "捐赠用户订阅链接");
    EXPECT_EQ(plus->DonateLink->text(), "捐赠本软件以获取低延迟服务器");
    EXPECT_EQ(plus->DonateLink->url().toString().toStdString(), CONFIG::DONATE_URL);
    EXPECT_EQ(plus->SubBtn->text(), "获取");

    const CustomServer* custom = window.CustomServer;
    EXPECT_EQ(custom->SaveBtn->text(), "保存");
    EXPECT_TRUE(custom->FormatLabel->text().contains("格式："));
    EXPECT_TRUE(custom->FormatLabel->text().contains("#fc7763\">服务器地址:端口 </span>  一行一个"));

    for (const TextEdit* box : {free->FreeServerList, plus->PlusServers_Edit}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->textInteractionFlags(), Qt::NoTextInteraction);
        EXPECT_EQ(box->contextMenuPolicy(), Qt::NoContextMenu);
    }
    EXPECT_TRUE(custom->CustomServers_Edit->isEnabled());
    EXPECT_FALSE(custom->CustomServers_Edit->isReadOnly());
}

TEST_F(ServerManagerWindow, TabsShowWhatIsStoredAndTheQrPicture) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(runtime.file("Resource/image"))));
    const QString picture = QString::fromStdString(runtime.file("Resource/image/qrcode.jpg"));
    ASSERT_TRUE(QFile::copy(LANVOY_QRCODE_SOURCE, picture));
    saveSetting("FreeServer", "a.example:1,b.example:2");
    saveSetting("PlusServer", "c.example:3");
    saveSetting("CustomServer", "d.example:4,e.example:5");
    saveSetting("SubLink", "https://sub.example/list");

    MangeServers window;
    EXPECT_EQ(window.FreeServer->FreeServerList->toPlainText(), "a.example:1\nb.example:2");
    EXPECT_EQ(window.PlusServer->PlusServers_Edit->toPlainText(), "c.example:3");
    EXPECT_EQ(window.CustomServer->CustomServers_Edit->toPlainText(), "d.example:4\ne.example:5");
    EXPECT_EQ(window.PlusServer->SubLink->text(), "https://sub.example/list");

    const QSize fitted = QImageReader(picture).size().scaled(200, 200, Qt::KeepAspectRatio);
    ASSERT_FALSE(fitted.isEmpty());
    EXPECT_EQ(window.FreeServer->QRCode->pixmap().size(), fitted);
    EXPECT_EQ(window.FreeServer->QRCode->size(), QSize(200, 200));
}

TEST_F(ServerManagerWindow, FreeListFetchEndsInItsMessageAndStoredList) {
    struct Case {
        const char* name;
        Answer answer;
        const char* message;
        bool success;
        const char* stored; // FreeServer afterwards, as JSON
        const char* list;   // what the list box shows afterwards
    };
    const Case cases[] = {
        {"two servers",
         {200, two_servers},
         "获取成功",
         true,
         R"("s1.example:7654,s2.example:7655")",
         "s1.example:7654\ns2.example:7655"},
        {"empty array", {200, "[]"}, "获取成功", true, R"("")", ""},
        {"object without port",
         {200, R"([{"server": "s1.example"}])"},
         "请求出错",
         false,
         R"("old:1")",
         "old:1"},
        {"wrong password", {200, "\r\n passwrong \n"}, "密码错误", false, R"("old:1")", "old:1"},
        {"error page", {500, html_error, "text/html"}, "数据解析失败", false, R"("old:1")", "old:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSetting("FreeServer", "old:1");
        Answer answer = c.answer;
        answer.delay_ms = 200;
        server->answer(free_path("0123"), answer);
        MangeServers window;
        FreeServer* tab = window.FreeServer;
        tab->PassEdit->setText(" 0123 ");
        click_and_wait(tab->PassBtn);
        const Shown shown = shown_on(tab);
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.success, c.success);
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(stored("FreeServer"), c.stored);
        EXPECT_EQ(tab->FreeServerList->toPlainText(), c.list);
        EXPECT_EQ(server->requests().back().path, free_path("0123"));
    }
}

TEST_F(ServerManagerWindow, FreeListRefusesABadPasswordSilently) {
    MangeServers window;
    FreeServer* tab = window.FreeServer;
    const std::size_t asked = server->requests().size();
    for (const char* password : {"", "   ", "123", "123456789", "12a4", "１２３４", "12 34"}) {
        SCOPED_TRACE(password);
        tab->PassEdit->setText(QString::fromUtf8(password));
        tab->PassBtn->click();
        EXPECT_TRUE(tab->PassBtn->isEnabled());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(server->requests().size(), asked);
    EXPECT_EQ(shown_on(tab).count, 0);
    EXPECT_EQ(stored("FreeServer"), "null");
}

TEST_F(ServerManagerWindow, SubscriptionFetchEndsInItsMessageAndStoresTheLink) {
    struct Case {
        const char* name;
        QString link; // relative links are served by the test server
        Answer answer;
        const char* message;
        bool success;
        const char* stored; // PlusServer afterwards, as JSON
        const char* list;
    };
    const QString local_file =
        QUrl::fromLocalFile(QString::fromStdString(runtime.file("list.json"))).toString();
    QFile file(QString::fromStdString(runtime.file("list.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(two_servers);
    file.close();
    const Case cases[] = {
        {"two servers",
         "/sub/two",
         {200, two_servers},
         "获取到 2 台服务器",
         true,
         R"("s1.example:7654,s2.example:7655")",
         "s1.example:7654\ns2.example:7655"},
        {"empty array", "/sub/empty", {200, "[]"}, "获取到 0 台服务器", true, R"("")", ""},
        {"no valid subscription",
         "/sub/none",
         {200, " notfound\n"},
         "订阅链接无效",
         false,
         R"("old:1")",
         "old:1"},
        {"error page",
         "/sub/error",
         {500, html_error, "text/html"},
         "数据解析出错",
         false,
         R"("old:1")",
         "old:1"},
        {"local file", local_file, {}, "请求出错", false, R"("old:1")", "old:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSetting("PlusServer", "old:1");
        QString link = c.link;
        if (link.startsWith('/')) {
            server->answer(link.toUtf8(), c.answer);
            link = server->base_url() + link;
        }
        MangeServers window;
        PlusServer* tab = window.PlusServer;
        tab->SubLink->setText("  " + link + " ");
        click_and_wait(tab->SubBtn);
        const Shown shown = shown_on(tab);
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.success, c.success);
        EXPECT_EQ(stored("PlusServer"), c.stored);
        EXPECT_EQ(tab->PlusServers_Edit->toPlainText(), c.list);
        EXPECT_EQ(readSetting("SubLink"), link.toStdString());
    }
}

TEST_F(ServerManagerWindow, EmptySubscriptionLinkIsRefusedAtOnce) {
    MangeServers window;
    PlusServer* tab = window.PlusServer;
    tab->SubLink->setText(" \t ");
    tab->SubBtn->click();
    EXPECT_TRUE(tab->SubBtn->isEnabled());
    const Shown shown = shown_on(tab);
    EXPECT_EQ(shown.text, "请输入订阅链接");
    EXPECT_FALSE(shown.success);
    EXPECT_EQ(stored("SubLink"), "null");
}

TEST_F(ServerManagerWindow, CustomListIsCheckedBeforeItIsSaved) {
    struct Case {
        const char* name;
        const char* typed;
        const char* message;
        bool success;
        const char* stored; // CustomServer afterwards, as JSON
    };
    const Case cases[] = {
        {"two servers", "a.example:1\nb.example:2", "保存成功", true, R"("a.example:1,b.example:2")"},
        {"surrounding blank lines", "\n  a.example:1\n\n", "保存成功", true, R"("a.example:1")"},
        {"empty box", " \n ", "保存成功", true, R"("")"},
        {"comma inside a line", "a.example:1,b.example", "保存成功", true, R"("a.example:1,b.example")"},
        {"blank line between", "a.example:1\n\nb.example:2", "服务器格式不符合", false, R"("old:1")"},
        {"no port", "a.example", "服务器格式不符合", false, R"("old:1")"},
        {"IPv6 address", "[::1]:7654", "服务器格式不符合", false, R"("old:1")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSetting("CustomServer", "old:1");
        MangeServers window;
        CustomServer* tab = window.CustomServer;
        tab->CustomServers_Edit->setPlainText(QString::fromUtf8(c.typed));
        tab->SaveBtn->click();
        ASSERT_TRUE(QTest::qWaitFor([tab] { return shown_on(tab).count > 0; }, 8000));
        const Shown shown = shown_on(tab);
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.success, c.success);
        EXPECT_EQ(stored("CustomServer"), c.stored);
    }
}

TEST_F(ServerManagerWindow, CustomListSaveThatFailsIsNotReportedAsSaved) {
    QFile file(QString::fromStdString(runtime.file("toolkit/config.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1, 2]");
    file.close();

    MangeServers window;
    CustomServer* tab = window.CustomServer;
    tab->CustomServers_Edit->setPlainText("a.example:1");
    testing::internal::CaptureStdout();
    tab->SaveBtn->click();
    const bool reported = QTest::qWaitFor([tab] { return shown_on(tab).count > 0; }, 8000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reported);
    EXPECT_EQ(shown_on(tab).text, "保存失败");
    EXPECT_FALSE(shown_on(tab).success);
    EXPECT_FALSE(out.empty());
}

TEST_F(ServerManagerWindow, ClosingEmitsClosedSignalAndDestroysTheWindow) {
    QPointer<MangeServers> window = new MangeServers();
    QSignalSpy closed(window.data(), &MangeServers::closed_signal);
    bool alive_when_emitted = false;
    QObject::connect(window.data(), &MangeServers::closed_signal,
                     [&] { alive_when_emitted = window->isVisible(); });
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(alive_when_emitted);
    destroy_closed_windows();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ServerManagerWindow, FetchFinishingAfterCloseStillStoresItsList) {
    server->answer(free_path("4321"), {200, two_servers, "application/json", {}, 700});
    QPointer<MangeServers> window = new MangeServers();
    window->show();
    window->FreeServer->PassEdit->setText("4321");
    window->FreeServer->PassBtn->click();
    window->close();
    destroy_closed_windows();
    ASSERT_TRUE(window.isNull());
    ASSERT_TRUE(QTest::qWaitFor([] { return stored("FreeServer") != "null"; }, 8000));
    EXPECT_EQ(stored("FreeServer"), R"("s1.example:7654,s2.example:7655")");
    // The worker's reports were queued for a tab that no longer exists; delivering them must be
    // harmless.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(ServerManagerWindow, ClosingTheManagerRefillsTheConnectionPageServerBox) {
    saveSetting("FreeServer", "f.example:1");
    Card_Server card;
    card.update_combobox();
    card.Server_Edit->setEditText("typed.example:9");
    card.open_server_manage_window();
    const QPointer<MangeServers> opened = card.MangeServersWindow;
    MangeServers* window = opened.data();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parent(), &card);

    window->CustomServer->CustomServers_Edit->setPlainText("c1.example:2\nc2.example:3");
    window->CustomServer->SaveBtn->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return stored("CustomServer") != "null"; }, 8000));
    window->close();
    destroy_closed_windows();
    EXPECT_TRUE(opened.isNull());

    QStringList items;
    for (int i = 0; i < card.Server_Edit->count(); ++i)
        items << card.Server_Edit->itemText(i);
    EXPECT_EQ(items, QStringList({"f.example:1", "c1.example:2", "c2.example:3"}));
    EXPECT_EQ(card.Server_Edit->currentText(), "f.example:1");
}

TEST_F(ServerManagerWindow, ConnectionPageButtonsOpenANewWindowPerClick) {
    Card_Server card;
    const struct {
        const char* name;
        QAbstractButton* button;
        std::function<QWidget*()> opened; // the window the card holds as opened last
        const char* title;
    } buttons[] = {
        {"free server link", card.get_server_link, [&] { return card.MangeServersWindow.data(); },
         "Lanvoy 服务器管理"},
        {"manage button", card.manage_server_label, [&] { return card.MangeServersWindow.data(); },
         "Lanvoy 服务器管理"},
        {"latency button", card.server_pingbox, [&] { return card.ServersPingBoxWindow.data(); },
         "Lanvoy 服务器延迟检测"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_TRUE(b.button->isEnabled());
        b.button->click();
        const QPointer<QWidget> first = b.opened();
        b.button->click();
        const QPointer<QWidget> second = b.opened();
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_NE(first.data(), second.data());
        for (QWidget* window : {first.data(), second.data()}) {
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->windowTitle(), b.title);
            EXPECT_EQ(window->parent(), &card);
            window->close();
        }
        destroy_closed_windows();
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(second.isNull());
        EXPECT_EQ(b.opened(), nullptr);
    }
}

} // namespace
