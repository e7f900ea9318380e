// What the connection controller accepts from the connection page before it touches edge's
// parameter file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True for an IPv4 or IPv6 address in a range the IANA special-purpose registries mark as not
// globally reachable (10.0.0.0/8, 100.64.0.0/10, 169.254.0.0/16, fc00::/7, fe80::/10 and the like),
// except loopback and the unspecified address. Text that is not a plain address gives false.
bool is_private_ip(std::string_view text);

// One or more characters, each an ASCII letter or digit.
bool is_alnum_english(std::string_view text);

// The inputs of one start, as the page holds them (not trimmed).
struct StartInputs {
    std::string server;
    bool auto_assign = false;
    std::string ip;
    std::string group;
};

// The message of the first check the inputs fail, in the order the user is told about them
// (adapter, server, address, group name), or nothing when the start may go ahead.
std::optional<std::string> start_refusal(bool adapter_available, const StartInputs& inputs);
