// What edge's known error lines say about the connection, as one state at a time: the supernode
// refusing an address or MAC still registered, refused credentials, a silent supernode, an adapter
// that cannot be opened. The log keeps the raw lines; this gives the user the reason in words.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

enum class EdgeTrouble { None, AddressInUse, AuthRefused, SupernodeSilent, AdapterUnavailable };

// The sentence for the connection page and the few words for the tray tooltip; "" for None.
std::string trouble_text(EdgeTrouble trouble);
std::string trouble_short_text(EdgeTrouble trouble);

// The cipher edge names in "using AES cipher." ("null" without a key; "" for any other line).
std::string reported_cipher(std::string_view line);

// Follows one run's lines. edge repeats a refusal every few seconds and a silent supernode about
// every 15 s, and says nothing when either is over unless it registers for the first time ("[OK]
// edge"), so a state lapses once its line has stopped coming for a while.
class ConnectionTrouble {
public:
    using Clock = std::chrono::steady_clock;

    // True when the state changed.
    bool on_line(std::string_view line, Clock::time_point now);
    bool expire(Clock::time_point now);
    void reset() { state_ = EdgeTrouble::None; }
    EdgeTrouble state() const { return state_; }

private:
    bool set(EdgeTrouble state, Clock::time_point now);
    EdgeTrouble state_ = EdgeTrouble::None;
    Clock::time_point last_seen_{};
};
