#include "support/IsolatedNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace netns {

namespace {

enum ExitCode { kRan = 0, kUnavailable = 2, kFailed = 3 };

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

void write_setting(const std::string& path, const std::string& value) {
    std::ofstream out(path);
    out << value;
    out.flush();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void bring_loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw std::runtime_error(std::string("loopback up: ") + std::strerror(error));
}

[[noreturn]] void child(int out, const Setup& setup, const std::function<std::string()>& body) {
    if (::unshare(CLONE_NEWNET) != 0) {
        write_all(out, std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno));
        ::_exit(kUnavailable);
    }
    try {
        if (setup.loopback_up)
            bring_loopback_up();
        if (setup.ping_sockets_allowed) {
            const std::string group = std::to_string(::getgid());
            write_setting("/proc/sys/net/ipv4/ping_group_range", group + " " + group);
        }
        if (!setup.kernel_answers_echo) {
            write_setting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
            write_setting("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1");
        }
        for (const std::string& command : setup.commands)
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("command failed: " + command);
        write_all(out, body());
    } catch (const std::exception& error) {
        write_all(out, error.what());
        ::_exit(kFailed);
    }
    ::_exit(kRan);
}

} // namespace

Outcome run_isolated(const Setup& setup, const std::function<std::string()>& body) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return {Outcome::Status::Failed, std::string("pipe: ") + std::strerror(errno)};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        return {Outcome::Status::Failed, std::string("fork: ") + std::strerror(errno)};
    }
    if (pid == 0) {
        ::close(pipe_ends[0]);
        child(pipe_ends[1], setup, body);
    }
    ::close(pipe_ends[1]);
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe_ends[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return {Outcome::Status::Failed, "the isolated child did not exit normally"};
    switch (WEXITSTATUS(status)) {
    case kRan:
        return {Outcome::Status::Ran, output};
    case kUnavailable:
        return {Outcome::Status::Unavailable, output};
    default:
        return {Outcome::Status::Failed, output};
    }
}

} // namespace netns
