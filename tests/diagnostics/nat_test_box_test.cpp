// The NAT test tab with a scripted probe: how the server text is read, what each outcome shows,
// the time limit, and results that come too late.
#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/TextEdits.h"

#include "diagnostics/NATTestBox.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct ProbeScript {
    std::function<stun::IpInfo(const std::string& host, std::uint16_t port)> answer = [](const std::string&,
                                                                                         std::uint16_t) {
        return stun::IpInfo{"Full Cone", "203.0.113.5", 40000};
    };
    std::chrono::milliseconds delay{0};
    // A held probe waits until released, noting whether it was told to stop meanwhile.
    std::atomic<bool> hold{false};
    std::atomic<bool> saw_stop{false};

    std::mutex mutex;
    std::vector<std::pair<std::string, int>> calls;

    std::vector<std::pair<std::string, int>> calls_made() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

StunProbe probe_of(const std::shared_ptr<ProbeScript>& script) {
    return [script](const std::string& host, std::uint16_t port, const std::atomic<bool>& stop) {
        {
            std::lock_guard lock(script->mutex);
            script->calls.emplace_back(host, port);
        }
        std::this_thread::sleep_for(script->delay);
        while (script->hold) {
            if (stop)
                script->saw_stop = true;
            std::this_thread::sleep_for(5ms);
        }
        return script->answer(host, port);
    };
}

class NATTestBoxTest : public testing::Test {
protected:
    std::shared_ptr<ProbeScript> probe = std::make_shared<ProbeScript>();
    std::unique_ptr<NATTestBox> box = std::make_unique<NATTestBox>(nullptr, probe_of(probe));

    void run_test(const QString& server) {
        box->StunServerEdit->setCurrentText(server);
        box->StunTestBtn->click();
    }
    bool test_over() {
        return QTest::qWaitFor([&] { return box->StunTestBtn->isEnabled(); }, 5000);
    }
    QString result() const { return box->StunTestResult->toPlainText(); }

    void TearDown() override {
        probe->hold = false;
        QPointer<StunWorker> last = box->worker;
        box.reset();
        // Every worker has ended and been released before the script goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !last; }, 5000));
    }
};

TEST_F(NATTestBoxTest, OpensWithTheServerChoices) {
    ASSERT_EQ(box->StunServerEdit->count(), 6);
    EXPECT_EQ(box->StunServerEdit->currentIndex(), 0);
    for (int i = 0; i < box->StunServerEdit->count(); ++i) {
        const QString entry = box->StunServerEdit->itemText(i);
        EXPECT_TRUE(entry.endsWith(":3478") || entry.endsWith(":19302")) << entry.toStdString();
    }
    EXPECT_TRUE(result().isEmpty());
    EXPECT_EQ(box->StunTestResult->height(), 100);
    EXPECT_TRUE(box->StunTestResult->isReadOnly());
}

TEST_F(NATTestBoxTest, TextWithoutColonDoesNothing) {
    run_test("stun.example.com");
    QTest::qWait(50);
    EXPECT_TRUE(result().isEmpty());
    EXPECT_TRUE(box->StunTestBtn->isEnabled());
    EXPECT_FALSE(box->worker);
    EXPECT_FALSE(box->timeout_timer->isActive());
    EXPECT_TRUE(probe->calls_made().empty());
}

TEST_F(NATTestBoxTest, ServerTextGivesHostAndPort) {
    const struct {
        const char* server;
        std::vector<std::pair<std::string, int>> calls;
        const char* result;
    } cases[] = {
        {"x:3478:y",
         {{"x", 3478}},
         "NAT类型：Full Cone\n外网IP：203.0.113.5\n外网端口：40000\nP2P：可直连或有概率直连"},
        {":3478",
         {{"", 3478}},
         "NAT类型：Full Cone\n外网IP：203.0.113.5\n外网端口：40000\nP2P：可直连或有概率直连"},
        {" x : 19302 ",
         {{" x ", 19302}},
         "NAT类型：Full Cone\n外网IP：203.0.113.5\n外网端口：40000\nP2P：可直连或有概率直连"},
        {"x:abc", {}, "发生错误"},
        {"x:", {}, "发生错误"},
        {"x:34 78", {}, "发生错误"},
        {"x:70000", {}, "发生错误"},
        {"x:-1", {}, "发生错误"},
    };
    for (const auto& c : cases) {
        probe->calls.clear();
        testing::internal::CaptureStdout();
        run_test(c.server);
        const bool over = test_over();
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(over) << c.server;
        EXPECT_EQ(result(), QString::fromUtf8(c.result)) << c.server;
        EXPECT_EQ(probe->calls_made(), c.calls) << c.server;
        const bool failed = c.calls.empty();
        EXPECT_EQ(output.rfind("错误: ", 0) == 0, failed) << c.server << ": " << output;
        EXPECT_FALSE(box->worker) << c.server;
    }
}

TEST_F(NATTestBoxTest, EachOutcomeHasItsText) {
    const struct {
        const char* name;
        std::function<stun::IpInfo()> outcome;
        const char* result;
        const char* output;
    } cases[] = {
        {"open",
         [] {
             return stun::IpInfo{"Open Internet", "127.0.0.1", 54320};
         },
         "NAT类型：Open Internet\n外网IP：127.0.0.1\n外网端口：54320\nP2P：可直连或有概率直连", ""},
        {"blocked",
         [] {
             return stun::IpInfo{"Blocked", std::nullopt, std::nullopt};
         },
         "NAT类型：Blocked\n外网IP：无\n外网端口：无\nP2P：UDP受限，只能经服务器中转", ""},
        {"address without port",
         [] {
             return stun::IpInfo{"Symmetric NAT", "198.51.100.7", std::nullopt};
         },
         "NAT类型：Symmetric NAT\n外网IP：198.51.100.7\n外网端口：无\nP2P：对方也是Symmetric "
         "NAT时只能经服务器中转",
         ""},
        {"server that cannot test",
         [] {
             return stun::IpInfo{"服务器不支持NAT类型检测", "198.51.100.7", 1000};
         },
         "NAT类型：服务器不支持NAT类型检测\n外网IP：198.51.100."
         "7\n外网端口：1000\n提示：请选择其他NAT测试服务器",
         ""},
        {"error on the changed address",
         [] {
             return stun::IpInfo{"Meet an error, when do Test1 on Changed IP and Port", std::nullopt,
                                 std::nullopt};
         },
         "NAT类型：Meet an error, when do Test1 on Changed IP and Port\n外网IP：无\n外网端口：无", ""},
        {"time-out", []() -> stun::IpInfo { throw stun::TimeoutError("timed out"); }, "STUN 请求超时", ""},
        {"no server resolves", []() -> stun::IpInfo { throw stun::UnresolvedServer("stun.example.invalid"); },
         "无法解析服务器地址", "无法解析服务器地址：stun.example.invalid\n"},
        {"protocol fault", []() -> stun::IpInfo { throw stun::ProbeError("unknown message type 0x0999"); },
         "发生错误", "错误: unknown message type 0x0999\n"},
        {"socket fault", []() -> stun::IpInfo { throw host::NetError("bind: Address in use"); }, "发生错误",
         "错误: bind: Address in use\n"},
    };
    for (const auto& c : cases) {
        probe->answer = [&](const std::string&, std::uint16_t) { return c.outcome(); };
        testing::internal::CaptureStdout();
        run_test("stun.example.com:3478");
        const bool over = test_over();
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(over) << c.name;
        EXPECT_EQ(result(), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(output, c.output) << c.name;
        EXPECT_FALSE(box->timeout_timer->isActive()) << c.name;
    }
}

TEST(NATResultText, TheP2PVerdictOfEachType) {
    const struct {
        const char* type;
        const char* last_line;
    } cases[] = {
        {"Open Internet", "P2P：可直连或有概率直连"},
        {"Full Cone", "P2P：可直连或有概率直连"},
        {"Restric NAT", "P2P：可直连或有概率直连"},
        {"Restric Port NAT", "P2P：可直连或有概率直连"},
        {"Symmetric NAT", "P2P：对方也是Symmetric NAT时只能经服务器中转"},
        {"Symmetric UDP Firewall", "P2P：UDP受限，只能经服务器中转"},
        {"Blocked", "P2P：UDP受限，只能经服务器中转"},
        {"服务器不支持NAT类型检测", "提示：请选择其他NAT测试服务器"},
        {"Meet an error, when do Test1 on Changed IP and Port", "外网端口：2"},
    };
    for (const auto& c : cases) {
        const QStringList lines = nat_result_text({c.type, "192.0.2.1", 2}).split(u'\n');
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.last_line)) << c.type;
    }
}

TEST_F(NATTestBoxTest, RunningTestShowsItsServerAndHoldsTheButton) {
    probe->hold = true;
    run_test("x:3478:y");
    EXPECT_EQ(result(), "开始测试...x:3478:y");
    EXPECT_FALSE(box->StunTestBtn->isEnabled());
    ASSERT_TRUE(box->worker);
    EXPECT_EQ(box->worker->timeout, 20);
    EXPECT_EQ(box->worker->server, "x:3478:y");
    EXPECT_TRUE(box->timeout_timer->isActive());
    EXPECT_EQ(box->timeout_timer->interval(), 20000);
    EXPECT_TRUE(box->timeout_timer->isSingleShot());

    probe->hold = false;
    ASSERT_TRUE(test_over());
    EXPECT_EQ(result(), "NAT类型：Full Cone\n外网IP：203.0.113.5\n外网端口：40000\nP2P：可直连或有概率直连");
}

TEST_F(NATTestBoxTest, TimeLimitAbandonsTheTestAndItsLateResult) {
    box->set_time_limit_ms(200);
    probe->hold = true;
    run_test("x:3478");
    QPointer<StunWorker> abandoned = box->worker;
    ASSERT_TRUE(abandoned);

    ASSERT_TRUE(test_over());
    EXPECT_EQ(result(), "测试超时，请重试");
    EXPECT_FALSE(box->worker);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe->saw_stop.load(); }, 3000))
        << "the probe was not told to stop";
    EXPECT_TRUE(abandoned) << "released while its thread still ran";

    probe->hold = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !abandoned; }, 3000)) << "not released after its thread ended";
    QTest::qWait(50);
    EXPECT_EQ(result(), "测试超时，请重试") << "a late result replaced the time-out";
}

TEST_F(NATTestBoxTest, ResultBeforeTheLimitStopsTheTimer) {
    box->set_time_limit_ms(400);
    probe->delay = 100ms;
    run_test("x:3478");
    ASSERT_TRUE(test_over());
    EXPECT_FALSE(box->timeout_timer->isActive());
    QTest::qWait(500);
    EXPECT_EQ(result(), "NAT类型：Full Cone\n外网IP：203.0.113.5\n外网端口：40000\nP2P：可直连或有概率直连");
}

TEST_F(NATTestBoxTest, ClosingDuringATestStopsTheWorker) {
    probe->hold = true;
    run_test("x:3478");
    QPointer<StunWorker> running = box->worker;
    box.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe->saw_stop.load(); }, 3000));
    probe->hold = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running; }, 3000));
    box = std::make_unique<NATTestBox>(nullptr, probe_of(probe));
}

} // namespace
