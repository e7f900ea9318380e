// Linux implementation of the process operations: the process list from /proc, ending a process,
// starting one with its output merged into one pipe, and the fallback decoding of its output.
#include "host/host.h"
#include "host/host_common.h"
#include "host/host_linux_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace host {

namespace {

// The kernel keeps at most this many bytes of a process's command name.
constexpr std::size_t comm_length = 15;

// The kernel's command name of a process, read with one call relative to an open /proc; "" when
// the process has gone.
std::string read_comm(int proc_fd, const char* pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "%s/comm", pid);
    const int fd = openat(proc_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[64];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof(buffer));
    } while (got < 0 && errno == EINTR);
    close(fd);
    if (got <= 0)
        return {};
    std::string_view comm(buffer, static_cast<std::size_t>(got));
    if (comm.back() == '\n')
        comm.remove_suffix(1);
    return std::string(comm);
}

std::string base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct ProcStat {
    std::string comm;
    char state = '?';
};

// /proc/PID/stat is "pid (comm) state ..."; the name may itself hold spaces and parentheses, so
// the state follows the last closing parenthesis.
std::optional<ProcStat> read_stat(const std::string& dir) {
    const std::string text = linux_internal::read_proc_file(dir + "/stat");
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= text.size())
        return std::nullopt;
    return ProcStat{text.substr(open + 1, close - open - 1), text[close + 2]};
}

bool is_finished_state(char state) {
    return state == 'Z' || state == 'X' || state == 'x';
}

std::string exe_base_name(const std::string& dir) {
    char buffer[4096];
    const ssize_t length = readlink((dir + "/exe").c_str(), buffer, sizeof(buffer));
    if (length <= 0)
        return {};
    std::string_view target(buffer, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() && target.substr(target.size() - deleted.size()) == deleted)
        target.remove_suffix(deleted.size());
    return base_name(target);
}

std::string argv0_base_name(const std::string& dir) {
    const std::string cmdline = linux_internal::read_proc_file(dir + "/cmdline");
    return base_name(std::string_view(cmdline.c_str()));
}

// True when name is what the kernel's command name was cut from.
bool matches_comm(const std::string& name, const std::string& comm) {
    if (name.empty())
        return false;
    return comm.size() >= comm_length ? name.compare(0, comm.size(), comm) == 0 : name == comm;
}

// The image name is the name the program was started under, in full. The kernel's command name is
// that name cut at 15 bytes, so it decides between the executable's file name and argv[0]: a
// program started through a symbolic link (toolkit/edge_v3_orvane pointing at an installed edge)
// runs as the link's name, which only argv[0] still holds untruncated.
std::string image_name_of(const std::string& dir, const std::string& comm) {
    const std::string exe = exe_base_name(dir);
    if (matches_comm(exe, comm))
        return exe;
    const std::string argv0 = argv0_base_name(dir);
    if (matches_comm(argv0, comm))
        return argv0;
    if (!exe.empty())
        return exe;
    return argv0.empty() ? comm : argv0;
}

bool all_digits(const char* text) {
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// A process that has exited but not yet been collected by its parent (a zombie) has ended.
bool has_ended(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    const std::optional<ProcStat> stat = read_stat("/proc/" + std::to_string(pid));
    return !stat || is_finished_state(stat->state);
}

// Linux gives no handle that would keep a number from being reused, so the name is looked at again
// right before each signal.
bool runs_as(pid_t pid, std::string_view image_name) {
    if (image_name.empty())
        return true;
    const std::string dir = "/proc/" + std::to_string(pid);
    const std::optional<ProcStat> stat = read_stat(dir);
    return stat && image_name_of(dir, stat->comm) == image_name;
}

std::runtime_error system_error(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

// The command names find_process read before, by process id. Listing /proc and reading a small
// file for each of some hundreds of processes is nearly all the cost of the once-a-second check,
// and most of it finds what the last check found:
// - A process changes its name only when it runs another program, so a remembered name is used and
//   read afresh in one call out of every rename_rounds for each process (spread by process id): a
//   process that has turned into the wanted program is found within that many calls. A name equal
//   to this program's own is never trusted: it is a child of ours between fork and exec, as every
//   edge we start is for a moment. A process is also read again in the call after the one that
//   found it, since a child of another program may have been listed between its fork and its exec.
// - While the kernel has given out no process id since the last full listing (the last field of
//   /proc/loadavg), no process has started, and the remembered ids are all there are.
class ProcessNames {
public:
    static constexpr std::uint64_t rename_rounds = 20;

    // Starts a call; true when the ids of the last full listing are still all there are.
    bool begin_round() {
        ++round_;
        if (own_.empty())
            own_ = read_comm(AT_FDCWD, "/proc/self");
        const std::string loadavg = linux_internal::read_proc_file("/proc/loadavg");
        const std::size_t space = loadavg.rfind(' ');
        round_last_id_ = space == std::string::npos ? std::string() : loadavg.substr(space + 1);
        return !round_last_id_.empty() && round_last_id_ == listed_last_id_;
    }

    std::string comm(int proc_fd, std::int64_t pid, bool fresh) {
        Entry& entry = entries_.try_emplace(pid, Entry{.first_seen = round_}).first->second;
        entry.listed = round_;
        const bool due = (static_cast<std::uint64_t>(pid) + round_) % rename_rounds == 0;
        const bool young = round_ - entry.first_seen <= 1;
        if (fresh || due || young || entry.comm.empty() || entry.comm == own_)
            entry.comm = read_comm(proc_fd, std::to_string(pid).c_str());
        return entry.comm;
    }

    std::vector<std::int64_t> ids() const {
        std::vector<std::int64_t> known;
        known.reserve(entries_.size());
        for (const auto& [pid, entry] : entries_)
            known.push_back(pid);
        return known;
    }

    // After this call has listed every process: ids no longer listed have ended.
    void listed_all() {
        std::erase_if(entries_, [&](const auto& item) { return item.second.listed != round_; });
        listed_last_id_ = round_last_id_;
    }

private:
    struct Entry {
        std::string comm;
        std::uint64_t first_seen = 0;
        std::uint64_t listed = 0;
    };

    std::unordered_map<std::int64_t, Entry> entries_;
    std::uint64_t round_ = 0;
    std::string own_;
    // Read before listing: a process that starts during the listing changes it for the next call.
    std::string round_last_id_;
    std::string listed_last_id_;
};

void close_quietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

class MergedChild final : public Child {
public:
    MergedChild(pid_t pid, int output) : pid_(pid), output_(output) {}
    ~MergedChild() override { close_output(); }
    MergedChild(const MergedChild&) = delete;
    MergedChild& operator=(const MergedChild&) = delete;

    long read(char* buffer, unsigned long size) override {
        if (output_ < 0)
            return -1;
        for (;;) {
            const ssize_t count = ::read(output_, buffer, size);
            if (count >= 0 || errno != EINTR)
                return static_cast<long>(count);
        }
    }

    void close_output() override {
        close_quietly(output_);
        output_ = -1;
    }

    // A process ended by a signal reports 128 plus the signal number, as a shell would.
    int wait() override {
        if (status_)
            return *status_;
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0) {
            if (errno != EINTR)
                throw system_error("waitpid", errno);
        }
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return *status_;
    }

    std::int64_t pid() const override { return pid_; }

private:
    pid_t pid_;
    int output_;
    std::optional<int> status_;
};

// Runs in the child between fork and exec, so only async-signal-safe calls are allowed.
[[noreturn]] void exec_child(const char* path, char* const* argv, int output, int report) {
    // A session of its own: Ctrl-C or a hang-up sent to the application's terminal or process group
    // must not end edge, which outlives the application.
    setsid();
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    // Edge outlives the application and its reader: once nobody reads the pipe any more, a write
    // must fail quietly instead of killing edge with SIGPIPE. Every other ignored signal is reset.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN && sig != SIGPIPE) {
            action.sa_handler = SIG_DFL;
            sigaction(sig, &action, nullptr);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);

    bool ok = true;
    for (int target : {STDOUT_FILENO, STDERR_FILENO}) {
        if (output == target)
            ok = ok && fcntl(target, F_SETFD, 0) == 0;
        else
            ok = ok && dup2(output, target) == target;
    }
    if (ok)
        execv(path, argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof(error));
    _exit(127);
}

// The charset the user's locale names, read from the environment the way setlocale would, so that
// it holds whether or not the program has called setlocale.
std::string locale_charset() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    if (!name)
        return {};
    if (locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
        std::string charset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return charset;
    }
    // A locale that is named but not generated on this machine still names its charset.
    std::string_view text(name);
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return {};
    text.remove_prefix(dot + 1);
    return std::string(text.substr(0, text.find('@')));
}

bool is_utf8_or_ascii(std::string charset) {
    std::transform(charset.begin(), charset.end(), charset.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    charset.erase(std::remove(charset.begin(), charset.end(), '-'), charset.end());
    return charset.empty() || charset == "utf8" || charset == "ansi_x3.41968" || charset == "ascii" ||
           charset == "usascii";
}

void append_code_point(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string decode_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        append_code_point(out, static_cast<unsigned char>(c));
    return out;
}

// Converts with iconv, one replacement character for every byte that starts no valid sequence.
std::optional<std::string> decode_with_iconv(std::string_view bytes, const std::string& charset) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    std::string buffer(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* result = buffer.data();
        std::size_t out_left = buffer.size();
        const std::size_t done = iconv(converter, &in, &in_left, &result, &out_left);
        out.append(buffer.data(), buffer.size() - out_left);
        if (done == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            append_code_point(out, 0xFFFD);
            ++in;
            --in_left;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return out;
}

} // namespace

// A process can end while its files are read: the read then fails with ESRCH, which gives empty text
// (the caller skips the process) instead of an exception (a stream's underflow would throw).
std::string linux_internal::read_proc_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            text.clear();
        break;
    }
    close(fd);
    return text;
}

std::vector<ProcessInfo> list_processes() {
    DIR* proc = opendir("/proc");
    if (!proc)
        throw system_error("/proc", errno);
    std::vector<ProcessInfo> processes;
    while (const dirent* entry = readdir(proc)) {
        if (!all_digits(entry->d_name))
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        const std::optional<ProcStat> stat = read_stat(dir);
        if (!stat || is_finished_state(stat->state))
            continue;
        std::string name = image_name_of(dir, stat->comm);
        if (!name.empty())
            processes.push_back({std::strtoll(entry->d_name, nullptr, 10), std::move(name)});
    }
    closedir(proc);
    return processes;
}

std::optional<std::int64_t> find_process(std::string_view image_name, NameMatch match, std::int64_t first_pid,
                                         const ProcessFilter& accept) {
    static std::mutex mutex;
    static ProcessNames names;
    const std::string wanted = name_as_matched(image_name, match);
    // The command name alone rules out nearly every process; stat, the executable link and maybe
    // the command line are read only for the few whose name agrees.
    DIR* proc = opendir("/proc");
    if (!proc)
        throw system_error("/proc", errno);
    std::lock_guard lock(mutex);
    const bool none_started = names.begin_round();
    const auto is_wanted = [&](std::int64_t pid, bool fresh) {
        if (!matches_comm(wanted, name_as_matched(names.comm(dirfd(proc), pid, fresh), match)))
            return false;
        const std::string dir = "/proc/" + std::to_string(pid);
        const std::optional<ProcStat> stat = read_stat(dir);
        return stat && !is_finished_state(stat->state) &&
               name_as_matched(image_name_of(dir, stat->comm), match) == wanted && (!accept || accept(pid));
    };
    std::optional<std::int64_t> found;
    if (first_pid > 0 && is_wanted(first_pid, true))
        found = first_pid;
    if (!found && none_started) {
        for (const std::int64_t pid : names.ids()) {
            if (pid != first_pid && is_wanted(pid, false)) {
                found = pid;
                break;
            }
        }
    }
    while (!found && !none_started) {
        const dirent* entry = readdir(proc);
        if (!entry) {
            names.listed_all();
            break;
        }
        if (!all_digits(entry->d_name))
            continue;
        const std::int64_t pid = std::strtoll(entry->d_name, nullptr, 10);
        if (pid != first_pid && is_wanted(pid, false))
            found = pid;
    }
    closedir(proc);
    return found;
}

EndOutcome end_process(std::int64_t pid, int grace_ms, std::string_view image_name) {
    return linux_internal::end_process_while(pid, grace_ms,
                                             [&] { return runs_as(static_cast<pid_t>(pid), image_name); });
}

EndOutcome linux_internal::end_process_while(std::int64_t pid, int grace_ms,
                                             const std::function<bool()>& still_target) {
    // Zero and negative numbers would signal whole process groups.
    if (pid <= 0)
        return EndOutcome::Gone;
    const auto target = static_cast<pid_t>(pid);
    if (!still_target())
        return EndOutcome::Gone;
    if (kill(target, SIGTERM) != 0)
        return errno == EPERM ? EndOutcome::Refused : EndOutcome::Gone;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(grace_ms, 0));
    for (;;) {
        if (has_ended(target))
            return EndOutcome::Ended;
        const auto now = clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min<clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
    if (!still_target())
        return EndOutcome::Gone;
    if (kill(target, SIGKILL) == 0)
        return EndOutcome::Killed;
    return errno == EPERM ? EndOutcome::Refused : EndOutcome::Gone;
}

std::unique_ptr<Child> spawn_merged(const std::string& exe_path, const std::vector<std::string>& args) {
    std::vector<std::string> words{exe_path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Both pipes are close-on-exec, so a program started meanwhile on another thread never holds
    // them open; the child's own copies on descriptors 1 and 2 are the only ones that survive exec.
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw system_error("pipe", errno);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        close_quietly(output[0]);
        close_quietly(output[1]);
        throw system_error("pipe", error);
    }

    const pid_t pid = fork();
    if (pid == 0)
        exec_child(exe_path.c_str(), argv.data(), output[1], report[1]);
    const int fork_error = errno;
    close_quietly(output[1]);
    close_quietly(report[1]);
    if (pid < 0) {
        close_quietly(output[0]);
        close_quietly(report[0]);
        throw system_error("fork", fork_error);
    }

    // The report pipe closes without data when exec succeeds, or carries exec's error.
    int exec_error = 0;
    ssize_t count;
    do {
        count = ::read(report[0], &exec_error, sizeof(exec_error));
    } while (count < 0 && errno == EINTR);
    close_quietly(report[0]);
    if (count > 0) {
        int ignored = 0;
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        close_quietly(output[0]);
        throw system_error(exe_path, exec_error);
    }
    return std::make_unique<MergedChild>(pid, output[0]);
}

std::string decode_system_codepage(std::string_view bytes) {
    const std::string charset = locale_charset();
    if (!is_utf8_or_ascii(charset)) {
        if (std::optional<std::string> decoded = decode_with_iconv(bytes, charset))
            return *decoded;
    }
    return decode_latin1(bytes);
}

// Linux edge lists no adapters in its help: it makes its TUN device when it starts. The probe
// therefore passes when the help run produced output and the TUN device can be opened for
// reading and writing, which is what edge will need.
bool edge_help_shows_adapter(const std::string& help_text) {
    if (help_text.empty())
        return false;
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace host
