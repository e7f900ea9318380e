#include "util/IntervalScheduler.h"

#include "host/host.h"

#include "config/edge_conf.h"
#include "config/paths.h"

#include "widgets/MessageBox.h"
#include "widgets/Pivot.h"
#include "widgets/RoundMenu.h"

#include "pages/Interface_Log.h"
#include "pages/Interface_Main.h"
#include "pages/Interface_Peers.h"

#include "app/Lanvoy.h"

#include "support/FakeStartupHost.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

class MainWindowTest : public testing::Test {
protected:
    // A runtime folder of the test's own: the application icons and an empty toolkit folder.
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        const QDir base(runtime.path());
        ASSERT_TRUE(base.mkpath("Resource/icon") && base.mkpath("toolkit"));
        for (const char* icon : {"Lanvoy.png", "Lanvoy_Running.png"}) {
            ASSERT_TRUE(QFile::copy(QString(LANVOY_RESOURCES_DIR "/Resource/icon/") + icon,
                                    base.filePath(QString("Resource/icon/") + icon)));
        }
        set_app_base_dir(runtime.path().toStdString());
        MainWindow::setTrayProbe([this] { return trayPresent; });
        // A quiet start-up: no prompt of its own and no request to the web service.
        FakeStartupHost().install();
    }
    void TearDown() override { MainWindow::setTrayProbe(nullptr); }

    static QImage iconImage(const QIcon& icon) {
        return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QImage fileImage(const char* relative) {
        return iconImage(QIcon(QString::fromStdString(resource_path(relative))));
    }

    QTemporaryDir runtime;
    bool trayPresent = true;
};

} // namespace

TEST_F(MainWindowTest, BuildsThreePagesBehindTheTabBarWithTheTrayMenu) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Lanvoy");
    EXPECT_EQ(window.size(), QSize(500, 400));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the user cannot resize the window";
    EXPECT_TRUE(window.ManualStop.load());
    EXPECT_FALSE(window.First_Tips);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(window.pivot->routeKeys(),
              QStringList({"Main_Interface", "Peers_Interface", "Log_Interface", "Setting_Interface"}));
    const QStringList texts = {
        window.pivot->item("Main_Interface")->text(), window.pivot->item("Peers_Interface")->text(),
        window.pivot->item("Log_Interface")->text(), window.pivot->item("Setting_Interface")->text()};
    EXPECT_EQ(texts, QStringList({"Lanvoy", "网络成员", "运行日志", "软件设置"}));
    EXPECT_EQ(window.stackedWidget->currentWidget(), static_cast<QWidget*>(window.Main_Interface));
    EXPECT_EQ(window.pivot->currentRouteKey(), "Main_Interface");
    EXPECT_EQ(window.Log_Interface->objectName(), "Log_Interface");

    // A desktop drawing the tray menu gets icon names it draws in its own colours; our own
    // popup draws the glyph.
    QStringList actions;
    QStringList icon_names;
    for (const QAction* action : window.menu->actions()) {
        actions << action->text();
        icon_names << action->icon().name();
        EXPECT_FALSE(action->icon().pixmap(16).isNull()) << action->text().toStdString();
    }
    EXPECT_EQ(actions, QStringList({"Orvane", "复制邀请", "加入邀请", "退出"}));
    EXPECT_EQ(icon_names, QStringList({"go-home-symbolic", "edit-copy-symbolic", "system-users-symbolic",
                                       "application-exit-symbolic"}));
    EXPECT_TRUE(window.tray->isVisible());
    EXPECT_EQ(window.tray->toolTip(), "Lanvoy");
    // Tray hosts that report no right click show only a menu registered with the icon.
    EXPECT_EQ(window.tray->contextMenu(), host::tray_menu_registered() ? window.menu : nullptr);
    ASSERT_FALSE(fileImage("Resource/icon/Lanvoy.png").isNull());
    EXPECT_NE(fileImage("Resource/icon/Lanvoy.png"), fileImage("Resource/icon/Lanvoy_Running.png"));
    EXPECT_EQ(iconImage(window.tray->icon()), fileImage("Resource/icon/Lanvoy.png"));
}

TEST_F(MainWindowTest, CloseHidesToTrayAndShowsTheBalloonOnlyOnce) {
    MainWindow window;
    QSignalSpy balloons(&window, &MainWindow::tray_balloon_signal);
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(balloons.count(), 1);
    EXPECT_EQ(balloons.at(0).at(0).toString(), "Lanvoy");
    EXPECT_EQ(balloons.at(0).at(1).toString(), "程序已最小化");
    EXPECT_TRUE(window.First_Tips);

    window.on_tray_activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(balloons.count(), 1);
}

TEST_F(MainWindowTest, MinimiseHidesWithoutBalloonAndTrayClickRestores) {
    MainWindow window;
    QSignalSpy balloons(&window, &MainWindow::tray_balloon_signal);
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(window.isVisible());
    // Kept minimised while hidden, the next show would minimise it and so hide it again.
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(balloons.count(), 0);
    EXPECT_FALSE(window.First_Tips);

    window.on_tray_activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.isVisible());
    window.on_tray_activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    window.close();
    EXPECT_EQ(balloons.count(), 1) << "a minimise does not use up the balloon";
}

TEST_F(MainWindowTest, WithoutTrayMinimiseStaysInTheTaskBarAndCloseQuits) {
    trayPresent = false;
    MainWindow window;
    QSignalSpy balloons(&window, &MainWindow::tray_balloon_signal);
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());

    window.showNormal();
    QTimer::singleShot(0, &window, [&] { window.close(); });
    QTimer guard; // a close that does not quit would hang the test
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.tray->isVisible());
    EXPECT_EQ(balloons.count(), 0);
    EXPECT_FALSE(window.First_Tips);
}

// A link handed over by a later start (or given on the command line) brings the window up on the
// connection page with the invite box; it is saved only once confirmed and edge is not started.
TEST_F(MainWindowTest, HandedOverInviteOpensTheBoxOnTheConnectionPage) {
    MainWindow window;
    window.pivot->setCurrentItem("Log_Interface");
    const QString link = "lanvoy://join?v=1&server=n2n.example.com:7654&group=Friends01&auto=1";
    MessageBox::setNextAnswers({true});
    window.open_invite(link);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.stackedWidget->currentWidget(), static_cast<QWidget*>(window.Main_Interface));
    ASSERT_TRUE(QTest::qWaitFor([] { return MessageBox::pendingAnswers() == 0; }, 2000));
    const auto shown = MessageBox::takeHistory();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "加入邀请");
    const EdgeConf conf = readConf();
    EXPECT_EQ(conf.value("-l"), "n2n.example.com:7654");
    EXPECT_EQ(conf.value("-c"), "Friends01");
    EXPECT_TRUE(window.ManualStop.load()) << "joining is not starting";
}

TEST_F(MainWindowTest, TabSwitchSetsWidthAndPage) {
    MainWindow window;
    window.show();
    const int height = window.height();
    const struct {
        const char* key;
        int width;
    } steps[] = {{"Log_Interface", 650},
                 {"Setting_Interface", 650},
                 {"Main_Interface", 500},
                 {"Peers_Interface", 650},
                 {"Log_Interface", 650}};
    for (const auto& step : steps) {
        window.pivot->item(step.key)->click();
        EXPECT_EQ(window.width(), step.width) << step.key;
        EXPECT_EQ(window.height(), height) << step.key;
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << step.key;
        EXPECT_EQ(window.stackedWidget->currentWidget()->objectName(), step.key);
    }
}

TEST_F(MainWindowTest, TrayIconFollowsTheSignalFromAWorkerThread) {
    MainWindow window;
    for (const bool running : {true, false, true}) {
        std::thread([&] { emit window.update_tray_icon_signal(running); }).join();
        QCoreApplication::processEvents();
        const char* expected = running ? "Resource/icon/Lanvoy_Running.png" : "Resource/icon/Lanvoy.png";
        EXPECT_EQ(iconImage(window.tray->icon()), fileImage(expected)) << running;
        EXPECT_EQ(window.tray->toolTip(), running ? "Lanvoy · 已连接" : "Lanvoy") << running;
    }
    // Once the members page has counted, the tooltip says how many others are on the LAN, and
    // forgets the count when edge stops.
    emit window.Peers_Interface->member_count_signal(3);
    EXPECT_EQ(window.tray->toolTip(), "Lanvoy · 已连接 · 3 名成员");
    std::thread([&] { emit window.update_tray_icon_signal(false); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.tray->toolTip(), "Lanvoy");
    std::thread([&] { emit window.update_tray_icon_signal(true); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.tray->toolTip(), "Lanvoy · 已连接");
}

namespace {

// A window that stays open when asked to close, as a secondary window may (a box asking a question).
class StaysOpen : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

// The loop ends even while other windows are open and one of them refuses to close.
TEST_F(MainWindowTest, ExitWaitsForTheClockRunHidesTheTrayAndEndsTheLoopWhateverTheWindowsSay) {
    MainWindow window;
    window.show();
    StaysOpen other;
    other.show();
    IntervalScheduler scheduler;
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
    scheduler.add_job("MainClockTask", 20ms, [&] {
        ++entered;
        std::this_thread::sleep_for(300ms);
        ++finished;
    });
    window.session->attach_scheduler(scheduler);
    scheduler.start();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (entered.load() > 0) {
            poll.stop();
            window.exit_event();
            EXPECT_EQ(finished.load(), 1) << "exit returned before the run in progress ended";
        }
    });
    poll.start(5);
    QTimer guard; // keeps a broken exit from hanging the test
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.tray->isVisible());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(entered.load(), 1);
}
