// What the connection controller accepts from the connection page before it touches edge's
// parameter file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One or more characters, each an ASCII letter or digit.
bool is_alnum_english(std::string_view text);

// A group name edge is given: 6 to 16 ASCII letters or digits.
bool is_group_name(std::string_view text);

// A supernode as edge takes it: a host without white space, ":", and a port from 1 to 65535.
bool is_server_entry(std::string_view text);

// The inputs of one start, as the page holds them (not trimmed).
struct StartInputs {
    std::string server;
    bool auto_assign = false;
    std::string ip;
    std::string group;
};

enum class AdapterProbe;

// The message of the first check the inputs fail, in the order the user is told about them
// (adapter, server, address, group name), or nothing when the start may go ahead.
std::optional<std::string> start_refusal(AdapterProbe adapter, const StartInputs& inputs);
