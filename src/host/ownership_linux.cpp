// Whether a process or a socket is this user's own. Other users share the machine, its process list
// and its loopback ports: none of what they run may be taken for the application's edge, stopped
// as it, or asked for its member list.
#include "host/host.h"
#include "host/host_linux_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host {

namespace {

// The "Uid:" line of /proc/PID/status holds the real, effective, saved and file-system user ids.
bool runs_as_this_user(const std::string& dir) {
    std::istringstream status(linux_internal::read_proc_file(dir + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        std::istringstream ids(line.substr(4));
        long real = -1, effective = -1;
        ids >> real >> effective;
        const long self = static_cast<long>(getuid());
        return ids && real == self && effective == self;
    }
    return false;
}

std::vector<std::string> command_line(const std::string& dir) {
    const std::string text = linux_internal::read_proc_file(dir + "/cmdline");
    std::vector<std::string> args;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.find('\0', begin), text.size());
        args.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }
    return args;
}

std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The kernel lets nobody without the same capabilities read the executable of a process that holds
// more of them than the reader (an edge granted cap_net_admin, for an ordinary user). Such a process
// is still ours by its user ids; the path it was started as is then all there is to go by.
bool runs_executable(const std::string& dir, const std::string& argv0, const std::string& executable) {
    char buffer[PATH_MAX];
    const ssize_t length = readlink((dir + "/exe").c_str(), buffer, sizeof(buffer));
    if (length < 0)
        return (errno == EACCES || errno == EPERM) && argv0 == executable;
    std::string_view target(buffer, static_cast<std::size_t>(length));
    // An edge rebuilt or reinstalled while it runs still runs the old file under the same name.
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted))
        target.remove_suffix(deleted.size());
    return target == real_path(executable);
}

// The local addresses at which a socket receives what is sent to 127.0.0.1, as /proc/net prints
// them: the address's bytes in memory order as hexadecimal digits.
bool reaches_loopback(const std::string& address) {
    static const std::vector<std::string> reaching = {
        "0100007F", "00000000", "00000000000000000000000000000000", "0000000000000000FFFF00000100007F",
        "0000000000000000FFFF000000000000"};
    return std::find(reaching.begin(), reaching.end(), address) != reaching.end();
}

// Each line of /proc/net/udp[6]: "sl local_address rem_address st tx_queue:rx_queue tr:when
// retrnsmt uid timeout inode ...", with local_address "HEXADDR:HEXPORT".
enum class PortUse { None, Ours, Foreign };
PortUse port_use(const std::string& table, std::uint16_t port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    PortUse use = PortUse::None;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        long uid = -1;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos || std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port ||
            !reaches_loopback(local.substr(0, colon)))
            continue;
        if (uid != static_cast<long>(getuid()))
            return PortUse::Foreign;
        use = PortUse::Ours;
    }
    return use;
}

} // namespace

bool is_own_edge(std::int64_t pid, const OwnEdge& edge) {
    if (pid <= 0)
        return false;
    const std::string dir = "/proc/" + std::to_string(pid);
    if (!runs_as_this_user(dir))
        return false;
    const std::vector<std::string> args = command_line(dir);
    return !args.empty() && runs_executable(dir, args.front(), edge.executable) &&
           std::find(args.begin() + 1, args.end(), edge.parameter_file) != args.end();
}

// The calling thread's view, since /proc/net follows the main thread's network namespace.
bool udp_port_held_by(std::uint16_t port, std::int64_t) {
    const PortUse v4 = port_use("/proc/thread-self/net/udp", port);
    const PortUse v6 = port_use("/proc/thread-self/net/udp6", port);
    if (v4 == PortUse::Foreign || v6 == PortUse::Foreign)
        return false;
    return v4 == PortUse::Ours || v6 == PortUse::Ours;
}

} // namespace host
