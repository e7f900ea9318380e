// Runs a piece of a test in a child process inside a fresh network namespace that has nothing but
// its own loopback interface. Whatever the body sends cannot leave the machine (a DNS query fails
// at once, every other address is unreachable), and the namespace's own settings (echo replies,
// ping sockets, queueing on loopback) can be changed without touching the machine's.
// Linux only; needs the right to create network namespaces (root).
#pragma once

#include <sys/types.h>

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

// A program run by an ordinary user in a view of the machine of its own: a network namespace as
// above (loopback up), a PID namespace (it sees no process of the machine's, and whatever it leaves
// running ends with it), and a mount namespace in which /dev/net/tun is a device node any user may
// open, whatever mode the machine's own node has.
struct UserProgram {
    uid_t uid = 0;
    gid_t gid = 0;
    // Run as uid and gid with no supplementary groups and exactly this environment.
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    // Programs root starts in the view before argv, in the background, their output discarded.
    std::vector<std::vector<std::string>> services;
};

// Ran: the program exited with status 0; output holds its standard output and error. Failed: it
// did not (output says how), or the view could not be built. Unavailable: this system refuses
// the namespaces, the device node or the mounts.
Outcome run_as_user(const UserProgram& program);

} // namespace netns
