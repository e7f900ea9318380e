// The management client against a stand-in port on loopback replaying recorded replies datagram
// by datagram: complete replies, lost datagrams, foreign tags, error replies and silence.
#include "edge/EdgeManagement.h"
#include "edge/Members.h"

#include "support/FakeManagementPort.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>

namespace {

constexpr std::int64_t kNow = 1797234730;

ManagementScript replay(const std::string& fixture) {
    return {management_fixture(fixture)};
}

struct ClientCase {
    std::string label;
    std::map<std::string, ManagementScript> scripts;
    // what came back for edges and supernodes: rows, ended, error
    std::size_t edge_rows;
    bool edges_ended;
    std::string edges_error;
    std::size_t supernode_rows;
    bool failed; // nothing came back at all
};

void PrintTo(const ClientCase& c, std::ostream* out) {
    *out << c.label;
}

class ManagementClient : public testing::TestWithParam<ClientCase> {};

TEST_P(ManagementClient, CollectsEachReplyOfItsOwnTag) {
    const ClientCase& c = GetParam();
    FakeManagementPort port(c.scripts);
    const mgmt::QueryResult result = mgmt::query(port.port(), {"edges", "supernodes"});
    ASSERT_EQ(result.replies.size(), 2u);
    EXPECT_EQ(result.replies[0].rows.size(), c.edge_rows);
    EXPECT_EQ(result.replies[0].ended, c.edges_ended);
    EXPECT_EQ(result.replies[0].error, c.edges_error);
    EXPECT_EQ(result.replies[1].rows.size(), c.supernode_rows);
    EXPECT_EQ(!result.failure.empty(), c.failed) << result.failure;

    // Two reads, nothing that needs the management password.
    const auto requests = port.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::regex read(R"(r [0-9]+ (edges|supernodes))");
    for (const std::string& request : requests)
        EXPECT_TRUE(std::regex_match(request, read)) << request;
    EXPECT_NE(requests[0].substr(2, requests[0].find(' ', 2) - 2),
              requests[1].substr(2, requests[1].find(' ', 2) - 2))
        << "each request has a tag of its own";
}

const std::string kForeignRow =
    R"({"_tag":"999999999","_type":"row","mode":"p2p","macaddr":"AA:AA:AA:AA:AA:AA","desc":"intruder"})";

INSTANTIATE_TEST_SUITE_P(
    Replies, ManagementClient,
    testing::Values(
        ClientCase{
            "complete replies",
            {{"edges", replay("edges-p2p-and-relayed.dgrams")}, {"supernodes", replay("supernodes.dgrams")}},
            2,
            true,
            "",
            1,
            false},
        ClientCase{"a lost row",
                   {{"edges", {management_fixture("edges-p2p-rows-without-ip.dgrams"), {2}}},
                    {"supernodes", replay("supernodes.dgrams")}},
                   2,
                   true,
                   "",
                   1,
                   false},
        ClientCase{"a lost end keeps the rows that came",
                   {{"edges", {management_fixture("edges-p2p-and-relayed.dgrams"), {3}}},
                    {"supernodes", replay("supernodes.dgrams")}},
                   2,
                   false,
                   "",
                   1,
                   false},
        ClientCase{
            "foreign tags and noise are ignored",
            {{"edges",
              {management_fixture("edges-p2p-and-relayed.dgrams"), {}, {kForeignRow, "garbage", "{}"}}},
             {"supernodes", {management_fixture("supernodes.dgrams"), {}, {kForeignRow}}}},
            2,
            true,
            "",
            1,
            false},
        ClientCase{"an over-long datagram is dropped",
                   {{"edges", {[] {
                         auto datagrams = management_fixture("edges-p2p-and-relayed.dgrams");
                         datagrams[1].insert(datagrams[1].size() - 2,
                                             ",\"pad\":\"" + std::string(5000, 'x') + "\"");
                         return datagrams;
                     }()}},
                    {"supernodes", replay("supernodes.dgrams")}},
                   1,
                   true,
                   "",
                   1,
                   false},
        ClientCase{
            "an error reply",
            {{"edges", replay("error-unknowncmd.dgrams")}, {"supernodes", replay("supernodes.dgrams")}},
            0,
            false,
            "unknowncmd",
            1,
            false},
        ClientCase{"answers from another port on loopback are never read",
                   {{"edges", {management_fixture("edges-p2p-and-relayed.dgrams"), {}, {}, false, true}},
                    {"supernodes", {management_fixture("supernodes.dgrams"), {}, {}, false, true}}},
                   0,
                   false,
                   "",
                   0,
                   true},
        ClientCase{"silence",
                   {{"edges", {{}, {}, {}, true}}, {"supernodes", {{}, {}, {}, true}}},
                   0,
                   false,
                   "",
                   0,
                   true}));

TEST(RefreshMembers, MergesBothRepliesWithTheNeighbourTable) {
    FakeManagementPort port(
        {{"edges", replay("edges-p2p-and-relayed.dgrams")}, {"supernodes", replay("supernodes.dgrams")}});
    const MembersRefresh refresh = refresh_members(
        port.port(),
        [] {
            return NeighbourMap{{"BE:4F:A2:42:E8:F5", "10.66.0.2"}};
        },
        kNow);
    EXPECT_EQ(refresh.failure, "");
    EXPECT_EQ(refresh.supernode, (SupernodeState{"192.0.2.1:7654", true}));
    ASSERT_EQ(refresh.members.size(), 2u);
    EXPECT_EQ(refresh.members[0].name, "pc-gamma");
    EXPECT_EQ(refresh.members[1].virtual_ip, "10.66.0.2");
}

// Edge sends a reply as one burst of datagrams, one per row; whatever the system drops for want of
// room must never pass for the whole list. Rows padded near the datagram limit overflow any receive
// buffer an ordinary user can have.
TEST(RefreshMembers, AThousandRowsArriveWholeOrTheListSaysItIsIncomplete) {
    for (const std::size_t pad_to : {std::size_t{0}, mgmt::kMaxDatagram - 100}) {
        SCOPED_TRACE(pad_to);
        FakeManagementPort port(
            {{"edges", {generated_edges_reply(1000, pad_to)}}, {"supernodes", replay("supernodes.dgrams")}});
        const MembersRefresh refresh = refresh_members(port.port(), std::function<NeighbourMap()>(), kNow);
        EXPECT_EQ(refresh.failure, "");
        EXPECT_EQ(refresh.members.size() == 1000, !refresh.incomplete) << refresh.members.size();
    }
}

TEST(RefreshMembers, SaysWhatTheListLacks) {
    auto end_lost = management_fixture("edges-p2p-and-relayed.dgrams");
    const std::vector<std::pair<ManagementScript, std::pair<bool, std::size_t>>> cases = {
        {replay("edges-p2p-and-relayed.dgrams"), {false, 0}},
        {{end_lost, {end_lost.size() - 1}}, {true, 0}},
        {{generated_edges_reply(static_cast<int>(mgmt::kMaxRows) + 7)}, {false, 7}},
    };
    for (const auto& [edges, lacks] : cases) {
        FakeManagementPort port({{"edges", edges}, {"supernodes", replay("supernodes.dgrams")}});
        const MembersRefresh refresh = refresh_members(port.port(), std::function<NeighbourMap()>(), kNow);
        EXPECT_EQ(refresh.incomplete, lacks.first);
        EXPECT_EQ(refresh.members_left_out, lacks.second);
    }
}

TEST(RefreshMembers, SaysWhyTheListCouldNotBeRead) {
    const std::vector<std::pair<std::map<std::string, ManagementScript>, std::string>> cases = {
        {{{"edges", replay("error-unknowncmd.dgrams")}, {"supernodes", replay("supernodes.dgrams")}},
         "edge 拒绝了请求（unknowncmd）"},
        {{{"edges", {{}, {}, {}, true}}, {"supernodes", replay("supernodes.dgrams")}}, "edge 未回复成员列表"},
    };
    for (const auto& [scripts, failure] : cases) {
        FakeManagementPort port(scripts);
        EXPECT_EQ(refresh_members(port.port(), std::function<NeighbourMap()>(), kNow).failure, failure);
    }
    FakeManagementPort silent({{"edges", {{}, {}, {}, true}}, {"supernodes", {{}, {}, {}, true}}});
    EXPECT_EQ(refresh_members(silent.port(), std::function<NeighbourMap()>(), kNow).failure,
              "127.0.0.1:" + std::to_string(silent.port()) + " 无应答");
}

} // namespace
