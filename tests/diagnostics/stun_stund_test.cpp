// The probe against a real classic STUN server: Debian's stund on 127.0.0.1 and 127.0.0.2, started
// by the CTest fixture "stund". Product defaults throughout: local port 54320, 2 s time-outs.
#include "diagnostics/stun.h"

#include <gtest/gtest.h>

namespace {

TEST(StunAgainstStund, LoopbackIsOpenInternetSeenFromTheProbePort) {
    std::atomic<bool> stop{false};
    const stun::IpInfo info = stun::get_ip_info("127.0.0.1", 3478, stop);
    EXPECT_EQ(info.nat_type, "Open Internet");
    EXPECT_EQ(info.external_ip, "127.0.0.1");
    EXPECT_EQ(info.external_port, 54320);
    EXPECT_EQ(info.requests_sent, 2);
}

TEST(StunAgainstStund, TheServerNamedByHostName) {
    std::atomic<bool> stop{false};
    const stun::IpInfo info = stun::get_ip_info("localhost", 3478, stop);
    EXPECT_EQ(info.nat_type, "Open Internet");
    EXPECT_EQ(info.external_port, 54320);
}

} // namespace
