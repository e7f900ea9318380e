#include "edge/EdgeLocator.h"

#include "util/text_file.h"

#include "host/host.h"

#include "config/paths.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t help_limit = 64 * 1024;
constexpr auto help_time_limit = std::chrono::seconds(5);

// A file state: the help run is repeated only when the file behind a name changes.
struct FileState {
    fs::file_time_type written;
    std::uintmax_t size = 0;
    bool operator==(const FileState&) const = default;
};

struct Verdict {
    FileState state;
    std::optional<std::string> version;
};

std::mutex verdict_mutex;
std::map<std::string, Verdict>& verdicts() {
    static std::map<std::string, Verdict> known;
    return known;
}

// Windows has no execute bits; the application's own edge needs only to be there.
std::optional<FileState> program_file(const std::string& path, bool needs_exec_bit) {
    std::error_code ec;
    const fs::path file = utf8_path(path);
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    const fs::perms perms = fs::status(file, ec).permissions();
    constexpr fs::perms any_exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    if (ec || (needs_exec_bit && (perms & any_exec) == fs::perms::none))
        return std::nullopt;
    FileState state{fs::last_write_time(file, ec), fs::file_size(file, ec)};
    if (ec)
        return std::nullopt;
    return state;
}

std::optional<std::string> version_of(const std::string& path, const FileState& state) {
    {
        std::lock_guard lock(verdict_mutex);
        const auto known = verdicts().find(path);
        if (known != verdicts().end() && known->second.state == state)
            return known->second.version;
    }
    const std::optional<std::string> version = n2n_version_of(help_output(path));
    std::lock_guard lock(verdict_mutex);
    verdicts()[path] = Verdict{state, version};
    return version;
}

bool is_major_three(const std::string& version) {
    return version.rfind("3.", 0) == 0 || version == "3";
}

} // namespace

std::optional<std::string> n2n_version_of(std::string_view help_text) {
    static const std::regex announced(R"(n2n v\.([0-9]{1,4}(\.[0-9]{1,4}){0,3}))");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(help_text.begin(), help_text.end(), match, announced))
        return std::nullopt;
    return match[1].str();
}

std::unique_lock<std::mutex> hold_help_runs() {
    static std::mutex help_runs;
    return std::unique_lock(help_runs);
}

HelpRun run_help(const std::string& exe_path) {
    const std::unique_lock help_run = hold_help_runs();
    std::unique_ptr<host::Child> child;
    try {
        child = host::spawn_merged(exe_path, {"--help"});
    } catch (const std::exception&) {
        return {};
    }
    // The watchdog acts only before the child has been awaited, so the id it ends is still the
    // child's own and never a process that took the number over.
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    const std::int64_t pid = child->pid();
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done_changed.wait_for(lock, help_time_limit, [&] { return done; }))
            host::end_process(pid, 500);
    });
    std::string text;
    char buffer[4096];
    while (text.size() < help_limit) {
        const long count = child->read(buffer, sizeof(buffer));
        if (count <= 0)
            break;
        text.append(buffer, std::min(static_cast<std::size_t>(count), help_limit - text.size()));
    }
    child->close_output();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    done_changed.notify_one();
    watchdog.join();
    const int status = child->wait();
    return {std::move(text), status};
}

std::string help_output(const std::string& exe_path) {
    return run_help(exe_path).text;
}

EdgeChoice locate_edge() {
    const std::string own = resource_path("toolkit/" + host::executable_name("edge_v3_orvane.exe"));
    if (program_file(own, false))
        return {own, {}};
    std::string refused;
    for (const std::string& candidate : host::system_edge_candidates()) {
        const std::optional<FileState> state = program_file(candidate, true);
        if (!state)
            continue;
        const std::optional<std::string> version = version_of(candidate, *state);
        if (version && is_major_three(*version))
            return {candidate, {}};
        if (refused.empty())
            refused = "找到的 " + candidate + (version ? " 是 n2n v." + *version : " 不是 n2n 的 edge") +
                      "，本程序需要 n2n 3.x：" + host::missing_edge_advice();
    }
    return {{}, refused.empty() ? "未找到 n2n 3.x 的 edge 程序，" + host::missing_edge_advice() : refused};
}

std::optional<std::string> edge_missing_message() {
    EdgeChoice choice = locate_edge();
    if (!choice.path.empty())
        return std::nullopt;
    return std::move(choice.problem);
}
