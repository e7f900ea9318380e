// The member list's poller without any window: the views it publishes for each refresh, the
// echoes it keeps in flight, and what it drops once edge stops.
#include "edge/MembersPoller.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace {

// A refresh and an echo whose answers the test sets; echoes can be held until released.
struct Script {
    std::mutex mutex;
    std::condition_variable released;
    MembersRefresh refresh;
    bool hold_echoes = false;
    std::multiset<std::string> echoes_in_flight;
    int most_in_flight = 0;

    void set(MembersRefresh value) {
        std::lock_guard lock(mutex);
        refresh = std::move(value);
    }
    void hold(bool on) {
        std::lock_guard lock(mutex);
        hold_echoes = on;
        released.notify_all();
    }
    int in_flight() {
        std::lock_guard lock(mutex);
        return static_cast<int>(echoes_in_flight.size());
    }
};

MembersRefresh members(int count, bool incomplete = false) {
    MembersRefresh refresh;
    refresh.now = 1797234730;
    refresh.supernode = {"192.0.2.1:7654", true};
    refresh.incomplete = incomplete;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 10);
        refresh.members.push_back(
            {"02:00:00:00:00:" + n, "", "10.66.0." + n, "", "192.0.2." + n + ":1000", refresh.now - 30});
    }
    return refresh;
}

class Poller : public testing::Test {
protected:
    Poller()
        : poller_(
              nullptr,
              [script = script_] {
                  std::lock_guard lock(script->mutex);
                  return script->refresh;
              },
              [script = script_](const std::string& address, double) -> std::optional<double> {
                  std::unique_lock lock(script->mutex);
                  script->echoes_in_flight.insert(address);
                  script->most_in_flight =
                      std::max(script->most_in_flight, static_cast<int>(script->echoes_in_flight.size()));
                  script->released.wait(lock, [&] { return !script->hold_echoes; });
                  script->echoes_in_flight.erase(script->echoes_in_flight.find(address));
                  return 0.0123;
              },
              50) {}

    ~Poller() override {
        script_->hold(false);
        // Echoes still under way end before the test ends.
        EXPECT_TRUE(QTest::qWaitFor([&] { return script_->in_flight() == 0; }, 3000));
    }

    bool wait_for(MembersView::State state) {
        return QTest::qWaitFor([&] { return poller_.view().state == state; }, 3000);
    }

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    MembersPoller poller_;
};

TEST_F(Poller, RowsSayWhatTheRefreshLacks) {
    MembersRefresh refresh = members(2);
    refresh.members[0].name = "pc-gamma";
    refresh.members[1].virtual_ip.clear();
    refresh.members[1].path = "直连";
    script_->hold(true);
    script_->set(refresh);
    poller_.set_visible(true);
    poller_.set_edge_running(true);
    ASSERT_TRUE(wait_for(MembersView::State::Listed));

    const MembersView& view = poller_.view();
    EXPECT_EQ(view.supernode_address, "192.0.2.1:7654");
    EXPECT_TRUE(view.supernode_online);
    ASSERT_EQ(view.members.size(), 2);
    EXPECT_EQ(view.members[0].name, "pc-gamma");
    EXPECT_EQ(view.members[0].path, "—");
    EXPECT_EQ(view.members[0].latency, "—") << "not measured yet";
    EXPECT_EQ(view.members[1].name, "02:00:00:00:00:11") << "a member without a name goes by its MAC";
    EXPECT_EQ(view.members[1].virtual_ip, "");
    EXPECT_EQ(view.members[1].latency, "—");

    script_->hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return poller_.view().members.value(0).latency == "12 ms"; }, 3000));
    EXPECT_EQ(poller_.view().members[1].latency, "—") << "a member without an address is never pinged";
}

TEST_F(Poller, AnIncompleteListSaysSoAndIsNotCounted) {
    struct Case {
        const char* name;
        MembersRefresh refresh;
        QString notice;
        bool counted;
    };
    MembersRefresh left_out = members(2);
    left_out.members_left_out = 3;
    const Case cases[] = {
        {"whole", members(2), "", true},
        {"incomplete", members(2, true), "成员列表不完整，正在重试", false},
        {"rows left out", left_out, "另有 3 名成员未显示", true},
    };
    poller_.set_visible(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_->set(c.refresh);
        QSignalSpy counts(&poller_, &MembersPoller::member_count_signal);
        poller_.set_edge_running(true);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return poller_.view().state == MembersView::State::Listed; }, 3000));
        EXPECT_EQ(poller_.view().notice, c.notice);
        EXPECT_EQ(counts.isEmpty(), !c.counted);
        if (c.counted) {
            EXPECT_EQ(counts.first().at(0).toInt(), 2);
        }
        poller_.set_edge_running(false);
    }
}

TEST_F(Poller, AFailedRefreshShowsItsReasonAndAStopDropsWhatIsUnderWay) {
    MembersRefresh failed;
    failed.failure = "127.0.0.1:5644 无应答";
    script_->set(failed);
    poller_.set_visible(true);
    poller_.set_edge_running(true);
    ASSERT_TRUE(wait_for(MembersView::State::Failed));
    EXPECT_EQ(poller_.view().reason, "127.0.0.1:5644 无应答");

    script_->set(members(2));
    poller_.set_edge_running(false);
    EXPECT_EQ(poller_.view().state, MembersView::State::Stopped);
    QTest::qWait(200);
    EXPECT_EQ(poller_.view().state, MembersView::State::Stopped) << "a late refresh is not shown";
    EXPECT_FALSE(poller_.polling());
}

TEST_F(Poller, EchoesInFlightStayWithinTheBound) {
    script_->set(members(MembersPoller::kMaxEchoesInFlight + 4));
    script_->hold(true);
    poller_.set_visible(true);
    poller_.set_edge_running(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return script_->in_flight() == MembersPoller::kMaxEchoesInFlight; }, 3000));
    QTest::qWait(200); // further rounds while all are held
    EXPECT_EQ(script_->in_flight(), MembersPoller::kMaxEchoesInFlight);
    std::lock_guard lock(script_->mutex);
    EXPECT_EQ(script_->most_in_flight, MembersPoller::kMaxEchoesInFlight);
}

TEST_F(Poller, AChangingListRaisesOneNoticePerMemberAfterTheFirstList) {
    QSignalSpy notices(&poller_, &MembersPoller::member_notice);
    script_->set(members(2));
    poller_.set_edge_running(true);
    ASSERT_TRUE(wait_for(MembersView::State::Listed));
    MembersRefresh more = members(3);
    more.members.back().name = "carol";
    script_->set(more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 3000));
    EXPECT_EQ(notices[0][0].toString(), "carol 加入了网络");
    // Later refreshes of the same list, a stop, and the whole list again after a new start: nothing.
    QTest::qWait(200);
    poller_.set_edge_running(false);
    poller_.set_edge_running(true);
    ASSERT_TRUE(wait_for(MembersView::State::Listed));
    QTest::qWait(200);
    EXPECT_EQ(notices.size(), 1);
}

TEST(MembersLatencyText, MillisecondsWithADecimalOnlyWhenSmall) {
    EXPECT_EQ(MembersPoller::latency_text(std::nullopt), "超时");
    EXPECT_EQ(MembersPoller::latency_text(0.00042), "0.4 ms");
    EXPECT_EQ(MembersPoller::latency_text(0.0099), "9.9 ms");
    EXPECT_EQ(MembersPoller::latency_text(0.0123), "12 ms");
    EXPECT_EQ(MembersPoller::latency_text(1.5), "1500 ms");
}

} // namespace
