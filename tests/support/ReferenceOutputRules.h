// The output rules read literally: the whole run's output kept as one growing text, every phrase
// searched and every count taken afresh over all of it on each line. Slow by design; tests and
// benchmarks hold the incremental EdgeOutputRules against it.
#pragma once

#include "edge/EdgeOutput.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class ReferenceOutputRules {
public:
    explicit ReferenceOutputRules(DiagnosticSink diagnostics) : diagnostics_(std::move(diagnostics)) {}

    OutputEffects on_line(const std::string& line) {
        logs_ += line;
        OutputEffects effects;
        effects.log_line = format_log_line(line, diagnostics_);
        diagnostics_(effects.log_line);
        if (line.find("added to the list of supernodes") != std::string::npos)
            return effects;
        effects.connected = line.find("[OK] edge <") != std::string::npos;
        effects.adapter_missing = line.find("No Windows tap devices found") != std::string::npos;
        if (logs_.find("created local tap device IP") != std::string::npos) {
            if (logs_.find("Unable to set device") != std::string::npos)
                effects.address_failure = true;
            else
                effects.assigned_address = extract_dhcp_ip(logs_);
        }
        if (count("asking for IP address") == 5 || count("supernode not responding") == 5) {
            effects.unreachable = true;
            logs_.clear();
        }
        effects.shown = true;
        return effects;
    }

    void reset() { logs_.clear(); }

    // Let a benchmark start from a long run without paying for the rules on every earlier line,
    // and hold the run at that length while it measures.
    void append_without_rules(std::string_view text) { logs_ += text; }
    std::size_t size() const { return logs_.size(); }
    void truncate(std::size_t size) { logs_.resize(std::min(size, logs_.size())); }

private:
    std::int64_t count(std::string_view phrase) const {
        std::int64_t n = 0;
        for (std::size_t pos = logs_.find(phrase); pos != std::string::npos;
             pos = logs_.find(phrase, pos + phrase.size()))
            ++n;
        return n;
    }

    const DiagnosticSink diagnostics_;
    std::string logs_;
};
