// The probe against Debian's coturn, started by the CTest fixture "coturn" on 127.0.0.1 and
// 127.0.0.2. With RFC 5780 (ports 3478/3479) it is a server that can test and must give the answers
// stund gives; without (--no-rfc5780, port 3490) it is what most public servers are, and the probe
// must say so quickly instead of flooding it or naming a type. Product defaults throughout.
#include "diagnostics/stun.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

TEST(StunAgainstCoturn, WithRfc5780ItAnswersAsStundDoes) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        std::atomic<bool> stop{false};
        const stun::IpInfo info = stun::get_ip_info(host, 3478, stop);
        EXPECT_EQ(info.nat_type, "Open Internet");
        EXPECT_EQ(info.external_ip, "127.0.0.1");
        EXPECT_EQ(info.external_port, 54320);
        EXPECT_EQ(info.requests_sent, 2);
    }
}

TEST(StunAgainstCoturn, AnRfc5389OnlyServerCannotTest) {
    std::atomic<bool> stop{false};
    const auto start = Clock::now();
    const stun::IpInfo info = stun::get_ip_info("127.0.0.1", 3490, stop);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(info.nat_type, "服务器不支持NAT类型检测");
    EXPECT_EQ(info.external_ip, "127.0.0.1");
    EXPECT_EQ(info.external_port, 54320);
    // It names its own address as CHANGED-ADDRESS, so no change is even asked for.
    EXPECT_EQ(info.requests_sent, 1);
    // Answered at once: no re-send was waited for.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

} // namespace
