// The connection session without any window: what its signals report for a start, a stop, a
// refused start and an edge that gives up, against the fake edge in a temporary runtime folder.
#include "config/edge_conf.h"
#include "edge/EdgeRunner.h"
#include "edge/EdgeSession.h"

#include "support/FakeRuntime.h"
#include "support/QtPrinters.h"
#include "support/TunDevice.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

namespace {

const std::string kStartLine = "14/Dec/2026 04:23:43 [edge.c:1112] starting n2n edge 3.1.1";

QStringList texts(const QSignalSpy& spy) {
    QStringList list;
    for (const QList<QVariant>& args : spy)
        list << args.at(0).toString();
    return list;
}

class Session : public testing::Test {
protected:
    bool wait(const QSignalSpy& spy, int count = 1, int ms = 8000) {
        return QTest::qWaitFor([&] { return spy.size() >= count; }, ms);
    }

    FakeRuntime runtime_;
    EdgeSession session_;
    QSignalSpy ready_{&session_, &EdgeSession::ready};
    QSignalSpy refused_{&session_, &EdgeSession::refused};
    QSignalSpy started_{&session_, &EdgeSession::started};
    QSignalSpy stopped_{&session_, &EdgeSession::stopped};
    QSignalSpy exited_{&session_, &EdgeSession::exited};
    QSignalSpy failed_{&session_, &EdgeSession::failed};
};

TEST_F(Session, AStartWritesTheFieldsReportsTheRunAndAStopEndsIt) {
    if (!tun_device_usable())
        GTEST_SKIP() << "starting edge needs /dev/net/tun, which this machine does not offer";
    runtime_.write_conf({"--fake-transcript connect-auto-assigned.txt", "--fake-run-forever"});
    QSignalSpy connected(&session_, &EdgeSession::connected);
    QSignalSpy assigned(&session_, &EdgeSession::address_assigned);
    QSignalSpy lines(&session_, &EdgeSession::log_line);

    session_.start({"127.0.0.1:7654", true, "", "Group01"});
    ASSERT_TRUE(wait(started_));
    ASSERT_TRUE(wait(connected));
    ASSERT_TRUE(wait(assigned));
    EXPECT_EQ(assigned.first().at(0).toString(), "10.149.107.122");
    EXPECT_TRUE(texts(lines).contains("[2026-12-14 04:25:02] [OK] edge <<< ================ >>> supernode"));
    EXPECT_FALSE(session_.ManualStop);
    EXPECT_EQ(connection_fields(readConf()), (ConnectionFields{"127.0.0.1:7654", "Group01", std::nullopt}));
    ASSERT_TRUE(wait(ready_));
    EXPECT_TRUE(refused_.isEmpty());

    session_.stop();
    ASSERT_TRUE(wait(stopped_));
    EXPECT_TRUE(session_.ManualStop);
    EXPECT_FALSE(check_edge_running());
    ASSERT_TRUE(wait(exited_));
    EXPECT_TRUE(failed_.isEmpty()) << "a stop by the user is no failure";
}

// Whatever the adapter check finds, inputs the page should not have let through never reach the
// parameter file, and the button is handed back.
TEST_F(Session, ARefusedStartLeavesTheFileAsItWas) {
    runtime_.write_conf({"-l 127.0.0.1:7654", "-c Group01", "--fake-run-forever"});
    const EdgeConf before = readConf();
    const StartInputs refused[] = {
        {"", true, "", "Group01"},
        {"127.0.0.1:7654", false, "10.0.0", "Group01"},
        {"127.0.0.1:7654", true, "", "组"},
    };
    int round = 0;
    for (const StartInputs& inputs : refused) {
        SCOPED_TRACE(inputs.server + " " + inputs.ip + " " + inputs.group);
        ++round;
        session_.start(inputs);
        ASSERT_TRUE(wait(ready_, round));
        EXPECT_EQ(refused_.size(), round);
        EXPECT_EQ(readConf(), before);
    }
    EXPECT_TRUE(started_.isEmpty());
    EXPECT_FALSE(check_edge_running());
}

TEST_F(Session, AnEdgeThatGivesUpSaysWhyWithItsLastLine) {
    if (!tun_device_usable())
        GTEST_SKIP() << "starting edge needs /dev/net/tun, which this machine does not offer";
    runtime_.write_conf(
        {"--fake-line " + kStartLine,
         "--fake-line 14/Dec/2026 04:23:44 [edge.c:1196] ERROR: failed to bind main UDP port 7777",
         "--fake-sleep 300", "--fake-exit 1"});
    session_.start({"127.0.0.1:7654", true, "", "Group01"});
    ASSERT_TRUE(wait(exited_));
    EXPECT_FALSE(exited_.first().at(0).toBool());
    EXPECT_EQ(exited_.first().at(1).toInt(), 1);
    EXPECT_EQ(texts(failed_), QStringList{"edge 已退出：ERROR: failed to bind main UDP port 7777"});
}

} // namespace
