#include "config/settings.h"

#include "widgets/ComboBox.h"
#include "widgets/InfoBar.h"
#include "widgets/TableWidget.h"

#include "pages/Interface_Main.h"
#include "servers/Interface_Ping.h"

#include "support/QtPrinters.h"
#include "support/TempRuntime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Answers per host as the test scripts it; a held host blocks until released, so the test decides
// when each echo ends. Unknown hosts never answer. Workers keep it alive through the function they
// were given, so a late echo never outlives it.
class FakeEcho : public std::enable_shared_from_this<FakeEcho> {
public:
    struct Reply {
        std::optional<double> seconds;
        bool fails = false;
    };

    void set(const std::string& host, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[host] = reply;
    }
    void hold(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }

    host::EchoFunction function() {
        return [self = shared_from_this()](const std::string& host, double timeout) {
            return self->echo(host, timeout);
        };
    }

    int calls() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(hosts_.size());
    }
    int in_flight() {
        std::lock_guard lock(mutex_);
        return in_flight_;
    }
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    std::vector<std::string> hosts() {
        std::lock_guard lock(mutex_);
        return hosts_;
    }
    std::vector<double> timeouts() {
        std::lock_guard lock(mutex_);
        return timeouts_;
    }

private:
    std::optional<double> echo(const std::string& host, double timeout) {
        std::unique_lock lock(mutex_);
        hosts_.push_back(host);
        timeouts_.push_back(timeout);
        ++in_flight_;
        peak_ = std::max(peak_, in_flight_);
        changed_.wait(lock, [this] { return !held_; });
        --in_flight_;
        const auto found = replies_.find(host);
        const Reply reply = found == replies_.end() ? Reply{} : found->second;
        if (reply.fails)
            throw std::runtime_error("no permission to send");
        return reply.seconds;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Reply> replies_;
    bool held_ = false;
    std::vector<std::string> hosts_;
    std::vector<double> timeouts_;
    int in_flight_ = 0;
    int peak_ = 0;
};

void turn_event_loop(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QStringList column(const TableWidget* table, int col) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, col)->text();
    return texts;
}

bool pass_done(const ServersPingBox& window) {
    return !column(window.ServerPingTable, 1).contains("...");
}

void right_click(ServersPingBox& window, QPoint pos) {
    QWidget* viewport = window.ServerPingTable->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QCoreApplication::sendEvent(viewport, &event);
}

// The events a real double click makes: press, release, double click, release.
void double_click(ServersPingBox& window, int row, int col) {
    QWidget* viewport = window.ServerPingTable->viewport();
    const QPoint pos =
        window.ServerPingTable->visualItemRect(window.ServerPingTable->item(row, col)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
}

QPoint centre_of_row(const ServersPingBox& window, int row) {
    return window.ServerPingTable->visualItemRect(window.ServerPingTable->item(row, 0)).center();
}

class LatencyWindow : public testing::Test {
protected:
    void store_custom(const QStringList& servers) {
        saveSetting("CustomServer", servers.join(',').toStdString());
    }

    TempRuntime runtime;
    std::shared_ptr<FakeEcho> fake = std::make_shared<FakeEcho>();
    FakeEcho& echo = *fake;
};

TEST(LatencyText, WholeMillisecondsHalfToEven) {
    struct Case {
        std::optional<double> seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0234, "23 ms"}, {0.0004, "0 ms"},       {0.0025, "2 ms"},       {0.0035, "4 ms"},
        {0.0005, "0 ms"},  {0.0015, "2 ms"},       {0.0236, "24 ms"},      {0.999, "999 ms"},
        {0.0, "0 ms"},     {std::nullopt, "超时"}, {std::nan(""), "超时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds ? std::to_string(*c.seconds) : "none");
        EXPECT_EQ(latency_text(c.seconds), c.text);
    }
}

TEST(LatencyText, HostIsTheEntryUpToItsFirstColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.example:7654", "a.example"},
        {"10.0.0.1:1", "10.0.0.1"},
        {"noport", "noport"},
        {"a:1:2", "a"},
        {":7654", ""},
    };
    for (const auto& [entry, host] : cases)
        EXPECT_EQ(server_host(entry), host) << entry;
}

TEST_F(LatencyWindow, FrameTableAndHint) {
    ServersPingBox window(nullptr, echo.function());
    EXPECT_EQ(window.windowTitle(), "Lanvoy 服务器延迟检测");
    EXPECT_EQ(window.size(), QSize(400, 400));
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));
    const TableWidget* table = window.ServerPingTable;
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "服务器");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "延迟");
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_FALSE(table->wordWrap());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(table->borderRadius(), 8);
    EXPECT_EQ(window.Tips->text(), "单击鼠标右键可重新Ping，双击左键快速指定为当前服务器");
    EXPECT_EQ(window.Tips->font().pointSize(), 10);
    EXPECT_EQ(table->rowCount(), 0) << "no stored servers, no rows";
}

TEST_F(LatencyWindow, OneRowPerMergedEntryMeasuredByItsHost) {
    saveSetting("FreeServer", "a.example:1,b.example:2");
    saveSetting("PlusServer", "c.example:3");
    store_custom({"a.example:1", "noport"});
    echo.set("a.example", {0.010});
    echo.set("b.example", {0.020});
    echo.set("c.example", {std::nullopt});
    echo.set("noport", {0.004});

    ServersPingBox window(nullptr, echo.function());
    const QStringList entries{"a.example:1", "b.example:2", "c.example:3", "a.example:1", "noport"};
    EXPECT_EQ(column(window.ServerPingTable, 0), entries);
    EXPECT_EQ(column(window.ServerPingTable, 1), QStringList(entries.size(), "..."));
    for (int row = 0; row < window.ServerPingTable->rowCount(); ++row)
        EXPECT_EQ(window.ServerPingTable->rowHeight(row), 32);

    ASSERT_TRUE(QTest::qWaitFor([&] { return pass_done(window); }));
    EXPECT_EQ(column(window.ServerPingTable, 1), QStringList({"10 ms", "20 ms", "超时", "10 ms", "4 ms"}));
    std::vector<std::string> hosts = echo.hosts();
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts,
              (std::vector<std::string>{"a.example", "a.example", "b.example", "c.example", "noport"}));
    for (double timeout : echo.timeouts())
        EXPECT_EQ(timeout, 1.0);
}

TEST_F(LatencyWindow, RowsShowRoundedTimesAndTimeOuts) {
    struct Case {
        const char* host;
        FakeEcho::Reply reply;
        const char* text;
    };
    const Case cases[] = {
        {"r23", {0.0234}, "23 ms"},         {"r0", {0.0004}, "0 ms"},
        {"r2", {0.0025}, "2 ms"},           {"r4", {0.0035}, "4 ms"},
        {"silent", {std::nullopt}, "超时"}, {"unsendable", {std::nullopt, true}, "超时"},
    };
    QStringList servers;
    QStringList texts;
    for (const Case& c : cases) {
        echo.set(c.host, c.reply);
        servers << QString("%1:7654").arg(c.host);
        texts << c.text;
    }
    store_custom(servers);
    ServersPingBox window(nullptr, echo.function());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass_done(window); }));
    EXPECT_EQ(column(window.ServerPingTable, 1), texts);
}

TEST_F(LatencyWindow, FirstPassKeepsTenEchoesInFlightAndTheWindowResponsive) {
    QStringList servers;
    for (int i = 0; i < 25; ++i)
        servers << QString("h%1:1").arg(i);
    store_custom(servers);
    echo.hold(true);

    ServersPingBox window(nullptr, echo.function());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return echo.in_flight() == 10; }));
    // Every worker is stuck in an echo; the GUI thread still runs its timers and paints.
    bool timer_fired = false;
    QTimer::singleShot(0, &window, [&] { timer_fired = true; });
    turn_event_loop(150);
    EXPECT_TRUE(timer_fired);
    EXPECT_EQ(echo.calls(), 10);
    EXPECT_EQ(column(window.ServerPingTable, 1).count("..."), 25);

    echo.hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass_done(window); }));
    EXPECT_EQ(echo.calls(), 25);
    EXPECT_EQ(echo.peak(), 10);
}

TEST_F(LatencyWindow, RightClickMeasuresTheRowAgain) {
    store_custom({"a.example:1", "b.example:2"});
    echo.set("a.example", {0.005});
    echo.set("b.example", {0.007});
    ServersPingBox window(nullptr, echo.function());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass_done(window); }));
    ASSERT_EQ(column(window.ServerPingTable, 1), QStringList({"5 ms", "7 ms"}));

    echo.set("b.example", {0.012});
    echo.hold(true);
    right_click(window, centre_of_row(window, 1));
    EXPECT_EQ(window.ServerPingTable->item(1, 1)->text(), "\u2026");
    EXPECT_EQ(window.ServerPingTable->item(0, 1)->text(), "5 ms");
    ASSERT_TRUE(QTest::qWaitFor([&] { return echo.in_flight() == 1; }));
    EXPECT_EQ(echo.hosts().back(), "b.example");
    echo.hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ServerPingTable->item(1, 1)->text() == "12 ms"; }));
    EXPECT_EQ(echo.calls(), 3);
}

TEST_F(LatencyWindow, RightClickBelowTheLastRowDoesNothing) {
    store_custom({"a.example:1"});
    echo.set("a.example", {0.005});
    ServersPingBox window(nullptr, echo.function());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass_done(window); }));

    const QRect last = window.ServerPingTable->visualItemRect(window.ServerPingTable->item(0, 0));
    right_click(window, QPoint(last.center().x(), last.bottom() + 20));
    turn_event_loop(100);
    EXPECT_EQ(window.ServerPingTable->item(0, 1)->text(), "5 ms");
    EXPECT_EQ(echo.calls(), 1);
}

TEST_F(LatencyWindow, DoubleClickSelectsOrAddsTheServerOnTheConnectionPage) {
    store_custom({"a.example:1", "c.example:3", "d.example:4"});
    echo.set("a.example", {0.005});
    echo.set("c.example", {0.007});
    Card_Server card;
    card.Server_Edit->addItems({"a.example:1", "b.example:2"});
    card.Server_Edit->setCurrentIndex(1);

    auto* window = new ServersPingBox(&card, echo.function());
    QObject::connect(window, &ServersPingBox::server_chosen, &card, &Card_Server::choose_server);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass_done(*window); }));
    struct Case {
        int row;
        int column;
        QStringList items;
        const char* current;
        const char* bar;
    };
    const char* const chosen = "已设置为当前服务器";
    const Case cases[] = {
        {0, 1, {"a.example:1", "b.example:2"}, "a.example:1", chosen},
        {1, 0, {"a.example:1", "b.example:2", "c.example:3"}, "c.example:3", chosen},
        {1, 1, {"a.example:1", "b.example:2", "c.example:3"}, "c.example:3", chosen},
        {2,
         0,
         {"a.example:1", "b.example:2", "c.example:3", "d.example:4"},
         "d.example:4",
         "已设置为当前服务器，但它在测速中没有应答，可能无法连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        card.Server_Edit->setCurrentIndex(1);
        const int shown_before = static_cast<int>(InfoBar::barsOn(window).size());
        double_click(*window, c.row, c.column);
        QStringList items;
        for (int i = 0; i < card.Server_Edit->count(); ++i)
            items << card.Server_Edit->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(card.Server_Edit->currentText(), c.current);
        const QList<InfoBar*> bars = InfoBar::barsOn(window);
        ASSERT_EQ(bars.size(), shown_before + 1);
        EXPECT_EQ(bars.last()->content(), c.bar);
    }
    window->close();
}

TEST_F(LatencyWindow, WithoutAServerCardADoubleClickOnlyTellsSo) {
    store_custom({"a.example:1"});
    ServersPingBox window(nullptr, echo.function());
    window.handle_double_click(0, 0);
    const QList<InfoBar*> bars = InfoBar::barsOn(&window);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.last()->content(), "已设置为当前服务器");
}

TEST_F(LatencyWindow, ClosingDropsLateResultsAndTheRowsNotYetSent) {
    QStringList servers;
    for (int i = 0; i < 30; ++i)
        servers << QString("h%1:1").arg(i);
    store_custom(servers);
    echo.hold(true);

    QPointer<ServersPingBox> window = new ServersPingBox(nullptr, echo.function());
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return echo.in_flight() == 10; }));
    window->ping_row(29);
    ASSERT_TRUE(QTest::qWaitFor([&] { return echo.in_flight() == 11; }));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());

    echo.hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return echo.in_flight() == 0; }));
    turn_event_loop(200);
    EXPECT_EQ(echo.calls(), 11) << "queued rows of a closed window must not be measured";
}

} // namespace
