// The members page: its empty states, the table and status line a refresh gives, latencies from
// the echoes, polling only while shown and edge runs, the row menu and copying.
#include "widgets/InfoBar.h"
#include "widgets/TableWidget.h"

#include "pages/Interface_Peers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A refresh and an echo whose answers the test sets; both note their calls.
struct Script {
    std::mutex mutex;
    MembersRefresh refresh;
    int refreshes = 0;
    std::map<std::string, std::optional<double>> echoes;
    std::vector<std::string> echoed;

    void set(MembersRefresh value) {
        std::lock_guard lock(mutex);
        refresh = std::move(value);
    }
    int refresh_count() {
        std::lock_guard lock(mutex);
        return refreshes;
    }
    std::size_t echo_count() {
        std::lock_guard lock(mutex);
        return echoed.size();
    }
};

MembersRefresh two_members() {
    MembersRefresh refresh;
    refresh.now = 1797234730;
    refresh.supernode = {"192.0.2.1:7654", true};
    refresh.members = {
        {"CA:FC:9F:BF:37:5B", "pc-gamma", "10.66.0.3", "中转", "192.0.2.13:40780", 1797234726},
        {"BE:4F:A2:42:E8:F5", "", "", "直连", "192.0.2.12:56594", 1797234700},
    };
    return refresh;
}

class PeersPage : public testing::Test {
protected:
    void SetUp() override {
        script_->set(two_members());
        auto* poller = new MembersPoller(
            nullptr,
            [script = script_] {
                std::lock_guard lock(script->mutex);
                ++script->refreshes;
                return script->refresh;
            },
            [script = script_](const std::string& address, double) {
                std::lock_guard lock(script->mutex);
                script->echoed.push_back(address);
                return script->echoes.count(address) ? script->echoes[address]
                                                     : std::optional<double>(0.0123);
            },
            50);
        page_ = std::make_unique<Interface_Peers>(nullptr, poller);
        page_->resize(650, 400);
    }

    QString cell(int row, int column) const { return page_->table()->item(row, column)->text(); }

    bool wait_for_text(const QString& text) {
        return QTest::qWaitFor([&] { return page_->empty_label()->text() == text; }, 3000);
    }

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    std::unique_ptr<Interface_Peers> page_;
};

TEST_F(PeersPage, ShowsEachStateInWords) {
    page_->show();
    EXPECT_FALSE(page_->showing_table());
    EXPECT_EQ(page_->empty_label()->text(), "未连接");
    EXPECT_EQ(script_->refresh_count(), 0) << "nothing is asked while edge is stopped";

    MembersRefresh alone;
    alone.supernode = {"192.0.2.1:7654", false};
    script_->set(alone);
    page_->set_edge_running(true);
    ASSERT_TRUE(wait_for_text("暂无其他成员"));
    EXPECT_FALSE(page_->showing_table());
    EXPECT_EQ(page_->status_label()->text(), "超级节点 192.0.2.1:7654 离线 · 0 名成员");

    MembersRefresh failed;
    failed.failure = "127.0.0.1:5644 无应答";
    script_->set(failed);
    ASSERT_TRUE(wait_for_text("无法读取成员列表：127.0.0.1:5644 无应答"));
    EXPECT_FALSE(page_->status_label()->isVisible());

    page_->set_edge_running(false);
    EXPECT_EQ(page_->empty_label()->text(), "未连接");
}

TEST_F(PeersPage, ListsMembersWithLatencyAndCountsThem) {
    script_->echoes["10.66.0.3"] = 0.0123;
    QSignalSpy counts(page_.get(), &Interface_Peers::member_count_signal);
    page_->show();
    page_->set_edge_running(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page_->showing_table() && cell(0, Interface_Peers::Latency) != "—"; }, 3000));
    const QStringList headers = {"名称", "虚拟IP", "连接", "延迟", "对端地址", "最近活动"};
    for (int column = 0; column < headers.size(); ++column)
        EXPECT_EQ(page_->table()->horizontalHeaderItem(column)->text(), headers[column]);
    ASSERT_EQ(page_->table()->rowCount(), 2);
    const QStringList first = {"pc-gamma", "10.66.0.3", "中转", "12 ms", "192.0.2.13:40780", "刚刚"};
    const QStringList second = {"BE:4F:A2:42:E8:F5", "—", "直连", "—", "192.0.2.12:56594", "30秒前"};
    for (int column = 0; column < Interface_Peers::ColumnCount; ++column) {
        EXPECT_EQ(cell(0, column), first[column]);
        EXPECT_EQ(cell(1, column), second[column]);
    }
    EXPECT_EQ(page_->status_label()->text(), "超级节点 192.0.2.1:7654 在线 · 2 名成员");
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().at(0).toInt(), 2);
    {
        std::lock_guard lock(script_->mutex);
        EXPECT_TRUE(std::all_of(script_->echoed.begin(), script_->echoed.end(), [](const std::string& a) {
            return a == "10.66.0.3";
        })) << "only members with an address are pinged";
    }

    script_->echoes["10.66.0.3"] = std::nullopt;
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0, Interface_Peers::Latency) == "超时"; }, 3000));

    if (const char* dir = std::getenv("LANVOY_SCREENSHOT_DIR")) {
        script_->echoes["10.66.0.3"] = 0.0123;
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0, Interface_Peers::Latency) == "12 ms"; }, 3000));
        EXPECT_TRUE(page_->grab().save(QString::fromLocal8Bit(dir) + "/peers.png"));
    }
}

// The tray's member count stays current while the page is hidden; echoes go out only while
// someone looks at the latencies.
TEST_F(PeersPage, PollsWhileEdgeRunsAndEchoesOnlyWhileShown) {
    QSignalSpy counts(page_.get(), &Interface_Peers::member_count_signal);
    page_->set_edge_running(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script_->refresh_count() >= 2; }, 3000)) << "hidden page";
    EXPECT_GE(counts.count(), 2);
    EXPECT_EQ(script_->echo_count(), 0u);

    page_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script_->echo_count() > 0; }, 3000));

    page_->set_edge_running(false);
    QTest::qWait(100); // a refresh under way when edge stopped may still end
    const int after_stop = script_->refresh_count();
    QTest::qWait(300);
    EXPECT_EQ(script_->refresh_count(), after_stop);
}

TEST_F(PeersPage, RowMenuCopiesAndPingsTheAddress) {
    page_->show();
    page_->set_edge_running(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->showing_table(); }, 3000));
    QSignalSpy pings(page_.get(), &Interface_Peers::ping_signal);

    std::unique_ptr<QMenu> menu(page_->row_menu(0));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "复制IP");
    EXPECT_EQ(actions[1]->text(), "Ping");
    QApplication::clipboard()->clear();
    actions[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "10.66.0.3");
    actions[1]->trigger();
    ASSERT_EQ(pings.size(), 1);
    EXPECT_EQ(pings[0].at(0).toString(), "10.66.0.3");

    std::unique_ptr<QMenu> without_ip(page_->row_menu(1));
    EXPECT_FALSE(without_ip->actions()[0]->isEnabled());
    EXPECT_FALSE(without_ip->actions()[1]->isEnabled());

    QApplication::clipboard()->setText("before");
    emit page_->table()->cellDoubleClicked(1, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "a member without address copies nothing";
    emit page_->table()->cellDoubleClicked(0, Interface_Peers::LastSeen);
    EXPECT_EQ(QApplication::clipboard()->text(), "10.66.0.3");
}

} // namespace
