// What edge's console output means: the log page's form of each line, and the connection events
// the connection controller turns into signals.
#pragma once

#include "util/DiagnosticLine.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// "20/Mar/2000 10:11:12 [edge.c:123] text" becomes "[2000-03-20 10:11:12] text". A line without a
// time stamp comes back unchanged; one whose time stamp is no real date also comes back unchanged
// after the diagnostic line "解析失败: {line}, 错误: {error}".
std::string format_log_line(const std::string& line,
                            const DiagnosticSink& diagnostics = write_diagnostic_line);

// The address edge reports as "device IP: <address>, Mask:" (first such place in text), or "".
std::string extract_dhcp_ip(std::string_view text);

// What one line of edge output brings about, in the order the controller must emit it:
// connected, then address failure or assigned address, then unreachable, then the log line.
struct OutputEffects {
    std::string log_line;         // the reformatted line
    bool shown = false;           // false for the supernode-list line kept off the log page
    bool connected = false;       // "连接成功" and the badge shown
    bool address_failure = false; // "无法分配虚拟网卡IP"
    std::string assigned_address; // non-empty: the address for the virtual-IP field
    bool unreachable = false;     // "无法连接到服务器" and the badge hidden
    bool adapter_missing = false; // Windows edge found no TAP adapter to open and gives up
};

// Follows the output of one run. Rules look at the whole run's output as one text (lines joined
// without a separator, so a phrase may span two lines), but only what they still need of it is
// kept: a count per counted phrase resuming after its last match, whether each looked-for phrase
// has been seen, the first address found, and a tail short enough to finish a phrase cut at a line
// end. Cost and memory per line therefore do not grow with the run.
//
// One object is shared by the reader thread (on_line) and the start and stop workers (reset);
// one lock guards it, so a reset never falls between a line's append and its rules.
class EdgeOutputRules {
public:
    // An address candidate is given up when its ", Mask:" has not come within this many bytes of
    // its "device IP:" (edge writes both on one short line); this bounds what is kept while waiting.
    static constexpr std::size_t default_address_window = 1024;

    explicit EdgeOutputRules(DiagnosticSink diagnostics = write_diagnostic_line,
                             std::size_t address_window = default_address_window);

    // Appends the line to the run's output, writes the reformatted line to the diagnostics and
    // applies the rules.
    OutputEffects on_line(const std::string& line);

    // Forgets the run's output.
    void reset();

private:
    // Non-overlapping occurrences of a phrase in a text that arrives in pieces.
    class PhraseCounter {
    public:
        explicit PhraseCounter(std::string_view phrase) : phrase_(phrase) {}
        void feed(std::string_view piece);
        std::int64_t count() const { return count_; }
        void reset();

    private:
        std::string_view phrase_;
        std::string carry_;
        std::int64_t count_ = 0;
    };

    // The first address extract_dhcp_ip would find in the text received so far.
    class AddressMatcher {
    public:
        explicit AddressMatcher(std::size_t window) : window_(window) {}
        void feed(std::string_view piece);
        const std::optional<std::string>& address() const { return address_; }
        void reset();

    private:
        std::size_t window_;
        std::string buffer_; // from the candidate's "device IP:" on, or the tail while searching
        bool candidate_ = false;
        std::optional<std::string> address_;
    };

    void clear();

    std::mutex mutex_;
    const DiagnosticSink diagnostics_;
    PhraseCounter tap_created_;
    PhraseCounter unable_to_set_;
    PhraseCounter asking_for_ip_;
    PhraseCounter not_responding_;
    AddressMatcher address_;
};
