// Runs a piece of a test in a child process inside a fresh network namespace that has nothing but
// its own loopback interface. Whatever the body sends cannot leave the machine (a DNS query fails
// at once, every other address is unreachable), and the namespace's own settings (echo replies,
// ping sockets, queueing on loopback) can be changed without touching the machine's.
// Linux only; needs the right to create network namespaces (root).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace netns {

struct Setup {
    bool loopback_up = true;
    // net.ipv4.ping_group_range opened to the process's group: unprivileged ICMP sockets allowed.
    bool ping_sockets_allowed = false;
    // The kernel's own answers to ICMP echo requests (IPv4 and IPv6).
    bool kernel_answers_echo = true;
    // Shell commands run inside the namespace before the body (e.g. a tc qdisc).
    std::vector<std::string> commands;
};

struct Outcome {
    // Unavailable: this system refuses new network namespaces; Failed: the set-up or the body
    // went wrong (output says what).
    enum class Status { Ran, Unavailable, Failed } status = Status::Failed;
    std::string output; // the body's return value, or what went wrong
};

// The body runs in the child; only its returned text comes back.
Outcome run_isolated(const Setup& setup, const std::function<std::string()>& body);

} // namespace netns
