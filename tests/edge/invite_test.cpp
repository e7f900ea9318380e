// Invite links: what is accepted, what is refused and with which message, that a built link reads
// back as the same invite, and that joining writes only the invite's options to edge's file.
#include "config/edge_conf.h"
#include "edge/Invite.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

namespace {

const std::string base = "lanvoy://join?v=1&server=n2n.example.com:7654&group=Friends01";

Invite invite(InviteAddress choice = InviteAddress::Unchanged, std::string address = "",
              std::optional<std::string> key = std::nullopt,
              std::optional<InviteCipher> cipher = std::nullopt) {
    return Invite{"n2n.example.com:7654", "Friends01", choice, std::move(address), std::move(key), cipher};
}

struct Accepted {
    std::string link;
    Invite expected;
};

TEST(ParseInvite, AcceptsEachFieldInItsAllowedForms) {
    const std::vector<Accepted> cases = {
        {base, invite()},
        {"  " + base + "\n", invite()},
        {"LANVOY://join/?group=Friends01&server=n2n.example.com:7654&v=1", invite()},
        {base + "&auto=1", invite(InviteAddress::Auto)},
        {base + "&ip=10.1.2.3", invite(InviteAddress::Static, "10.1.2.3")},
        {base + "&key=s3cr%2Bt%26x", invite(InviteAddress::Unchanged, "", "s3cr+t&x")},
        {base + "&key=k+y&cipher=chacha20",
         invite(InviteAddress::Unchanged, "", "k+y", InviteCipher::ChaCha20)},
        {base + "&auto=1&key=abc&cipher=speck", invite(InviteAddress::Auto, "", "abc", InviteCipher::Speck)},
        {"lanvoy://join?v=1&server=192.0.2.1%3A7654&group=ABCDEF&cipher=twofish&key=x",
         Invite{"192.0.2.1:7654", "ABCDEF", InviteAddress::Unchanged, "", "x", InviteCipher::Twofish}},
    };
    for (const Accepted& c : cases) {
        const InviteParse parsed = parse_invite(c.link);
        ASSERT_TRUE(parsed.invite) << c.link << " → " << parsed.error;
        EXPECT_EQ(*parsed.invite, c.expected) << c.link;
    }
}

struct Refused {
    std::string link;
    std::string message_part;
};

TEST(ParseInvite, RefusesEveryMalformedFieldWithItsMessage) {
    const std::string server_format = "服务器格式不正确";
    const std::string group_rule = "小组名称不正确";
    const std::string malformed = "邀请链接格式不正确";
    const std::vector<Refused> cases = {
        {"", "不是 Lanvoy 邀请链接"},
        {"https://join?v=1", "不是 Lanvoy 邀请链接"},
        {"lanvoy://leave?v=1&server=a:1&group=Friends01", "不是 Lanvoy 邀请链接"},
        {"lanvoy://join", "不是 Lanvoy 邀请链接"},
        {"lanvoy://join?server=a.b:1&group=Friends01", malformed},
        {"lanvoy://join?v=2&server=a.b:1&group=Friends01", "不同版本"},
        {"lanvoy://join?v=1&group=Friends01", "缺少服务器或小组名称"},
        {"lanvoy://join?v=1&server=a.b:1", "缺少服务器或小组名称"},
        {"lanvoy://join?v=1&server=a.b:1&group=Friends01&", malformed},
        {"lanvoy://join?v=1&server&group=Friends01", malformed},
        {base + "&key=%2", malformed},
        {base + "&key=%zz", malformed},
        {"lanvoy://join?v=1&server=n2n.example.com&group=Friends01", server_format},
        {"lanvoy://join?v=1&server=n2n.example.com:0&group=Friends01", server_format},
        {"lanvoy://join?v=1&server=n2n.example.com:65536&group=Friends01", server_format},
        {"lanvoy://join?v=1&server=n2n%20example.com:7654&group=Friends01", server_format},
        {"lanvoy://join?v=1&server=%E4%B8%AD.cn:7654&group=Friends01", server_format},
        {"lanvoy://join?v=1&server=a.b:7654&group=Frien", group_rule},
        {"lanvoy://join?v=1&server=a.b:7654&group=Friends0123456789", group_rule},
        {"lanvoy://join?v=1&server=a.b:7654&group=Friends_01", group_rule},
        {base + "&ip=8.8.8.8", "虚拟IP不在虚拟局域网网段内"},
        {base + "&ip=10.0.0.1.5", "虚拟IP不在虚拟局域网网段内"},
        {base + "&ip=10.0.0.1&auto=1", "不能同时指定"},
        {base + "&auto=yes", malformed},
        {base + "&key=", "密钥不正确"},
        {base + "&key=" + std::string(65, 'k'), "密钥不正确"},
        {base + "&key=a%22b", "密钥不正确"},
        {base + "&cipher=aes", "没有密钥"},
        {base + "&key=k&cipher=null", "加密方式不受支持"},
        {base + "&key=k&cipher=AES", "加密方式不受支持"},
        {base + "&group=Friends02", "内容重复：group"},
        {base + "&a=1", "不认识的内容：a"},
        {base + "&d=eth0", "不认识的内容：d"},
        {base + "&%0A-d=x", "不认识的内容"},
        {base + "&" + std::string(100, 'x') + "=1", "不认识的内容"},
        {base + "&key=" + std::string(max_invite_bytes, 'k'), "过长"},
    };
    for (const Refused& c : cases) {
        const InviteParse parsed = parse_invite(c.link);
        EXPECT_FALSE(parsed.invite) << c.link;
        EXPECT_NE(parsed.error.find(c.message_part), std::string::npos) << c.link << " → " << parsed.error;
    }
}

// What edge would read as a further option, or a line of its own, never gets past the checks.
TEST(ParseInvite, RefusesWhatWouldReachEdgeAsAnotherOption) {
    const std::vector<std::string> attempts = {
        "lanvoy://join?v=1&server=a.b:7654%0A-d%20evil&group=Friends01",
        "lanvoy://join?v=1&server=a.b:7654&group=Friends01%0D%0A-d%20evil",
        "lanvoy://join?v=1&server=a.b:7654&group=Friends01%20-d",
        base + "&key=abc%0A-d%20evil",
        base + "&key=abc%20-d",
        base + "&key=%00abc",
        base + "&ip=10.0.0.1%0A-d%20evil",
        base + "&ip=10.0.0.1/8",
    };
    for (const std::string& link : attempts) {
        const InviteParse parsed = parse_invite(link);
        EXPECT_FALSE(parsed.invite) << link;
        EXPECT_EQ(parsed.error.find('\n'), parsed.error.find("\n10.0.0.0/8")) << parsed.error;
        EXPECT_EQ(parsed.error.find("evil"), std::string::npos) << parsed.error;
    }
}

TEST(BuildInvite, ReadsBackAsTheSameInviteAlsoFromTheChatLine) {
    const std::vector<Invite> invites = {
        invite(),
        invite(InviteAddress::Auto),
        invite(InviteAddress::Static, "192.168.7.2"),
        invite(InviteAddress::Auto, "", "a&b?c%d+e#f/g:h~i", InviteCipher::Speck),
        invite(InviteAddress::Unchanged, "", std::string(max_invite_key_bytes, '!')),
    };
    for (const Invite& one : invites) {
        ASSERT_EQ(invite_error(one), "");
        const std::string chat = invite_chat_text(one);
        EXPECT_EQ(chat.rfind("加入我的 Lanvoy 虚拟局域网：", 0), 0u);
        const InviteParse parsed = parse_invite(find_invite_link(chat));
        ASSERT_TRUE(parsed.invite) << chat << " → " << parsed.error;
        EXPECT_EQ(*parsed.invite, one);
        EXPECT_EQ(parse_invite(build_invite_link(one)).invite, one);
        EXPECT_EQ(chat.find("含密钥") != std::string::npos, one.key.has_value());
    }
}

EdgeConf conf_of(std::vector<EdgeConf::Entry> entries) {
    EdgeConf conf;
    for (auto& [option, value] : entries)
        conf.set(option, std::move(value));
    return conf;
}

TEST(BuildInvite, FromTheFileSharesAutoAssignButNeverTheOwnAddressAndTheKeyOnlyWhenAsked) {
    const EdgeConf automatic =
        conf_of({{"-l", "n2n.example.com:7654"}, {"-c", "Friends01"}, {"-k", "pw"}, {"-A4", ""}});
    EXPECT_EQ(invite_from_conf(automatic, false).invite, invite(InviteAddress::Auto));
    EXPECT_EQ(invite_from_conf(automatic, true).invite,
              invite(InviteAddress::Auto, "", "pw", InviteCipher::ChaCha20));

    const EdgeConf fixed = conf_of({{"-l", "n2n.example.com:7654"}, {"-c", "Friends01"}, {"-a", "10.0.0.9"}});
    EXPECT_EQ(invite_from_conf(fixed, true).invite, invite());

    EXPECT_EQ(invite_from_conf(conf_of({{"-c", "Friends01"}}), false).error, "请先填写服务器和小组名称");
    const InviteParse bad_group = invite_from_conf(conf_of({{"-l", "a.b:1"}, {"-c", "my group"}}), false);
    EXPECT_EQ(bad_group.error.rfind("本机设置的小组名称不正确", 0), 0u) << bad_group.error;
}

TEST(InviteChanges, ShowWhatChangesAndNeverTheKey) {
    const EdgeConf current = conf_of({{"-l", "old.example.com:1"}, {"-c", "Friends01"}, {"-a", "10.0.0.9"}});
    const auto lines =
        invite_change_lines(current, invite(InviteAddress::Auto, "", "TopSecret9", InviteCipher::Aes));
    const std::vector<std::string> expected = {
        "服务器：old.example.com:1 → n2n.example.com:7654",
        "小组名称：Friends01（不变）",
        "虚拟局域网IP：10.0.0.9 → 自动分配",
        "密钥：已包含密钥，加密方式 AES",
    };
    EXPECT_EQ(lines, expected);
    const auto keeps = invite_change_lines(conf_of({{"-k", "mine"}}), invite());
    EXPECT_EQ(keeps.back(), "密钥：保留本机已设置的密钥");
    EXPECT_EQ(keeps.at(2), "虚拟局域网IP：自动分配（不变）");
}

TEST(InviteChanges, JoiningWritesOnlyTheInvitesOptions) {
    ScratchDir dir;
    const std::string path = dir.file("edge.conf");
    write_bytes(path, "-I MACHINE\r\n-c Old000\r\n-a 10.0.0.9\r\n-A\r\n-A2\r\n-E\r\n-p 5000\r\n");

    setConfAll(invite_conf_changes(invite(InviteAddress::Auto, "", "pw", InviteCipher::Speck)), path);
    const std::vector<EdgeConf::Entry> after = readConf(path).entries();
    const std::vector<EdgeConf::Entry> expected = {
        {"-I", "MACHINE"}, {"-c", "Friends01"}, {"-E", ""}, {"-p", "5000"}, {"-l", "n2n.example.com:7654"},
        {"-k", "pw"},      {"-A5", ""}};
    EXPECT_EQ(after, expected);

    // Without a key the file's own key and cipher stay, and so does a static address.
    setConfAll(invite_conf_changes(invite()), path);
    EXPECT_EQ(readConf(path).value("-k"), "pw");
    EXPECT_TRUE(readConf(path).contains("-A5"));
}

} // namespace
