// The log form of edge's lines, the address it reports, and the connection events read from the
// recorded transcripts and from small scripted runs.
#include "edge/EdgeOutput.h"
#include "edge/EdgeRunner.h"

#include "support/CapturedLines.h"
#include "support/EdgeFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>

namespace {

struct FormatCase {
    std::string line;
    std::string shown;
    std::string error; // empty: no diagnostic line expected
};

const std::string no_match = "time data '20/Foo/2000 10:11:12' does not match format '%d/%b/%Y %H:%M:%S'";

TEST(FormatLogLine, RewritesStampDropsTagsAndLeavesOtherLinesAlone) {
    const std::vector<FormatCase> cases = {
        {"20/Mar/2000 10:11:12 [edge.c:123] [OK] edge <<< ================ >>> supernode",
         "[2000-03-20 10:11:12] [OK] edge <<< ================ >>> supernode", ""},
        {"20/mar/2000 10:11:12 hello", "[2000-03-20 10:11:12] hello", ""},
        {"31/Apr/2000 10:11:12 [a.c:1] hello", "31/Apr/2000 10:11:12 [a.c:1] hello",
         "day is out of range for month"},
        {"20/Mar/2000 10:11:12", "20/Mar/2000 10:11:12", ""},
        {"hello [a.c:1] world", "hello [a.c:1] world", ""},
        {"14/Dec/2026 04:25:02 [edge_utils.c:3564] adding supernode = 127.0.0.1:7654",
         "[2026-12-14 04:25:02] adding supernode = 127.0.0.1:7654", ""},
        {"01/JAN/1999 00:00:00 \t  [x.c:1]   [y.h:22]\tmsg [z:3] end", "[1999-01-01 00:00:00] msg end", ""},
        {"20/Mar/2000 10:11:12 [file name.c:12]x [no-number:] [:5] [a.c:1x] [a]b:2]",
         "[2000-03-20 10:11:12] x [no-number:] [:5] [a.c:1x] [a]b:2]", ""},
        {"20/Mar/2000 10:11:12 [[a.c:1] z", "[2000-03-20 10:11:12] z", ""},
        {"20/Mar/2000 10:11:12\u3000full-width space", "[2000-03-20 10:11:12] full-width space", ""},
        {"29/Feb/2000 23:59:59 leap", "[2000-02-29 23:59:59] leap", ""},
        {"29/Feb/1900 23:59:59 no leap", "29/Feb/1900 23:59:59 no leap", "day is out of range for month"},
        {"20/Foo/2000 10:11:12 x", "20/Foo/2000 10:11:12 x", no_match},
        {"20/Mar/2000 24:00:00 x", "20/Mar/2000 24:00:00 x",
         "time data '20/Mar/2000 24:00:00' does not match format '%d/%b/%Y %H:%M:%S'"},
        {"00/Mar/2000 10:11:12 x", "00/Mar/2000 10:11:12 x",
         "time data '00/Mar/2000 10:11:12' does not match format '%d/%b/%Y %H:%M:%S'"},
        {"20/Mar/2000 10:11:60 x", "20/Mar/2000 10:11:60 x", "second must be in 0..59"},
        {"20/Mar/0000 10:11:12 x", "20/Mar/0000 10:11:12 x", "year 0 is out of range"},
        {"2/Mar/2000 10:11:12 short day", "2/Mar/2000 10:11:12 short day", ""},
        {" 20/Mar/2000 10:11:12 leading space", " 20/Mar/2000 10:11:12 leading space", ""},
        {"", "", ""},
    };
    for (const FormatCase& c : cases) {
        std::ostringstream diagnostics;
        EXPECT_EQ(format_log_line(c.line, lines_into(diagnostics)), c.shown) << c.line;
        const std::string expected =
            c.error.empty() ? "" : "解析失败: " + c.line + ", 错误: " + c.error + "\n";
        EXPECT_EQ(diagnostics.str(), expected) << c.line;
    }
}

TEST(ExtractDhcpIp, TakesTheShortestValueAtTheFirstPlaceThatMatches) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"device IP:10.1.2.3,Mask:255.0.0.0", "10.1.2.3"},
        {"device IP: 10.1.2.3", ""},
        {"created local tap device IP: 10.149.107.122, Mask: 255.255.255.0, MAC: 92:85:84:AA:C3:98",
         "10.149.107.122"},
        {"device IP: 10.0.0.1 , Mask:", "10.0.0.1 "},
        {"device IP:  , Mask: x", " "},
        {"device IP: a, b, Mask:", "a, b"},
        {"device IP: 1.2.3.4 device IP: 5.6.7.8, Mask:", "1.2.3.4 device IP: 5.6.7.8"},
        {"device IP: 1\n, Mask: device IP: 2, Mask:", "2"},
        {"device IP:\n3, Mask:", "3"},
        {"device IP:\n, Mask:", ""},
        {"device IP:\t,,Mask:", ","},
        {"device IP:\u3000,Mask:", "\u3000"},
        {"", ""},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(extract_dhcp_ip(text), address) << text;
}

// Tags are dropped left to right as a regular expression replacing every "[name:digits]" with its
// white space would; the texts pile up '[' and ':' so that failed tags overlap.
TEST(FormatLogLine, DropsTagsAsTheRegularExpressionDoes) {
    const std::regex tag(R"(\[[^:\]]+:[0-9]+\][ \t]*)");
    const std::vector<std::string> pieces = {"[", "[", "a", ".c", ":", ":", "1", "2", "]", " ", "x"};
    std::mt19937 random(20260315);
    for (int round = 0; round < 20000; ++round) {
        std::string content = "m";
        const int count = std::uniform_int_distribution<int>(0, 16)(random);
        for (int i = 0; i < count; ++i)
            content += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        const std::string line = "20/Mar/2000 10:11:12 " + content;
        ASSERT_EQ(format_log_line(line), "[2000-03-20 10:11:12] " + std::regex_replace(content, tag, ""))
            << '"' << line << '"';
    }
}

// The hand-written matcher against the regular expression itself, on many short texts built from
// the pieces that matter (ASCII only, no carriage return: there std::regex and the specified
// matching agree).
TEST(ExtractDhcpIp, AgreesWithTheRegularExpressionOnRandomTexts) {
    const std::regex pattern(R"(device IP:\s*(.+?),\s*Mask:)");
    const std::vector<std::string> pieces = {
        "device IP:", " ", "\t", "\n", ",", "Mask:", "Mas", "k:", "1", ".", "x"};
    std::mt19937 random(20260314);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        std::smatch match;
        const std::string expected = std::regex_search(text, match, pattern) ? match[1].str() : "";
        ASSERT_EQ(extract_dhcp_ip(text), expected) << '"' << text << '"';
    }
}

// ---- Rules -------------------------------------------------------------------------------------

std::vector<OutputEffects> run_rules(const std::vector<std::string>& lines, std::ostream& diagnostics) {
    EdgeOutputRules rules(lines_into(diagnostics));
    std::vector<OutputEffects> effects;
    for (const std::string& line : lines)
        effects.push_back(rules.on_line(line));
    return effects;
}

std::vector<std::string> decoded_fixture(const std::string& name) {
    std::vector<std::string> lines;
    for (const std::string& bytes : fixture_lines(name))
        lines.push_back(decode_output_line(bytes));
    return lines;
}

bool contains(const std::string& text, std::string_view phrase) {
    return text.find(phrase) != std::string::npos;
}

struct FixtureCase {
    std::string name;
    std::string address; // sent on every line from the tap line on; empty: never
    bool address_failure;
    std::string counted; // the phrase whose every fifth occurrence makes the server unreachable
    int connected_events;
    int unreachable_events;
    int adapter_missing_events = 0;
};

TEST(EdgeOutputRules, RecordedRunsGiveTheirConnectionEvents) {
    const std::vector<FixtureCase> cases = {
        {"connect-static.txt", "10.99.0.1", false, "", 1, 0},
        {"connect-auto-assigned.txt", "10.149.107.122", false, "asking for IP address", 1, 0},
        {"unable-to-set-device-windows-gbk.txt", "", true, "", 1, 0},
        {"unreachable-auto-assign.txt", "", false, "asking for IP address", 0, 2},
        {"unreachable-static.txt", "10.99.0.5", false, "supernode not responding", 0, 1},
        {"no-tap-windows.txt", "", false, "", 0, 0, 1},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = decoded_fixture(c.name);
        std::ostringstream diagnostics;
        const std::vector<OutputEffects> effects = run_rules(lines, diagnostics);

        bool tap_seen = false;
        int counted = 0;
        int connected = 0;
        int unreachable = 0;
        int adapter_missing = 0;
        std::string expected_diagnostics;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            const OutputEffects& e = effects[i];
            expected_diagnostics += e.log_line + "\n";
            EXPECT_EQ(e.log_line, format_log_line(lines[i]));
            EXPECT_TRUE(e.shown);
            EXPECT_EQ(e.connected, contains(lines[i], "[OK] edge <"));
            tap_seen = tap_seen || contains(lines[i], "created local tap device IP");
            EXPECT_EQ(e.assigned_address, tap_seen ? c.address : "");
            EXPECT_EQ(e.address_failure, tap_seen && c.address_failure);
            const bool fifth = !c.counted.empty() && contains(lines[i], c.counted) && ++counted % 5 == 0;
            EXPECT_EQ(e.unreachable, fifth);
            // The unreachable rule empties the run's output: the address is gone with it.
            if (fifth)
                tap_seen = false;
            connected += e.connected;
            unreachable += e.unreachable;
            adapter_missing += e.adapter_missing;
        }
        EXPECT_EQ(connected, c.connected_events);
        EXPECT_EQ(unreachable, c.unreachable_events);
        EXPECT_EQ(adapter_missing, c.adapter_missing_events);
        EXPECT_EQ(diagnostics.str(), expected_diagnostics);
    }
}

struct ScriptCase {
    std::string what;
    std::vector<std::string> lines; // "<reset>" resets between lines
    std::vector<int> unreachable_at;
    std::vector<std::pair<int, std::string>> addresses; // line index and the address it sends
};

TEST(EdgeOutputRules, CountsSpanLinesAndFireOnlyOnExactlyFive) {
    const std::string nr = "supernode not responding";
    const std::string list = "x added to the list of supernodes";
    const std::vector<ScriptCase> cases = {
        {"five whole lines, then five more", {nr, nr, nr, nr, nr, nr, nr, nr, nr, nr}, {4, 9}, {}},
        {"phrase cut across lines",
         {"supernode not res", "ponding", nr, nr, nr, "a supernode", " not responding"},
         {6},
         {}},
        {"two in one line jump from four to six", {nr, nr, nr, nr, nr + nr, nr, nr}, {}, {}},
        {"a hidden line still counts, the next line fires", {nr, nr, nr, nr, nr + list, "plain"}, {5}, {}},
        {"reset starts the count again", {nr, nr, nr, "<reset>", nr, nr, nr, nr}, {}, {}},
        {"either phrase may reach five",
         {nr, "asking for IP address", nr, "asking for IP address", nr, "asking for IP address", nr,
          "asking for IP address", nr},
         {8},
         {}},
        {"the first address of the run stays",
         {"created local tap device IP: 10.0.0.1, Mask: 255.0.0.0", "device IP: 10.0.0.2, Mask: x", "later"},
         {},
         {{0, "10.0.0.1"}, {1, "10.0.0.1"}, {2, "10.0.0.1"}}},
        {"address cut across lines, tap phrase after it",
         {"device I", "P: 10.7.0.1", ", Ma", "sk: 255.0.0.0", "created local tap ", "device IP"},
         {},
         {{5, "10.7.0.1"}}},
        {"after the unreachable rule the address waits for a new tap line",
         {"created local tap device IP: 10.0.0.1, Mask: m", nr, nr, nr, nr, nr, "after",
          "created local tap device IP: 10.0.0.9, Mask: m"},
         {5},
         {{0, "10.0.0.1"},
          {1, "10.0.0.1"},
          {2, "10.0.0.1"},
          {3, "10.0.0.1"},
          {4, "10.0.0.1"},
          {5, "10.0.0.1"},
          {7, "10.0.0.9"}}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream diagnostics;
        EdgeOutputRules rules(lines_into(diagnostics));
        std::vector<int> unreachable;
        std::vector<std::pair<int, std::string>> addresses;
        int index = 0;
        for (const std::string& line : c.lines) {
            if (line == "<reset>") {
                rules.reset();
                continue;
            }
            const OutputEffects e = rules.on_line(line);
            if (e.unreachable)
                unreachable.push_back(index);
            if (!e.assigned_address.empty())
                addresses.emplace_back(index, e.assigned_address);
            ++index;
        }
        EXPECT_EQ(unreachable, c.unreachable_at);
        EXPECT_EQ(addresses, c.addresses);
    }
}

TEST(EdgeOutputRules, SupernodeListLineIsHiddenAndStopsTheRules) {
    std::ostringstream diagnostics;
    EdgeOutputRules rules(lines_into(diagnostics));
    const std::string line =
        "20/Mar/2000 10:11:12 [edge.c:1] [OK] edge < 1.2.3.4 added to the list of supernodes";
    const OutputEffects e = rules.on_line(line);
    EXPECT_FALSE(e.shown);
    EXPECT_FALSE(e.connected);
    EXPECT_EQ(e.log_line, "[2000-03-20 10:11:12] [OK] edge < 1.2.3.4 added to the list of supernodes");
    // The diagnostic copy is written all the same.
    EXPECT_EQ(diagnostics.str(), e.log_line + "\n");
}

TEST(EdgeOutputRules, UnableToSetDeviceReplacesTheAddressOnEveryLaterLine) {
    std::ostringstream diagnostics;
    EdgeOutputRules rules(lines_into(diagnostics));
    const OutputEffects first = rules.on_line("created local tap device IP: 10.0.0.1, Mask: 255.0.0.0");
    EXPECT_EQ(first.assigned_address, "10.0.0.1");
    EXPECT_FALSE(first.address_failure);
    for (const std::string line : {"WARNING: Unable to set device x IP address", "later", "and later"}) {
        const OutputEffects e = rules.on_line(line);
        EXPECT_TRUE(e.address_failure) << line;
        EXPECT_EQ(e.assigned_address, "") << line;
    }
}

// A "device IP:" whose ", Mask:" never comes within the window is given up, instead of sending the
// whole stretch of output to the address field; a real address after it is still found.
TEST(EdgeOutputRules, StaleAddressCandidateIsGivenUp) {
    std::ostringstream diagnostics;
    EdgeOutputRules rules(lines_into(diagnostics));
    rules.on_line("created local tap device IP: pending");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(rules.on_line(std::string(40, 'x')).assigned_address, "");
    EXPECT_EQ(rules.on_line(", Mask: 255.0.0.0").assigned_address, "");
    EXPECT_EQ(rules.on_line("device IP: 10.3.0.1, Mask: 255.0.0.0").assigned_address, "10.3.0.1");

    EdgeOutputRules one_line(lines_into(diagnostics));
    const std::string stale = "created local tap device IP: " + std::string(2000, 'y');
    EXPECT_EQ(one_line.on_line(stale + " device IP: 10.4.0.1, Mask: m").assigned_address, "10.4.0.1");
}

} // namespace
