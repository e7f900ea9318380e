#include "edge/InputRules.h"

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

TEST(AlnumEnglish, AcceptsOnlyAsciiLettersAndDigits) {
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"abcXYZ019", true}, {"Z", true},       {"", false},           {"my_group", false},
        {"my group", false}, {"grüppe", false}, {"小组名称ab", false}, {"tab\there", false},
        {"dash-1", false},   {"ＡＢＣ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_alnum_english(c.text), c.expected) << c.text;
}

const std::string kAdapterBusy = "请检查虚拟网卡是否被占用";
const std::string kNoServer = "请填写或选择服务器";
const std::string kNoAddress = "请填写虚拟IP地址";
const std::string kBadSubnet = "虚拟局域网IP网段不正确\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16";
const std::string kNoGroup = "请填写小组名称";
const std::string kBadGroup = "小组名称长度6~16位\n仅支持大小写字母和数字";

TEST(StartRefusal, FirstFailingCheckSpeaks) {
    const StartInputs good{"n2n.example.org:7654", false, "10.0.0.2", "Group01"};
    const struct {
        const char* what;
        bool adapter;
        StartInputs inputs;
        std::optional<std::string> expected;
    } cases[] = {
        {"all good", true, good, std::nullopt},
        {"busy adapter wins over every other fault", false, {"", false, "", ""}, kAdapterBusy},
        {"busy adapter with good inputs", false, good, kAdapterBusy},
        {"no server before a missing address", true, {"", false, "", ""}, kNoServer},
        {"spaces count as a server", true, {"   ", true, "", "Group01"}, std::nullopt},
        {"no address before a missing group", true, {"s:1", false, "", ""}, kNoAddress},
        {"public address", true, {"s:1", false, "8.8.8.8", "Group01"}, kBadSubnet},
        {"loopback address", true, {"s:1", false, "127.0.0.1", "Group01"}, kBadSubnet},
        {"not an address", true, {"s:1", false, "hello", "Group01"}, kBadSubnet},
        {"shared address space passes", true, {"s:1", false, "100.64.1.1", "Group01"}, std::nullopt},
        {"placeholder ignored with auto-assign",
         true,
         {"s:1", true, "等待自动分配", "Group01"},
         std::nullopt},
        {"empty address ignored with auto-assign", true, {"s:1", true, "", "Group01"}, std::nullopt},
        {"bad subnet before a missing group", true, {"s:1", false, "1.2.3.4", ""}, kBadSubnet},
        {"no group", true, {"s:1", true, "", ""}, kNoGroup},
        {"five characters", true, {"s:1", true, "", "abcde"}, kBadGroup},
        {"six characters", true, {"s:1", true, "", "abcdef"}, std::nullopt},
        {"sixteen characters", true, {"s:1", true, "", "ABCDEFGHIJ123456"}, std::nullopt},
        {"seventeen characters", true, {"s:1", true, "", "ABCDEFGHIJ1234567"}, kBadGroup},
        {"underscore", true, {"s:1", true, "", "my_group"}, kBadGroup},
        {"space", true, {"s:1", true, "", "my group"}, kBadGroup},
        {"non-ASCII letters", true, {"s:1", true, "", "gruppeé"}, kBadGroup},
        {"six Chinese characters", true, {"s:1", true, "", "六个汉字小组"}, kBadGroup},
    };
    for (const auto& c : cases)
        EXPECT_EQ(start_refusal(c.adapter, c.inputs), c.expected) << c.what;
}

} // namespace
