#include "edge/AdapterAdvice.h"
#include "edge/EdgeRunner.h"
#include "edge/InputRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
const std::string kAdapterHeld = "虚拟网卡正被运行中的 edge 占用，请等它结束后再启动";
const std::string kNoServer = "请填写或选择服务器";
const std::string kBadServer = "服务器格式应为 地址:端口";
const std::string kNoAddress = "请填写虚拟IP地址";
const std::string kBadSubnet = "虚拟局域网IP网段不正确\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16";
const std::string kNoGroup = "请填写小组名称";
const std::string kBadGroup = "小组名称长度6~16位\n仅支持大小写字母和数字";

TEST(ServerEntry, NeedsHostColonAndPort) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"n2n.example.org:7654", true},
        {"127.0.0.1:1", true},
        {"[::1]:7654", true},
        {"s:65535", true},
        {"n2n.example.org", false},
        {"s:", false},
        {":7654", false},
        {"s:0", false},
        {"s:65536", false},
        {"s:123456", false},
        {"s:76x4", false},
        {"s :7654", false},
        {"s:7654 ", false},
        {"s　x:7654", false},
        {"s:-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_server_entry(c.text), c.valid) << c.text;
}

TEST(StartRefusal, FirstFailingCheckSpeaks) {
    const StartInputs good{"n2n.example.org:7654", false, "10.0.0.2", "Group01"};
    const struct {
        const char* what;
        AdapterProbe adapter;
        StartInputs inputs;
        std::optional<std::string> expected;
    } cases[] = {
        {"all good", AdapterProbe::Usable, good, std::nullopt},
        {"busy adapter wins over every other fault",
         AdapterProbe::Missing,
         {"", false, "", ""},
         kAdapterBusy},
        {"busy adapter with good inputs", AdapterProbe::Missing, good, kAdapterBusy},
        {"adapter held by a running edge", AdapterProbe::HeldByEdge, good, kAdapterHeld},
        {"no adapter on the system", AdapterProbe::NotInstalled, good, adapter_not_installed_text()},
        {"no server before a missing address", AdapterProbe::Usable, {"", false, "", ""}, kNoServer},
        {"only spaces", AdapterProbe::Usable, {"   ", true, "", "Group01"}, kBadServer},
        {"bad server before a missing address", AdapterProbe::Usable, {"s", false, "", ""}, kBadServer},
        {"no address before a missing group", AdapterProbe::Usable, {"s:1", false, "", ""}, kNoAddress},
        {"public address", AdapterProbe::Usable, {"s:1", false, "8.8.8.8", "Group01"}, kBadSubnet},
        {"loopback address", AdapterProbe::Usable, {"s:1", false, "127.0.0.1", "Group01"}, kBadSubnet},
        {"not an address", AdapterProbe::Usable, {"s:1", false, "hello", "Group01"}, kBadSubnet},
        {"shared address space passes",
         AdapterProbe::Usable,
         {"s:1", false, "100.64.1.1", "Group01"},
         std::nullopt},
        {"placeholder ignored with auto-assign",
         AdapterProbe::Usable,
         {"s:1", true, "等待自动分配", "Group01"},
         std::nullopt},
        {"empty address ignored with auto-assign",
         AdapterProbe::Usable,
         {"s:1", true, "", "Group01"},
         std::nullopt},
        {"bad subnet before a missing group",
         AdapterProbe::Usable,
         {"s:1", false, "1.2.3.4", ""},
         kBadSubnet},
        {"no group", AdapterProbe::Usable, {"s:1", true, "", ""}, kNoGroup},
        {"five characters", AdapterProbe::Usable, {"s:1", true, "", "abcde"}, kBadGroup},
        {"six characters", AdapterProbe::Usable, {"s:1", true, "", "abcdef"}, std::nullopt},
        {"sixteen characters", AdapterProbe::Usable, {"s:1", true, "", "ABCDEFGHIJ123456"}, std::nullopt},
        {"seventeen characters", AdapterProbe::Usable, {"s:1", true, "", "ABCDEFGHIJ1234567"}, kBadGroup},
        {"underscore", AdapterProbe::Usable, {"s:1", true, "", "my_group"}, kBadGroup},
        {"space", AdapterProbe::Usable, {"s:1", true, "", "my group"}, kBadGroup},
        {"non-ASCII letters", AdapterProbe::Usable, {"s:1", true, "", "gruppeé"}, kBadGroup},
        {"six Chinese characters", AdapterProbe::Usable, {"s:1", true, "", "六个汉字小组"}, kBadGroup},
    };
    for (const auto& c : cases)
        EXPECT_EQ(start_refusal(c.adapter, c.inputs), c.expected) << c.what;
}

} // namespace
