// Join and leave notices from a sequence of member lists: the first complete list is only learnt,
// a departure waits a minute, a lost link or a restart of edge announces nobody.
#include "edge/MemberNotices.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

struct Step {
    std::int64_t t; // seconds since the run began
    std::vector<std::string> names;
    Lines told;
    bool online = true;
    bool incomplete = false;
};

MembersRefresh list_at(const Step& step) {
    MembersRefresh refresh;
    refresh.now = 1797234730 + step.t;
    refresh.supernode = {"192.0.2.1:7654", step.online};
    refresh.incomplete = step.incomplete;
    int i = 10;
    for (const std::string& name : step.names)
        refresh.members.push_back({"02:00:00:00:00:" + std::to_string(i++), name, "", "", "", refresh.now});
    return refresh;
}

void run(const std::string& story, const std::vector<Step>& steps) {
    MemberWatch watch;
    for (const Step& step : steps)
        EXPECT_EQ(watch.on_refresh(list_at(step)), step.told) << story << " at t=" << step.t;
}

TEST(MemberWatch, TellsJoinsAndDeparturesOnce) {
    run("a member joins, then leaves for good", {{0, {"alice", "bob"}, {}},
                                                 {2, {"alice", "bob", "carol"}, {"carol 加入了网络"}},
                                                 {4, {"alice", "bob", "carol"}, {}},
                                                 {10, {"alice", "carol"}, {}},
                                                 {64, {"alice", "carol"}, {}},
                                                 {72, {"alice", "carol"}, {"bob 离开了网络"}},
                                                 {80, {"alice", "carol"}, {}},
                                                 {90, {"alice", "bob", "carol"}, {"bob 加入了网络"}}});
    run("a short absence is no departure and no new join", {{0, {"alice", "bob"}, {}},
                                                            {10, {"alice"}, {}},
                                                            {50, {"alice", "bob"}, {}},
                                                            {200, {"alice", "bob"}, {}}});
    run("an incomplete first list is not the baseline; an incomplete later one ages nobody",
        {{0, {"alice"}, {}, true, true},
         {2, {"alice", "bob"}, {}},
         {100, {"alice"}, {}, true, true},
         {102, {"alice"}, {"bob 离开了网络"}}});
}

TEST(MemberWatch, NoStormAfterALostLinkOrManyAtOnce) {
    run("the supernode out of reach for minutes: the list empties and comes back",
        {{0, {"alice", "bob", "carol"}, {}},
         {5, {}, {}, false},
         {200, {}, {}, false},
         {210, {}, {}},
         {230, {"alice", "bob", "carol"}, {}}});
    run("many names in one list come as one line",
        {{0, {"alice"}, {}},
         {2, {"alice", "b1", "b2", "b3", "b4"}, {"4 名成员加入了网络"}},
         {100, {"alice"}, {"4 名成员离开了网络"}}});

    MemberWatch watch;
    EXPECT_EQ(watch.on_refresh(list_at({0, {"alice"}, {}})), Lines{});
    watch.reset();
    EXPECT_EQ(watch.on_refresh(list_at({500, {"alice", "bob", "carol"}, {}})), Lines{})
        << "after edge restarted, the first list is learnt again";
}

TEST(MemberWatch, NamesComeFromThePeerBoundedAndClean) {
    Member unnamed{"02:00:00:00:00:01", "", "", "", "", 0};
    EXPECT_EQ(member_notice_name(unnamed), "02:00:00:00:00:01");
    Member noisy{"m", "bad\nname\x1b[31m", "", "", "", 0};
    EXPECT_EQ(member_notice_name(noisy), "badname[31m");
    Member long_name{
        "m", std::string(20, 'x') + std::string(30, '\0') + "测试名字很长很长很长很长", "", "", "", 0};
    const std::string shown = member_notice_name(long_name);
    EXPECT_LE(shown.size(), 48u + 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "…");
    EXPECT_EQ(shown.find('\0'), std::string::npos);
}

} // namespace
