// The incremental rules against the literal ones (the whole run's output re-read on every line),
// side by side on long random runs: recorded lines, phrases cut at random places so that they span
// lines, look-alikes, and resets between lines. Every effect of every line must agree.
#include "edge/EdgeOutput.h"
#include "edge/EdgeRunner.h"

#include "support/CapturedLines.h"
#include "support/EdgeFixtures.h"
#include "support/ReferenceOutputRules.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

std::vector<std::string> recorded_lines() {
    std::vector<std::string> lines;
    for (const char* name : {"connect-static.txt", "connect-auto-assigned.txt", "unreachable-auto-assign.txt",
                             "unreachable-static.txt", "unable-to-set-device-windows-gbk.txt"}) {
        for (const std::string& bytes : fixture_lines(name))
            lines.push_back(decode_output_line(bytes));
    }
    return lines;
}

struct Generator {
    std::vector<std::string> pieces; // glued together, then cut into lines at random places
    int max_line;                    // longest line cut from the glued text
    int reset_one_in;                // chance of a reset before a line
    std::string opening = {};        // the run's first line, not cut
};

// Realistic: whole recorded lines and the phrases, cut anywhere; every "device IP:" comes with
// its mask within a few bytes, as edge writes it.
Generator realistic(const std::vector<std::string>& recorded) {
    Generator g{recorded, 90, 700};
    for (const char* phrase :
         {"asking for IP address", "supernode not responding",
          "created local tap device IP: 10.1.0.7, Mask: 255.0.0.0", "Unable to set device",
          "[OK] edge <<< == >>> supernode", "1.2.3.4 added to the list of supernodes", "starting n2n edge",
          "No Windows tap devices found, did you run tapinstall.exe?", "20/Mar/2000 10:11:12 [edge.c:12] "})
        g.pieces.insert(g.pieces.end(), 20, phrase);
    return g;
}

// Adversarial: loose pieces of the address shape with white space and line feeds, so the address
// matcher meets every way of failing and backtracking; no window on the address.
Generator adversarial(const std::vector<std::string>& recorded) {
    Generator g{{}, 40, 300};
    for (std::size_t i = 0; i < recorded.size(); i += 7)
        g.pieces.push_back(recorded[i]);
    for (const char* piece : {"device IP:",
                              "device IP:",
                              " ",
                              "  ",
                              "\t",
                              "\u3000",
                              "\n",
                              ",",
                              ", ",
                              "Mask:",
                              "Ma",
                              "sk:",
                              "10.0.0.",
                              "7",
                              "x",
                              "asking for IP address",
                              "supernode not responding",
                              "created local tap device IP",
                              "[OK] edge <",
                              "added to the list of supernodes",
                              "supernode",
                              " not ",
                              "responding",
                              "asking for",
                              " IP address"})
        g.pieces.insert(g.pieces.end(), 6, piece);
    g.pieces.push_back("Unable to set device");
    return g;
}

bool starts_code_point(const std::string& text, std::size_t pos) {
    return pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

std::string compare(const OutputEffects& a, const OutputEffects& b) {
    std::ostringstream out;
    if (a.log_line != b.log_line)
        out << " log_line";
    if (a.shown != b.shown)
        out << " shown";
    if (a.connected != b.connected)
        out << " connected";
    if (a.address_failure != b.address_failure)
        out << " address_failure";
    if (a.adapter_missing != b.adapter_missing)
        out << " adapter_missing";
    if (a.assigned_address != b.assigned_address)
        out << " assigned_address '" << a.assigned_address << "' vs '" << b.assigned_address << "'";
    if (a.unreachable != b.unreachable)
        out << " unreachable";
    return out.str();
}

struct RunStats {
    int unreachable = 0;
    int addresses = 0;
    int failures = 0;
    int hidden = 0;
};

RunStats run_side_by_side(const Generator& g, std::size_t window, unsigned seed, int lines) {
    std::mt19937 random(seed);
    std::ostringstream incremental_diagnostics;
    std::ostringstream reference_diagnostics;
    EdgeOutputRules incremental(lines_into(incremental_diagnostics), window);
    ReferenceOutputRules reference(lines_into(reference_diagnostics));
    RunStats stats;
    std::string glued;
    for (int n = 0; n < lines; ++n) {
        if (n == 0 && !g.opening.empty())
            glued = g.opening;
        while (glued.size() < static_cast<std::size_t>(g.max_line))
            glued += g.pieces[std::uniform_int_distribution<std::size_t>(0, g.pieces.size() - 1)(random)];
        std::size_t cut =
            n == 0 && !g.opening.empty()
                ? g.opening.size()
                : std::uniform_int_distribution<std::size_t>(0, static_cast<std::size_t>(g.max_line))(random);
        while (!starts_code_point(glued, cut))
            ++cut;
        const std::string line = glued.substr(0, cut);
        glued.erase(0, cut);

        if (std::uniform_int_distribution<int>(1, g.reset_one_in)(random) == 1) {
            incremental.reset();
            reference.reset();
        }
        const OutputEffects a = incremental.on_line(line);
        const OutputEffects b = reference.on_line(line);
        const std::string difference = compare(a, b);
        if (!difference.empty()) {
            ADD_FAILURE() << "seed " << seed << ", line " << n << " '" << line << "':" << difference;
            return stats;
        }
        stats.unreachable += a.unreachable;
        stats.addresses += !a.assigned_address.empty();
        stats.failures += a.address_failure;
        stats.hidden += !a.shown;
    }
    EXPECT_EQ(incremental_diagnostics.str(), reference_diagnostics.str()) << "seed " << seed;
    return stats;
}

// A run that never resets: its first line holds each counted phrase six times, so the counts step
// over five at once and the unreachable rule never empties the output, which only grows.
Generator growing() {
    std::string opening;
    for (int i = 0; i < 6; ++i)
        opening += "asking for IP address supernode not responding ";
    Generator g{fixture_lines("connect-static.txt"), 90, 1 << 30, opening};
    g.pieces.insert(g.pieces.end(), 3, "asking for IP address");
    g.pieces.insert(g.pieces.end(), 3, "supernode not responding");
    g.pieces.insert(g.pieces.end(), 3, "1.2.3.4 added to the list of supernodes");
    return g;
}

TEST(EdgeOutputEquivalence, IncrementalRulesMatchTheLiteralRules) {
    const std::vector<std::string> recorded = recorded_lines();
    struct Case {
        const char* what;
        Generator generator;
        std::size_t window;
        int lines;
        bool every_event; // false: a run without resets, where only the address comes
    };
    const std::vector<Case> cases = {
        {"realistic runs, default window", realistic(recorded), EdgeOutputRules::default_address_window,
         20000, true},
        {"adversarial runs, no window", adversarial(recorded), std::string::npos, 20000, true},
        {"one run that only grows", growing(), EdgeOutputRules::default_address_window, 4000, false},
    };
    for (const Case& c : cases) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(c.what);
            const RunStats stats = run_side_by_side(c.generator, c.window, seed, c.lines);
            // The runs must really exercise the rules, not agree on doing nothing.
            EXPECT_GT(stats.addresses, 0);
            EXPECT_GT(stats.hidden, 0);
            EXPECT_EQ(stats.unreachable > 0, c.every_event);
            EXPECT_EQ(stats.failures > 0, c.every_event);
        }
    }
}

} // namespace
