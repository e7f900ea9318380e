// The peer-ping tab: pre-filling from the own address, ten echoes per run, stopping and restarting
// with late results dropped, the latency explanation, and the firewall panel.
#include "host/host.h"

#include "widgets/Buttons.h"
#include "widgets/IconBadge.h"
#include "widgets/InfoBar.h"
#include "widgets/LineEdit.h"
#include "widgets/MessageBox.h"
#include "widgets/TableWidget.h"

#include "diagnostics/PingBox.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An echo whose answers and pace the test decides; it notes every call.
struct EchoScript {
    std::chrono::milliseconds delay{0};
    std::function<std::optional<double>(const std::string& address, int call)> answer =
        [](const std::string&, int) { return std::optional<double>(0.001); };

    std::mutex mutex;
    std::vector<std::pair<std::string, double>> calls;

    int call_count() {
        std::lock_guard lock(mutex);
        return static_cast<int>(calls.size());
    }
    int calls_to(const std::string& address) {
        std::lock_guard lock(mutex);
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](auto& c) { return c.first == address; }));
    }
};

host::EchoFunction echo_of(const std::shared_ptr<EchoScript>& script) {
    return [script](const std::string& address, double timeout) {
        int call = 0;
        {
            std::lock_guard lock(script->mutex);
            script->calls.emplace_back(address, timeout);
            call = static_cast<int>(script->calls.size());
        }
        std::this_thread::sleep_for(script->delay);
        return script->answer(address, call);
    };
}

struct FirewallScript {
    std::vector<bool> states; // answered in turn; the last one repeats
    int queries = 0;
    int disables = 0;
    int settings_opened = 0;
    bool query_fails = false;
};

FirewallControl firewall_of(FirewallScript& script) {
    return {[&script] {
                if (script.query_fails)
                    throw std::runtime_error("query failed");
                const std::size_t i = std::min<std::size_t>(script.queries++, script.states.size() - 1);
                return bool(script.states[i]);
            },
            [&script] { ++script.disables; }, [&script] { ++script.settings_opened; }};
}

QStringList column(const TableWidget* table, int col) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, col) ? table->item(row, col)->text() : QString());
    return texts;
}

QStringList one_to_ten() {
    QStringList numbers;
    for (int i = 1; i <= 10; ++i)
        numbers << QString::number(i);
    return numbers;
}

QStringList bar_texts(const QWidget* window) {
    QStringList texts;
    for (const InfoBar* bar : InfoBar::barsOn(window))
        texts << bar->content() + (bar->backgroundColor() == QColor("#B5D2B0") ? "/success" : "/failure");
    return texts;
}

class PingBoxTest : public testing::Test {
protected:
    std::shared_ptr<EchoScript> echo = std::make_shared<EchoScript>();
    FirewallScript firewall{{false}};

    std::unique_ptr<PingBox> make_box(const QString& own_address = {}) {
        auto box = std::make_unique<PingBox>(own_address, nullptr, echo_of(echo), firewall_of(firewall));
        box->show();
        return box;
    }

    static void start(PingBox& box, const QString& address) {
        box.PingAddrEdit->setText(address);
        box.PingBtn->click();
    }

    static bool run_ended(PingBox& box) {
        return QTest::qWaitFor([&] { return !box.ping_thread || box.ping_thread->isFinished(); }, 5000);
    }

    void TearDown() override {
        // Gives released runs their deferred deletion.
        QTest::qWait(20);
    }
};

TEST_F(PingBoxTest, AddressFieldStartsFromTheOwnPrivateAddress) {
    const struct {
        const char* own;
        const char* field;
    } cases[] = {
        {"192.168.100.23", "192.168.100."},
        {"10.0.0.5", "10.0.0."},
        {"fd00::5", "fd00::5"},
        {"等待自动分配", ""},
        {"", ""},
        {"8.8.8.8", ""},
        {"127.0.0.1", ""},
        {" 10.0.0.5", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_box(QString::fromUtf8(c.own))->PingAddrEdit->text(), QString::fromUtf8(c.field))
            << c.own;
    }
    const auto without_card = make_box();
    EXPECT_TRUE(without_card->PingAddrEdit->text().isEmpty());
    EXPECT_EQ(without_card->PingAddrEdit->placeholderText(), "请输入虚拟局域网IP");
    EXPECT_EQ(without_card->PingAddrEdit->focusPolicy(), Qt::ClickFocus);
}

TEST_F(PingBoxTest, StartRefusesAnythingButAnAddress) {
    const auto box = make_box("192.168.100.23");
    box->PingBtn->click();
    EXPECT_EQ(bar_texts(box.get()), QStringList{"请输入有效IP/failure"});
    EXPECT_FALSE(box->ping_thread);
    EXPECT_EQ(echo->call_count(), 0);

    start(*box, "  10.0.0.7 ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->PingResultTable->rowCount() == 10; }, 5000));
    EXPECT_EQ(echo->calls_to("10.0.0.7"), 10);
}

TEST_F(PingBoxTest, TenEchoesGiveTenNumberedRows) {
    const std::vector<std::optional<double>> answers = {
        std::nullopt, 0.0123, 0.0005, 0.1, 1.0, 0.0, 0.0004996, std::nullopt, 0.25, 0.0020004};
    echo->answer = [&](const std::string&, int call) {
        if (call == 8)
            throw std::runtime_error("echo facility failed");
        return answers[call - 1];
    };
    const auto box = make_box();
    start(*box, "10.0.0.9");
    ASSERT_TRUE(run_ended(*box));
    QTest::qWait(20);

    EXPECT_EQ(column(box->PingResultTable, 0), one_to_ten());
    EXPECT_EQ(column(box->PingResultTable, 1),
              (QStringList{"超时", "12.300 ms", "0.500 ms", "100.000 ms", "1000.000 ms", "0.000 ms",
                           "0.500 ms", "超时", "250.000 ms", "2.000 ms"}));
    std::lock_guard lock(echo->mutex);
    ASSERT_EQ(echo->calls.size(), 10u);
    for (const auto& [address, timeout] : echo->calls) {
        EXPECT_EQ(address, "10.0.0.9");
        EXPECT_EQ(timeout, 1.0);
    }
}

TEST_F(PingBoxTest, StopEmptiesTheTableAndDropsTheEchoInProgress) {
    echo->delay = 150ms;
    const auto box = make_box();
    start(*box, "10.0.0.9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->PingResultTable->rowCount() >= 2; }, 5000));

    box->PingStopBtn->click();
    EXPECT_EQ(box->PingResultTable->rowCount(), 0);
    const int calls_at_stop = echo->call_count();
    QTest::qWait(400);
    EXPECT_EQ(box->PingResultTable->rowCount(), 0) << "a stopped run's result was shown";
    EXPECT_EQ(echo->call_count(), calls_at_stop) << "the run went on after stop";
    EXPECT_LT(calls_at_stop, 10);
}

TEST_F(PingBoxTest, RestartShowsOnlyTheNewRunFromOne) {
    echo->delay = 100ms;
    echo->answer = [](const std::string& address, int) {
        return std::optional<double>(address == "10.0.0.1" ? 0.001 : 0.002);
    };
    const auto box = make_box();
    start(*box, "10.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->PingResultTable->rowCount() >= 2; }, 5000));

    start(*box, "10.0.0.2");
    const int first_run_calls = echo->calls_to("10.0.0.1");
    ASSERT_TRUE(run_ended(*box));
    QTest::qWait(20);

    EXPECT_EQ(column(box->PingResultTable, 0), one_to_ten());
    EXPECT_EQ(column(box->PingResultTable, 1), QStringList(10, "2.000 ms"));
    EXPECT_EQ(echo->calls_to("10.0.0.1"), first_run_calls);
    EXPECT_LT(first_run_calls, 10);
}

TEST_F(PingBoxTest, StopAfterTheRunEndedKeepsItsRows) {
    const auto box = make_box();
    start(*box, "10.0.0.9");
    ASSERT_TRUE(run_ended(*box));
    QTest::qWait(20);
    box->PingStopBtn->click();
    EXPECT_EQ(box->PingResultTable->rowCount(), 10);
}

TEST_F(PingBoxTest, RefusedAddressLeavesTheRunningRunAlone) {
    echo->delay = 30ms;
    const auto box = make_box();
    start(*box, "10.0.0.9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->PingResultTable->rowCount() >= 1; }, 5000));
    start(*box, "10.0.0");
    EXPECT_EQ(bar_texts(box.get()), QStringList{"请输入有效IP/failure"});
    ASSERT_TRUE(run_ended(*box));
    QTest::qWait(20);
    EXPECT_EQ(column(box->PingResultTable, 0), one_to_ten());
}

TEST_F(PingBoxTest, ClosingDuringARunLetsItEndAndReleasesIt) {
    echo->delay = 100ms;
    auto box = make_box();
    start(*box, "10.0.0.9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->PingResultTable->rowCount() >= 1; }, 5000));
    QPointer<PingThread> run = box->ping_thread;
    ASSERT_TRUE(run);
    box.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run; }, 3000)) << "the run was not released after it ended";
    EXPECT_LT(echo->call_count(), 10);
}

TEST_F(PingBoxTest, LatencyExplanationIsShownAsItIsWritten) {
    const auto box = make_box();
    MessageBox::setNextAnswers({true});
    box->PingIntroBtn->click();
    const QList<MessageBox::Answered> shown = MessageBox::takeHistory();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "关于延迟");
    EXPECT_EQ(shown[0].content,
              "N2N建立的虚拟局域网，客户端之间进行Ping通常分为两种情况：<br><br>直连（P2P）<br>"
              "客户端之间通信不经过服务器，延迟一般较低且稳定<br>"
              "<span style=\"color:#FE933E\">延迟 <b>≈</b> 客户端A <b>⇋</b> 客户端B的延迟</span><br><br>"
              "非直连（中转）<br>客户端之间通信经过服务器中转，延迟可能较高且不稳定<br>"
              "<span style=\"color:#FE933E\">延迟 <b>≈</b> 客户端A到服务器的延迟 <b>+</b> "
              "客户端B到服务器的延迟</span>");
    EXPECT_EQ(shown[0].yesText, "确定");
    EXPECT_FALSE(shown[0].cancelVisible);
}

TEST_F(PingBoxTest, FirewallBadgesFollowTheStateReadBack) {
    const struct {
        const char* name;
        std::vector<bool> states; // at opening, then after the switch-off
        bool query_fails;
        QList<bool> confirmation; // the answers to the question asked before a switch-off
        const char* notice;       // nullptr: none
        bool settings_opened;
    } cases[] = {
        {"still on", {true, true}, false, {true}, "操作失败，请手动尝试关闭/failure", true},
        {"switched off", {true, false}, false, {true}, "关闭成功/success", false},
        {"user keeps it on", {true}, false, {false}, nullptr, false},
        {"was off", {false, false}, false, {}, "关闭成功/success", false},
        {"query fails", {true}, true, {}, "关闭成功/success", false},
    };
    const auto state_of = [](const PingBox& box) {
        const bool on = !box.PingCloseFirewallStatusIcon_True->isHidden();
        EXPECT_EQ(box.PingCloseFirewallStatusIcon_False->isHidden(), on);
        return box.firewallStateText->text() + (on ? "/on badge" : "/off badge");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        firewall = FirewallScript{c.states, 0, 0, 0, c.query_fails};
        const auto box = make_box();
        const bool on_at_open = !c.query_fails && c.states.front();
        EXPECT_EQ(state_of(*box), on_at_open ? "已开启/on badge" : "已关闭/off badge");
        EXPECT_TRUE(bar_texts(box.get()).isEmpty()) << "opening told the user something";

        MessageBox::setNextAnswers(c.confirmation);
        box->PingCloseFirewallBtn->click();
        const QList<MessageBox::Answered> asked = MessageBox::takeHistory();
        ASSERT_EQ(asked.size(), c.confirmation.size()) << "asked only while the firewall is on";
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked[0].title, "关闭" + QString::fromStdString(host::firewall_name()) + "？");
            EXPECT_EQ(asked[0].yesText, "关闭防火墙");
            EXPECT_EQ(asked[0].cancelText, "取消");
        }
        const bool went_ahead = c.confirmation.isEmpty() || c.confirmation[0];
        const bool on_after = !c.query_fails && (went_ahead ? c.states.back() : c.states.front());
        EXPECT_EQ(firewall.disables, went_ahead ? 1 : 0);
        EXPECT_EQ(bar_texts(box.get()), c.notice ? QStringList{c.notice} : QStringList{});
        EXPECT_EQ(firewall.settings_opened, c.settings_opened ? 1 : 0);
        EXPECT_EQ(state_of(*box), on_after ? "已开启/on badge" : "已关闭/off badge");
    }
}

TEST_F(PingBoxTest, OpeningShowsTheHostsFirewallState) {
    PingBox box(QString(), nullptr, echo_of(echo));
    const bool on = host::get_firewall_status();
    EXPECT_EQ(box.PingCloseFirewallStatusIcon_True->isHidden(), !on);
    EXPECT_EQ(box.PingCloseFirewallStatusIcon_False->isHidden(), on);
}

} // namespace
