// The connection states read from edge's recorded lines, and how long each lasts.
#include "edge/ConnectionTrouble.h"
#include "edge/EdgeOutput.h"

#include "support/EdgeFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ConnectionTrouble::Clock;

// The state after each line of a recording, the lines fed as the log page gets them, one second
// apart.
std::vector<EdgeTrouble> states_over(const std::vector<std::string>& lines) {
    ConnectionTrouble trouble;
    std::vector<EdgeTrouble> states;
    Clock::time_point now{};
    for (const std::string& line : lines) {
        now += 1s;
        trouble.expire(now);
        trouble.on_line(format_log_line(line, [](std::string_view) {}), now);
        states.push_back(trouble.state());
    }
    return states;
}

struct Recording {
    std::string name;
    EdgeTrouble final_state;
};

TEST(ConnectionTrouble, EachRecordingEndsInItsState) {
    const std::vector<Recording> cases = {
        {"refused-address-in-use.txt", EdgeTrouble::AddressInUse},
        {"unreachable-static.txt", EdgeTrouble::SupernodeSilent},
        {"connect-static.txt", EdgeTrouble::None},
        {"connect-auto-assigned.txt", EdgeTrouble::None},
        {"unable-to-set-device-windows-gbk.txt", EdgeTrouble::None},
        {"tap-unavailable-linux.txt", EdgeTrouble::AdapterUnavailable},
        {"no-tap-windows.txt", EdgeTrouble::AdapterUnavailable},
    };
    for (const Recording& c : cases) {
        const auto states = states_over(fixture_lines(c.name));
        ASSERT_FALSE(states.empty()) << c.name;
        EXPECT_EQ(states.back(), c.final_state) << c.name;
    }
}

TEST(ConnectionTrouble, RefusalShowsAtItsFirstLineAndStaysThroughTheSilenceBetween) {
    const auto lines = fixture_lines("refused-address-in-use.txt");
    const auto states = states_over(lines);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("already in use") != std::string::npos;
    });
    ASSERT_NE(first, lines.end());
    const std::size_t at = static_cast<std::size_t>(first - lines.begin());
    EXPECT_EQ(states[at - 1], EdgeTrouble::None);
    // edge's "not responding" in between does not replace the refusal, which says more.
    for (std::size_t i = at; i < states.size(); ++i)
        EXPECT_EQ(states[i], EdgeTrouble::AddressInUse) << lines[i];
}

// The seconds of the day in edge's stamp ("15/Dec/2026 00:10:12 …"), for replaying a recording at
// its own pace.
std::int64_t stamp_seconds(const std::string& line) {
    return std::stoll(line.substr(12, 2)) * 3600 + std::stoll(line.substr(15, 2)) * 60 +
           std::stoll(line.substr(18, 2));
}

TEST(ConnectionTrouble, RefusalLastsUntilEdgeRegistersAtItsRecordedPace) {
    ConnectionTrouble trouble;
    std::int64_t shown_from = -1;
    std::int64_t cleared_at = -1;
    for (const std::string& line : fixture_lines("refused-then-registered.txt")) {
        const std::int64_t t = stamp_seconds(line);
        const Clock::time_point now{std::chrono::seconds(t)};
        trouble.expire(now);
        trouble.on_line(format_log_line(line, [](std::string_view) {}), now);
        if (trouble.state() == EdgeTrouble::AddressInUse && shown_from < 0)
            shown_from = t;
        if (shown_from >= 0 && cleared_at < 0 && trouble.state() == EdgeTrouble::None)
            cleared_at = t;
        if (shown_from >= 0 && cleared_at < 0) {
            EXPECT_EQ(trouble.state(), EdgeTrouble::AddressInUse) << line;
        }
    }
    EXPECT_EQ(shown_from, stamp_seconds("15/Dec/2026 00:10:12"));
    EXPECT_EQ(cleared_at, stamp_seconds("15/Dec/2026 00:11:15")) << "cleared by the registration, not before";
    EXPECT_EQ(trouble.state(), EdgeTrouble::None);
}

TEST(ConnectionTrouble, RegistrationClearsAndASilentStateLapses) {
    ConnectionTrouble trouble;
    const Clock::time_point t0{};
    const std::string refused = "[2026-12-14 18:38:53] ERROR: authentication error, MAC or IP address "
                                "already in use or not released yet by supernode";
    EXPECT_TRUE(trouble.on_line(refused, t0));
    EXPECT_FALSE(trouble.on_line(refused, t0 + 3s));
    EXPECT_TRUE(
        trouble.on_line("[2026-12-14 18:40:10] [OK] edge <<< ================ >>> supernode", t0 + 80s));
    EXPECT_EQ(trouble.state(), EdgeTrouble::None);

    const std::string silent =
        "[2026-12-14 04:26:06] WARNING: supernode not responding, now trying [127.0.0.1:7999]";
    EXPECT_TRUE(trouble.on_line(silent, t0));
    EXPECT_FALSE(trouble.expire(t0 + 20s)) << "edge repeats it every 15 s";
    EXPECT_FALSE(trouble.on_line(silent, t0 + 15s));
    EXPECT_FALSE(trouble.expire(t0 + 35s));
    EXPECT_TRUE(trouble.expire(t0 + 41s));
    EXPECT_EQ(trouble.state(), EdgeTrouble::None);

    EXPECT_TRUE(
        trouble.on_line("tuntap open() error: No such device[19]. Is the tun kernel module loaded?", t0));
    EXPECT_FALSE(trouble.expire(t0 + 24h)) << "edge gives up; the state stays until the run is over";
    EXPECT_TRUE(
        trouble.on_line("ERROR: authentication error, username or password not recognized by supernode", t0));
    EXPECT_EQ(trouble.state(), EdgeTrouble::AuthRefused);
}

TEST(ConnectionTrouble, EveryStateHasItsWords) {
    for (const EdgeTrouble state : {EdgeTrouble::AddressInUse, EdgeTrouble::AuthRefused,
                                    EdgeTrouble::SupernodeSilent, EdgeTrouble::AdapterUnavailable}) {
        EXPECT_FALSE(trouble_text(state).empty());
        EXPECT_FALSE(trouble_short_text(state).empty());
    }
    EXPECT_NE(trouble_text(EdgeTrouble::AddressInUse).find("自动分配"), std::string::npos);
    EXPECT_EQ(trouble_text(EdgeTrouble::None), "");
}

TEST(ReportedCipher, NamesTheCipherOfEdgesStartLineOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[2026-12-14 23:23:01] using AES cipher.", "AES"},
        {"[2026-12-14 23:23:16] using ChaCha20 cipher.", "ChaCha20"},
        {"[2026-12-14 04:25:54] using null cipher.", "null"},
        {"[2026-12-14 04:25:54] using compression: none.", ""},
        {"using AES cipher. and more", ""},
        {"[x] using a b cipher.", ""},
        {"using  cipher.", ""},
    };
    for (const auto& [line, cipher] : cases)
        EXPECT_EQ(reported_cipher(line), cipher) << line;
}

} // namespace
