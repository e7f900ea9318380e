// Linux implementation of the host operations that start other programs.
#include "host/host.h"
#include "host/host_common.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

extern char** environ;

namespace host {

namespace {

// Every descriptor this file opens is close-on-exec, so that a program started on one thread never
// inherits the pipe of a command running on another (which would keep that command's reader
// waiting until the stray program ends).
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Children start with no blocked signals and the default SIGPIPE, whatever this thread uses.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The administration tools live in sbin folders, which an ordinary user's PATH leaves out.
std::optional<std::string> find_program(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return is_executable_file(name) ? std::optional(name) : std::nullopt;
    const char* env = std::getenv("PATH");
    const std::string path =
        std::string(env ? env : "/usr/local/bin:/usr/bin:/bin") + ":/usr/local/sbin:/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

bool safe_shell_word(const std::string& word) {
    static constexpr std::string_view safe = "@%+=:,./-_";
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               safe.find(c) != std::string_view::npos;
    });
}

} // namespace

std::string join_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        if (safe_shell_word(arg)) {
            line += arg;
            continue;
        }
        line += '\'';
        for (const char c : arg)
            line += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
        line += '\'';
    }
    return line;
}

std::optional<std::string> run_command(const std::vector<std::string>& args) {
    return run_command(join_command_line(args));
}

std::optional<std::string> run_command(const std::string& command_line) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out[1], 1);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {"sh", "-c", command_line};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attributes, argv_of(words).data(), environ);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof(buffer));
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    const int status = wait_for(pid);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return command_output_text(bytes);
}

// The program is started as a grandchild in a session of its own, so it is never a zombie of ours
// and outlives the application. A close-on-exec pipe tells whether the exec itself succeeded.
bool start_hidden(const std::string& exe_path, const std::vector<std::string>& args) {
    const std::optional<std::string> program = find_program(exe_path);
    if (!program)
        return false;
    std::vector<std::string> words = {*program};
    words.insert(words.end(), args.begin(), args.end());
    const std::vector<char*> argv = argv_of(words);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return false;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(null_fd);
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof(error));
            _exit(1);
        }
        if (grandchild > 0)
            _exit(0);
        setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execve(argv[0], argv.data(), environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof(error));
        _exit(127);
    }
    close(report[1]);
    close(null_fd);
    bool started = false;
    if (child > 0 && wait_for(child) >= 0) {
        int error = 0;
        ssize_t n;
        while ((n = read(report[0], &error, sizeof(error))) < 0 && errno == EINTR) {
        }
        started = n == 0;
    }
    close(report[0]);
    return started;
}

bool open_with_desktop(const std::string& path) {
    return start_hidden("xdg-open", {path});
}

// logind's sleep:idle block inhibitor, taken once through systemd-inhibit and held by its child
// "cat", which reads a pipe whose writing end only this process holds. When the process ends, for
// whatever reason, cat sees the end of input, systemd-inhibit returns and logind drops the lock.
// Where there is no logind the helper fails on its own, and nothing is retried or reported.
void prevent_sleep() {
    static std::mutex mutex;
    static bool attempted = false;
    static pid_t holder = 0;
    std::lock_guard lock(mutex);
    if (holder > 0 && waitpid(holder, nullptr, WNOHANG) == holder)
        holder = 0; // the helper gave up (no logind): reap it
    if (attempted)
        return;
    attempted = true;
    int keep[2];
    if (pipe2(keep, O_CLOEXEC) != 0)
        return;
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, keep[0], 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {"systemd-inhibit", "--what=sleep:idle",
                                      "--who=Lanvoy",    "--why=Keeping the virtual LAN connected",
                                      "--mode=block",    "cat"};
    const int spawned = posix_spawnp(&holder, "systemd-inhibit", &setup.actions, &setup.attributes,
                                     argv_of(words).data(), environ);
    close(keep[0]);
    if (spawned != 0) {
        holder = 0;
        close(keep[1]);
    }
    // Otherwise keep[1] stays open for the life of the process on purpose.
}

bool get_firewall_status() {
    if (const auto ufw = find_program("ufw")) {
        const std::optional<std::string> status = run_command({*ufw, "status"});
        if (status && status->substr(0, status->find('\n')) == "Status: active")
            return true;
    }
    if (const auto firewalld = find_program("firewall-cmd")) {
        const std::optional<std::string> state = run_command({*firewalld, "--state"});
        if (state && *state == "running")
            return true;
    }
    return false;
}

std::string firewall_name() {
    if (find_program("ufw"))
        return "防火墙（ufw）";
    if (find_program("firewall-cmd"))
        return "防火墙（firewalld）";
    return "防火墙";
}

// Like "netsh advfirewall set allprofiles state off", this lasts until the firewall is turned on again.
void disable_firewall() {
    if (const auto ufw = find_program("ufw"))
        run_command({*ufw, "disable"});
    if (find_program("firewall-cmd")) {
        if (const auto systemctl = find_program("systemctl"))
            run_command({*systemctl, "disable", "--now", "firewalld"});
    }
}

} // namespace host
