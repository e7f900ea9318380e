// Edge's management replies read datagram by datagram, and the member list made from the recorded
// rows: one member per MAC, addresses from the neighbour table, restarted peers, texts.
#include "edge/EdgeManagement.h"
#include "edge/Members.h"

#include "support/FakeManagementPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <tuple>

namespace {

std::vector<mgmt::Row> rows_of(const std::string& fixture) {
    mgmt::Collector collector({"1"});
    for (const std::string& datagram : management_fixture(fixture))
        collector.add(datagram);
    EXPECT_TRUE(collector.finished()) << fixture;
    EXPECT_EQ(collector.ignored(), 0u) << fixture;
    return collector.replies().at(0).rows;
}

struct MergeCase {
    std::string label;
    std::string fixture;
    NeighbourMap neighbours;
    std::vector<Member> expected;
};

void PrintTo(const MergeCase& c, std::ostream* out) {
    *out << c.label;
}

constexpr std::int64_t kRecorded = 1797234762;

class MemberMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(MemberMerge, GivesOneMemberPerPeerWithItsAddressAndPath) {
    const MergeCase& c = GetParam();
    int lookups = 0;
    const auto members = merge_members(rows_of(c.fixture), [&] {
        ++lookups;
        return c.neighbours;
    });
    EXPECT_EQ(members, c.expected);
    EXPECT_LE(lookups, 1) << "the neighbour table is read once per merge at most";
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, MemberMerge,
    testing::Values(
        MergeCase{"direct peer found in the neighbour table, relayed peer named by edge",
                  "edges-p2p-and-relayed.dgrams",
                  {{"BE:4F:A2:42:E8:F5", "10.66.0.2"}},
                  {{"CA:FC:9F:BF:37:5B", "pc-gamma", "10.66.0.3", "中转", "192.0.2.13:40780", 1797234726},
                   {"BE:4F:A2:42:E8:F5", "", "10.66.0.2", "直连", "192.0.2.12:56594", 1797234722}}},
        MergeCase{"direct peer the neighbour table does not know keeps no address",
                  "edges-p2p-and-relayed.dgrams",
                  {{"E2:9A:92:32:85:C4", "10.66.0.1"}},
                  {{"CA:FC:9F:BF:37:5B", "pc-gamma", "10.66.0.3", "中转", "192.0.2.13:40780", 1797234726},
                   {"BE:4F:A2:42:E8:F5", "", "", "直连", "192.0.2.12:56594", 1797234722}}},
        MergeCase{"rows without address or name, one resolved",
                  "edges-p2p-rows-without-ip.dgrams",
                  {{"E2:9A:92:32:85:C4", "10.66.0.1"}},
                  {{"22:F9:98:8B:99:BC", "", "", "直连", "192.0.2.13:34079", 1797234757},
                   {"CA:FC:9F:BF:37:5B", "", "", "直连", "192.0.2.13:40780", 1797234718},
                   {"E2:9A:92:32:85:C4", "", "10.66.0.1", "直连", "192.0.2.11:53939", 1797234762}}},
        MergeCase{"restarted peer: the name seen last wins",
                  "edges-stale-row-after-peer-restart.dgrams",
                  {},
                  {{"22:F9:98:8B:99:BC", "pc-gamma", "10.66.0.3", "中转", "192.0.2.13:34079", 1797234757},
                   {"BE:4F:A2:42:E8:F5", "", "", "直连", "192.0.2.12:56594", 1797234757}}}));

TEST(MemberMerge, NeighbourTableIsLeftAloneWhenEveryRowHasAnAddress) {
    auto rows = rows_of("edges-p2p-and-relayed.dgrams");
    rows.pop_back();
    int lookups = 0;
    merge_members(rows, [&] {
        ++lookups;
        return NeighbourMap{};
    });
    EXPECT_EQ(lookups, 0);
}

TEST(MemberMerge, OutsideTextIsCheckedBeforeItIsShown) {
    const std::vector<mgmt::Row> rows = {
        // the same MAC twice in other letter case: one member, the later row
        {{"macaddr", "aa:bb:cc:dd:ee:01"}, {"desc", "old"}, {"mode", "p2p"}},
        {{"macaddr", "AA:BB:CC:DD:EE:01"},
         {"desc", std::string("na\x01me\nwith\tcontrols") + std::string(80, 'x')},
         {"ip4addr", "10.66.0.300/24"},
         {"sockaddr", "1.2.3.4:5 <b>"},
         {"mode", "weird"},
         {"last_seen", "-7"}},
        {{"macaddr", "not-a-mac"}, {"desc", "dropped"}},
        {{"desc", "no mac"}},
        {{"macaddr", "AA:BB:CC:DD:EE:02"}, {"desc", "名字"}, {"ip4addr", "10.66.0.4"}, {"last_seen", "9"}},
    };
    const auto members = merge_members(rows, [] {
        return NeighbourMap{{"AA:BB:CC:DD:EE:01", "10.66.0.09"}};
    });
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "namewithcontrols" + std::string(48, 'x'));
    EXPECT_EQ(members[0].virtual_ip, "") << "neither a bad ip4addr nor a bad table entry is taken";
    EXPECT_EQ(members[0].public_address, "");
    EXPECT_EQ(members[0].path, "");
    EXPECT_EQ(members[0].last_seen, 0);
    EXPECT_EQ(members[1].name, "名字");
    EXPECT_EQ(members[1].virtual_ip, "10.66.0.4");
}

// Many peers, stale rows among them, in shuffled order: each peer once, with its newest row, one
// peer per name, and the list in its order whatever the order of the rows.
TEST(MemberMerge, ManyShuffledRowsGiveEachPeerOnceInOrder) {
    constexpr int kPeers = 300;
    const auto name_of = [](int i) { return i % 4 == 0 ? std::string() : "pc-" + std::to_string(i % 97); };
    std::vector<mgmt::Row> rows;
    std::map<std::string, int> newest_of_name;
    for (int i = 0; i < kPeers; ++i) {
        for (int age = 0; age <= i % 3; ++age)
            rows.push_back({{"macaddr", generated_member_mac(i)},
                            {"desc", name_of(i)},
                            {"ip4addr", generated_member_address(i)},
                            {"last_seen", std::to_string(1000 + i - age * 500)}});
        newest_of_name[name_of(i)] = i;
    }
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));

    std::vector<Member> expected;
    for (int i = 0; i < kPeers; ++i)
        if (name_of(i).empty() || newest_of_name[name_of(i)] == i)
            expected.push_back(
                {generated_member_mac(i), name_of(i), generated_member_address(i), "", "", 1000 + i});
    std::sort(expected.begin(), expected.end(), [](const Member& a, const Member& b) {
        return std::tuple(a.name.empty(), a.name, a.virtual_ip, a.mac) <
               std::tuple(b.name.empty(), b.name, b.virtual_ip, b.mac);
    });
    EXPECT_EQ(merge_members(rows, {}), expected);
}

TEST(MemberMerge, LongNamesAreCutOnACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "名";
    const auto members = merge_members({{{"macaddr", "AA:BB:CC:DD:EE:01"}, {"desc", name}}}, {});
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name.size(), 63u);
    EXPECT_EQ(members[0].name, name.substr(0, 63));
}

TEST(SupernodeState, CurrentSupernodeIsOnlineWhileHeardFromWithinAMinute) {
    const auto rows = [] {
        mgmt::Collector collector({"2"});
        for (const std::string& datagram : management_fixture("supernodes.dgrams"))
            collector.add(datagram);
        return collector.replies().at(0).rows;
    }();
    constexpr std::int64_t seen = 1797234706;
    EXPECT_EQ(supernode_state(rows, seen + 20), (SupernodeState{"192.0.2.1:7654", true}));
    EXPECT_EQ(supernode_state(rows, seen + 60), (SupernodeState{"192.0.2.1:7654", true}));
    EXPECT_EQ(supernode_state(rows, seen + 61), (SupernodeState{"192.0.2.1:7654", false}));
    EXPECT_EQ(supernode_state({}, seen), SupernodeState{});

    std::vector<mgmt::Row> two = {{{"sockaddr", "192.0.2.7:7654"}, {"current", "0"}, {"last_seen", "0"}},
                                  rows[0]};
    EXPECT_EQ(supernode_state(two, seen).address, "192.0.2.1:7654") << "the one in use, not the first";
    two[1].set("current", "0");
    EXPECT_EQ(supernode_state(two, seen), (SupernodeState{"192.0.2.7:7654", false}));
}

TEST(LastSeenText, CountsSecondsThenMinutes) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "刚刚"},     {9, "刚刚"},        {10, "10秒前"}, {59, "59秒前"},
        {60, "1分钟前"}, {3599, "59分钟前"}, {-5, "刚刚"},
    };
    for (const auto& [ago, text] : cases)
        EXPECT_EQ(last_seen_text(kRecorded - ago, kRecorded), text) << ago;
    EXPECT_EQ(last_seen_text(0, kRecorded), "—");
}

struct DatagramCase {
    std::string label;
    std::string bytes;
    bool parses;
};

void PrintTo(const DatagramCase& c, std::ostream* out) {
    *out << c.label;
}

class DatagramParse : public testing::TestWithParam<DatagramCase> {};

TEST_P(DatagramParse, AcceptsOnlyFlatObjectsWithTagAndType) {
    EXPECT_EQ(mgmt::parse_datagram(GetParam().bytes).has_value(), GetParam().parses);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DatagramParse,
    testing::Values(DatagramCase{"plain", R"({"_tag":"1","_type":"end","cmd":"edges"})", true},
                    DatagramCase{"line breaks and literals",
                                 "{\"_tag\":\"1\",\n\"_type\":\"row\",\"a\":true,\"b\":null,\"c\":-1.5e3}\n",
                                 true},
                    DatagramCase{"empty object members", R"({"_tag":"","_type":""})", true},
                    DatagramCase{"no tag", R"({"_type":"row"})", false},
                    DatagramCase{"nested object", R"({"_tag":"1","_type":"row","x":{"y":1}})", false},
                    DatagramCase{"array", R"({"_tag":"1","_type":"row","x":[1]})", false},
                    DatagramCase{"trailing text", R"({"_tag":"1","_type":"row"} x)", false},
                    DatagramCase{"unterminated", R"({"_tag":"1","_type":"row)", false},
                    DatagramCase{"raw line break in text", "{\"_tag\":\"1\",\"_type\":\"r\now\"}", false},
                    DatagramCase{"invalid UTF-8", "{\"_tag\":\"1\",\"_type\":\"\xff\"}", false},
                    DatagramCase{"overlong UTF-8", "{\"_tag\":\"1\",\"_type\":\"\xc0\xaf\"}", false},
                    DatagramCase{"UTF-8 surrogate", "{\"_tag\":\"1\",\"_type\":\"\xed\xa0\x80\"}", false},
                    DatagramCase{"cut UTF-8", "{\"_tag\":\"1\",\"_type\":\"\xe6\x88\"}", false},
                    DatagramCase{"UTF-8 outside a text", "{\"_tag\":\"1\",\"_type\":\"r\"}\xc3\xa9", false},
                    DatagramCase{"lone surrogate", R"({"_tag":"1","_type":"\udc00"})", false},
                    DatagramCase{"bad escape", R"({"_tag":"1","_type":"\q"})", false},
                    DatagramCase{"not a number", R"({"_tag":"1","_type":"row","n":12abc})", false},
                    DatagramCase{"plain text", "Help for edge management console:\n", false},
                    DatagramCase{"too long",
                                 R"({"_tag":"1","_type":"row","d":")" + std::string(4096, 'x') + "\"}",
                                 false}));

TEST(DatagramParse, DecodesEscapesAndKeepsNumbersAsWritten) {
    const auto datagram = mgmt::parse_datagram(
        R"({"_tag":"7","_type":"row","desc":"a\"\\\/\u00e9\ud83d\ude00","last_seen":1797234762})");
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->tag, "7");
    EXPECT_EQ(datagram->type, "row");
    EXPECT_EQ(mgmt::text_field(datagram->fields, "desc"), "a\"\\/é😀");
    EXPECT_EQ(mgmt::integer_field(datagram->fields, "last_seen"), 1797234762);
    EXPECT_EQ(mgmt::integer_field(datagram->fields, "desc"), std::nullopt);
    EXPECT_EQ(mgmt::integer_field(datagram->fields, "absent"), std::nullopt);
}

TEST(DatagramParse, ANameGivenTwiceKeepsItsLastValue) {
    const auto datagram =
        mgmt::parse_datagram(R"({"_tag":"1","desc":"first","_type":"row","_tag":"2","desc":"x","n":5})");
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->tag, "2");
    EXPECT_EQ(datagram->type, "row");
    EXPECT_EQ(datagram->fields.size(), 2u);
    EXPECT_EQ(mgmt::text_field(datagram->fields, "desc"), "x");
    EXPECT_EQ(mgmt::integer_field(datagram->fields, "n"), 5);
}

TEST(Collector, KeepsEachTagApartAndStopsAtEndOrError) {
    mgmt::Collector collector({"1", "2"});
    for (const std::string& datagram : management_fixture("supernodes.dgrams"))
        collector.add(datagram);
    EXPECT_FALSE(collector.finished());
    collector.add(R"({"_tag":"1","_type":"error","error":"unknowncmd"})");
    EXPECT_TRUE(collector.finished());
    collector.add(R"({"_tag":"2","_type":"row","late":"1"})");
    collector.add(R"({"_tag":"3","_type":"row"})");
    EXPECT_EQ(collector.ignored(), 2u);
    EXPECT_EQ(collector.replies()[0].error, "unknowncmd");
    EXPECT_TRUE(collector.replies()[0].rows.empty());
    EXPECT_EQ(collector.replies()[1].rows.size(), 1u);
}

TEST(Collector, KeepsAtMostTheRowLimit) {
    mgmt::Collector collector({"1"});
    for (std::size_t i = 0; i < mgmt::kMaxRows + 10; ++i)
        collector.add(R"({"_tag":"1","_type":"row"})");
    EXPECT_EQ(collector.replies()[0].rows.size(), mgmt::kMaxRows);
    EXPECT_EQ(collector.replies()[0].dropped_rows, 10u);
}

} // namespace
