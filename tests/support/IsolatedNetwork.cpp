#include "support/IsolatedNetwork.h"

#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// A refusal of the system rather than a fault of the set-up.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

void refused_unless(bool ok, const std::string& what) {
    if (!ok)
        throw Refused(what + ": " + std::strerror(errno));
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& word : words)
        result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

// The mounts are private, so nothing done here reaches the machine's own view; the proc mount
// belongs to the new PID namespace, and the tmpfs hides the machine's /dev/net with a node of its
// own (misc device 10,200 is the TUN driver).
void build_view() {
    refused_unless(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
    refused_unless(::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0,
                   "mount proc");
    refused_unless(::mount("tmpfs", "/dev/net", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") == 0,
                   "tmpfs on /dev/net");
    refused_unless(::mknod("/dev/net/tun", S_IFCHR | 0666, makedev(10, 200)) == 0, "mknod /dev/net/tun");
    check(::chmod("/dev/net/tun", 0666) == 0, "chmod /dev/net/tun");
    bring_loopback_up();
}

pid_t start_service(std::vector<std::string> words) {
    const pid_t pid = ::fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(words[0].c_str(), pointers(words).data());
        ::_exit(127);
    }
    return pid;
}

[[noreturn]] void become_user(int out, const UserProgram& program) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Groups first: once the user id is dropped, nothing else may be changed.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(program.gid, program.gid, program.gid) != 0 ||
        ::setresuid(program.uid, program.uid, program.uid) != 0 || ::chdir("/") != 0) {
        write_all(2, std::string("dropping to the user: ") + std::strerror(errno));
        ::_exit(127);
    }
    std::vector<std::string> argv = program.argv;
    std::vector<std::string> environment = program.environment;
    ::execve(argv[0].c_str(), pointers(argv).data(), pointers(environment).data());
    write_all(2, "exec " + argv[0] + ": " + std::strerror(errno));
    ::_exit(127);
}

// Process 1 of the new PID namespace: when it returns, the kernel ends every process left in it.
[[noreturn]] void view_init(int out, const UserProgram& program) {
    pid_t pid = -1;
    try {
        build_view();
        for (const std::vector<std::string>& service : program.services)
            start_service(service);
        pid = ::fork();
        check(pid >= 0, "fork");
    } catch (const Refused& error) {
        write_all(out, error.what());
        ::_exit(kUnavailable);
    } catch (const std::exception& error) {
        write_all(out, error.what());
        ::_exit(kFailed);
    }
    if (pid == 0)
        become_user(out, program);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        ::_exit(kRan);
    write_all(out, WIFEXITED(status)
                       ? "\nthe program exited with status " + std::to_string(WEXITSTATUS(status))
                       : "\nthe program was ended by signal " + std::to_string(WTERMSIG(status)));
    ::_exit(kFailed);
}

[[noreturn]] void user_view_child(int out, const UserProgram& program) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWPID) != 0) {
        write_all(out, std::string("unshare: ") + std::strerror(errno));
        ::_exit(kUnavailable);
    }
    const pid_t init = ::fork();
    if (init < 0) {
        write_all(out, std::string("fork: ") + std::strerror(errno));
        ::_exit(kFailed);
    }
    if (init == 0)
        view_init(out, program);
    ::close(out);
    int status = 0;
    while (::waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : kFailed);
}

// Runs child_main in a forked child and maps its exit status; child_main never returns and writes
// what it has to say to the descriptor it is given.
Outcome run_in_child(const std::function<void(int out)>& child_main) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return {Outcome::Status::Failed, std::string("pipe: ") + std::strerror(errno)};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        return {Outcome::Status::Failed, std::string("fork: ") + std::strerror(errno)};
    }
    if (pid == 0) {
        ::close(pipe_ends[0]);
        child_main(pipe_ends[1]);
        ::_exit(kFailed);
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

} // namespace

Outcome run_isolated(const Setup& setup, const std::function<std::string()>& body) {
    return run_in_child([&](int out) { child(out, setup, body); });
}

Outcome run_as_user(const UserProgram& program) {
    return run_in_child([&](int out) { user_view_child(out, program); });
}

} // namespace netns
