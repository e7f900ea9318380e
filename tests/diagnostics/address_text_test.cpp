// Which texts the peer ping accepts as an address, and how the own address is cut for the user
// to complete.
#include "diagnostics/AddressText.h"

#include <gtest/gtest.h>

namespace {

TEST(IsIpAddr, AcceptsPlainIpv4AndEveryStandardIpv6Form) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"10.0.0.7", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.100.23", true},
        {"10.0.0.07", false},
        {"10.0.0", false},
        {"10.0.0.", false},
        {"192.168.100.", false},
        {"10.0.0.256", false},
        {"10.0.0.1.2", false},
        {"1000.0.0.1", false},
        {"10.0.0.-1", false},
        {"10.0.0.+1", false},
        {"10.0..1", false},
        {" 10.0.0.7", false},
        {"10.0.0.7 ", false},
        {"10.0.0.7\n", false},
        {"", false},
        {"localhost", false},
        {"10.0.0.0/8", false},
        {"::", true},
        {"::1", true},
        {"fe80::1", true},
        {"FE80::ABCD:1", true},
        {"2001:db8:0:0:0:0:0:1", true},
        {"2001:0db8:0000:0000:0000:ff00:0042:8329", true},
        {"1:2:3:4:5:6:7::", true},
        {"::2:3:4:5:6:7:8", true},
        {"::ffff:192.168.1.1", true},
        {"64:ff9b::10.0.0.1", true},
        {"fe80::1%eth0", true},
        {"fe80::1%12", true},
        {"fe80::1%", false},
        {"fe80::1%a%b", false},
        {"1:2:3:4:5:6:7:8::", false},
        {"1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1::2::3", false},
        {":::", false},
        {":1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:", false},
        {"12345::1", false},
        {"g::1", false},
        {"::ffff:192.168.1.01", false},
        {"::ffff:192.168.1", false},
        {"192.168.1.1::", false},
        {"1:2:3:4:5:6:7:1.2.3.4", false},
        {"[::1]", false},
        {" ::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_ip_addr(QString::fromUtf8(c.text)), c.accepted) << '"' << c.text << '"';
}

TEST(TrimIp, DropsOnlyTheDigitsAfterTheLastDot) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"10.0.0.5", "10.0.0."},
        {"192.168.100.23", "192.168.100."},
        {"10.0.0.", "10.0.0."},
        {"fd00::5", "fd00::5"},
        {"::ffff:10.1.2.3", "::ffff:10.1.2."},
        {"12345", "12345"},
        {"", ""},
        {".7", "."},
        {"10.0.0.5a", "10.0.0.5a"},
        {"等待自动分配", "等待自动分配"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim_ip(QString::fromUtf8(c.text)), QString::fromUtf8(c.trimmed)) << '"' << c.text << '"';
}

} // namespace
