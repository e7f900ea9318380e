#include "util/ip_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AddressCase {
    const char* text;
    bool expected;
};

class PrivateAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(PrivateAddress, FollowsTheSpecialPurposeRegistries) {
    EXPECT_EQ(is_private_ip(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Ipv4, PrivateAddress,
    testing::Values(
        // The three ranges the refusal message names, at their edges.
        AddressCase{"10.0.0.0", true}, AddressCase{"10.255.255.255", true},
        AddressCase{"9.255.255.255", false}, AddressCase{"11.0.0.0", false}, AddressCase{"172.16.0.1", true},
        AddressCase{"172.31.255.255", true}, AddressCase{"172.15.255.255", false},
        AddressCase{"172.32.0.0", false}, AddressCase{"192.168.0.1", true}, AddressCase{"192.169.0.1", false},
        // Other ranges that are not globally reachable.
        AddressCase{"169.254.3.4", true}, AddressCase{"100.64.0.1", true},
        AddressCase{"100.127.255.255", true}, AddressCase{"100.128.0.0", false}, AddressCase{"0.1.2.3", true},
        AddressCase{"192.0.0.8", true}, AddressCase{"192.0.2.10", true}, AddressCase{"198.18.0.1", true},
        AddressCase{"198.19.255.255", true}, AddressCase{"198.20.0.0", false},
        AddressCase{"198.51.100.7", true}, AddressCase{"203.0.113.9", true}, AddressCase{"240.0.0.1", true},
        AddressCase{"255.255.255.255", true},
        // Globally reachable exceptions inside 192.0.0.0/24.
        AddressCase{"192.0.0.9", false}, AddressCase{"192.0.0.10", false},
        // Loopback, unspecified, public and multicast addresses.
        AddressCase{"127.0.0.1", false}, AddressCase{"127.8.8.8", false}, AddressCase{"0.0.0.0", false},
        AddressCase{"8.8.8.8", false}, AddressCase{"1.1.1.1", false}, AddressCase{"224.0.0.1", false}));

INSTANTIATE_TEST_SUITE_P(Ipv6, PrivateAddress,
                         testing::Values(AddressCase{"fd12:3456:789a::1", true}, AddressCase{"fc00::", true},
                                         AddressCase{"fe80::1", true}, AddressCase{"FE80::ABCD", true},
                                         AddressCase{"febf::1", true}, AddressCase{"fec0::1", false},
                                         AddressCase{"2001:db8::1", true}, AddressCase{"2001:2::1", true},
                                         AddressCase{"2001:1::1", false}, AddressCase{"2001:4:112::1", false},
                                         AddressCase{"2001:20::1", false}, AddressCase{"3fff::1", true},
                                         AddressCase{"100::1", true}, AddressCase{"64:ff9b:1::1", true},
                                         AddressCase{"64:ff9b::808:808", false},
                                         AddressCase{"::ffff:10.0.0.1", true}, AddressCase{"::1", false},
                                         AddressCase{"::", false}, AddressCase{"0:0:0:0:0:0:0:1", false},
                                         AddressCase{"2606:4700::1111", false}, AddressCase{"ff02::1", false},
                                         AddressCase{"fd00:1:2:3:4:5:6:7", true},
                                         AddressCase{"fd00:1:2:3:4:5:6::", true}));

INSTANTIATE_TEST_SUITE_P(
    NotAnAddress, PrivateAddress,
    testing::Values(AddressCase{"", false}, AddressCase{"等待自动分配", false}, AddressCase{"10.0.0", false},
                    AddressCase{"10.0.0.1.5", false}, AddressCase{"10.0.0.256", false},
                    AddressCase{"010.0.0.1", false}, AddressCase{" 10.0.0.1", false},
                    AddressCase{"10.0.0.1 ", false}, AddressCase{"10.0.0.1/8", false},
                    AddressCase{"10.0.0.-1", false}, AddressCase{"192.168.1.x", false},
                    AddressCase{"fd00::1::2", false}, AddressCase{"fd00:::1", false},
                    AddressCase{"fd00:1:2:3:4:5:6:7:8", false}, AddressCase{"fd00:1:2:3:4:5:6", false},
                    AddressCase{"fd00::12345", false}, AddressCase{"fe80::1%eth0", false},
                    AddressCase{"fd00::10.0.0", false}, AddressCase{"10.0.0.1::", false}));

// Edge's own output and the member list take only this shape; anything looser could carry text
// into a ping or a column that is no address.
TEST(DottedIpv4, FourDecimalPartsWithoutLeadingZeros) {
    const AddressCase cases[] = {
        {"0.0.0.0", true},     {"10.66.0.3", true}, {"255.255.255.255", true},
        {"256.1.1.1", false},  {"1.2.3", false},    {"1.2.3.4.5", false},
        {"01.2.3.4", false},   {"1.2.3.", false},   {"1..3.4", false},
        {" 1.2.3.4", false},   {"1.2.3.4 ", false}, {"+1.2.3.4", false},
        {"1.2.3.1000", false}, {"a.b.c.d", false},  {"", false},
        {"1.2.3.4.", false},   {".1.2.3", false},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(is_dotted_ipv4(c.text), c.expected) << c.text;
}

} // namespace
