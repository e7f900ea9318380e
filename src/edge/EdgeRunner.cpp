#include "edge/EdgeRunner.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"
#include "util/text_file.h"
#include "util/utf8.h"

#include "host/host.h"

#include "config/paths.h"
#include "edge/EdgeLocator.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr std::string_view start_marker = "starting n2n edge";

std::string_view without_trailing_space(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    if (trimmed.empty())
        return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

struct Reader {
    std::unique_ptr<host::Child> child;
    LineCallback on_line;
    StartCallback on_start;
    ExitCallback on_exit;

    void deliver(std::string_view bytes) const {
        const std::string line = decode_output_line(bytes);
        if (on_line)
            on_line(line);
        if (on_start && line.find(start_marker) != std::string::npos)
            on_start(true);
    }

    // Hands on each line as soon as its line feed is in, so a partly filled buffer never holds
    // back a line that is complete.
    void read_lines() const {
        OutputLineSplitter splitter;
        const auto hand_on = [this](std::string_view line) { deliver(line); };
        char buffer[4096];
        for (;;) {
            const long count = child->read(buffer, sizeof(buffer));
            if (count <= 0)
                break;
            splitter.feed(std::string_view(buffer, static_cast<std::size_t>(count)), hand_on);
        }
        splitter.finish(hand_on);
    }

    void run() const {
        try {
            read_lines();
        } catch (...) {
            // A failing callback ends the reading; the process is still awaited and reported.
        }
        child->close_output();
        // The exit is reported even when it cannot be awaited: the connection controller waits
        // for it before it resumes its clock.
        int status = -1;
        try {
            status = child->wait();
        } catch (...) {
            write_diagnostic_line(current_exception_text());
        }
        try {
            if (on_exit)
                on_exit(status == 0, status);
        } catch (...) {
            // Nothing is left to report to: the thread ends.
        }
    }
};

} // namespace

void OutputLineSplitter::keep(std::string_view part) {
    if (dropping_)
        return;
    const std::size_t room = max_output_line_bytes - pending_.size();
    pending_.append(part.substr(0, room));
    dropping_ = part.size() > room;
}

std::vector<std::string> edge_arguments(const std::string& conf_path) {
    std::vector<std::string> args{conf_path};
    if (std::string foreground = host::edge_foreground_option(); !foreground.empty())
        args.push_back(std::move(foreground));
    for (std::string& option : host::edge_user_options())
        args.push_back(std::move(option));
    return args;
}

namespace {

// Both names follow from where the edge in use lies; an empty path means none was found.
std::string image_name_at(const std::string& located) {
    return located.empty() ? host::executable_name("edge_v3_orvane.exe")
                           : path_utf8(utf8_path(located).filename());
}

std::string executable_at(const std::string& located) {
    return located.empty() ? resource_path("toolkit/" + host::executable_name("edge_v3_orvane.exe"))
                           : located;
}

host::OwnEdge own_edge_at(const std::string& located) {
    return {image_name_at(located), executable_at(located), writable_file("edge.conf")};
}

} // namespace

std::string edge_image_name() {
    return image_name_at(locate_edge().path);
}

std::string edge_executable_path() {
    return executable_at(locate_edge().path);
}

std::int64_t run_exe_with_output(const std::string& exe_path, const std::vector<std::string>& args,
                                 LineCallback callback, StartCallback success_callback,
                                 ExitCallback finished_callback) {
    auto reader = std::make_shared<Reader>();
    reader->child = host::spawn_merged(exe_path, args);
    reader->on_line = std::move(callback);
    reader->on_start = std::move(success_callback);
    reader->on_exit = std::move(finished_callback);
    const std::int64_t pid = reader->child->pid();
    std::thread([reader] { reader->run(); }).detach();
    return pid;
}

std::string decode_output_line(std::string_view bytes) {
    const std::string text = utf8::is_valid(bytes) ? std::string(bytes) : host::decode_system_codepage(bytes);
    return std::string(without_trailing_space(text));
}

host::OwnEdge own_edge() {
    return own_edge_at(locate_edge().path);
}

std::optional<std::int64_t> find_own_edge() {
    // An edge keeps its process id for its whole run, so the one found last time is nearly always
    // the answer of the next second's check.
    static std::atomic<std::int64_t> last_found{0};
    // Locating may run edge's help, which takes the lock below: it happens first.
    const std::string located = locate_edge().path;
    // The parameter file's path is looked up only once a process of edge's name is found: most
    // seconds find none.
    std::optional<host::OwnEdge> edge;
    const std::unique_lock no_help_run = hold_help_runs();
    const std::optional<std::int64_t> found = host::find_process(
        image_name_at(located), host::NameMatch::IgnoreCase, last_found, [&](std::int64_t pid) {
            if (!edge)
                edge = own_edge_at(located);
            return host::is_own_edge(pid, *edge);
        });
    last_found = found.value_or(0);
    return found;
}

bool check_edge_running() {
    return find_own_edge().has_value();
}

std::vector<host::ProcessInfo> own_edges(const host::OwnEdge& edge) {
    const std::string wanted = utf8::ascii_lower(edge.image_name);
    std::vector<host::ProcessInfo> processes = [] {
        const std::unique_lock no_help_run = hold_help_runs();
        return host::list_processes();
    }();
    std::erase_if(processes, [&](const host::ProcessInfo& process) {
        return utf8::ascii_lower(process.image_name) != wanted || !host::is_own_edge(process.pid, edge);
    });
    return processes;
}

void stop_edge_processes(std::uint16_t management_port, std::chrono::milliseconds grace) {
    const host::OwnEdge edge = own_edge();
    for (const host::ProcessInfo& process : own_edges(edge)) {
        switch (host::end_edge_process(process.pid, management_port, static_cast<int>(grace.count()), edge)) {
        case host::EndOutcome::Ended:
            write_diagnostic_line(process.image_name + " 已结束");
            break;
        case host::EndOutcome::Killed:
        case host::EndOutcome::Refused:
            write_diagnostic_line("结束失败");
            break;
        case host::EndOutcome::Gone:
            break;
        }
    }
}

namespace {

// A system that cannot be asked may well have one: the user then hears the cautious words.
bool system_lists_adapter() {
    try {
        return host::check_tap_interface();
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

AdapterProbe check_available_tap(const std::string& edge_path) {
    // Without this the refused start would read as a missing adapter.
    if (host::requires_elevation(edge_path))
        throw std::runtime_error(host::executable_name("edge_v3_orvane.exe") +
                                 " 需要管理员权限才能运行，请以管理员身份运行 " +
                                 std::string(CONFIG::APP_NAME));
    // A help that never ends would hold the start, and the clock it paused, for good.
    const HelpRun help = run_help(edge_path);
    const bool answered = help.exit_status == 0 && !utf8::trim(help.text).empty();
    if (answered && host::edge_help_shows_adapter(help.text))
        return AdapterProbe::Usable;
    if (answered && check_edge_running())
        return AdapterProbe::HeldByEdge;
    return system_lists_adapter() ? AdapterProbe::Missing : AdapterProbe::NotInstalled;
}
