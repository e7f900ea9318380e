// Starting, finding and stopping n2n's edge, and reading its output line by line. Edge is known by
// what makes it ours (own_edge): a process handle is never kept between operations.
#pragma once

#include "host/host.h"

#include "config/edge_conf.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using LineCallback = std::function<void(const std::string& line)>;
using StartCallback = std::function<void(bool started)>;
using ExitCallback = std::function<void(bool success, int exit_status)>;

// The edge in use (locate_edge: the application's own in "toolkit", else an n2n 3.x edge of the
// system) by its image name and absolute path; with none, the application's own names, so that a
// start fails as a missing program.
std::string edge_image_name();
std::string edge_executable_path();

// Edge's command line after its path for a run from the parameter file: the file, then the option
// that keeps edge in the foreground where the system has one, then those that keep it running as
// the user who starts it (host::edge_user_options). Edge reads options after the file, so they
// hold even when the file has lost or changed them.
std::vector<std::string> edge_arguments(const std::string& conf_path);

// The longest output line handed on, in bytes; the rest of a longer line is dropped up to its line
// feed, so output without line feeds cannot make the reader hold unbounded text.
constexpr std::size_t max_output_line_bytes = 64 * 1024;

// Splits output that arrives in pieces into lines, looking at every byte once.
class OutputLineSplitter {
public:
    // Calls deliver with every line the piece completes (without its line feed).
    template <typename Deliver> void feed(std::string_view piece, Deliver&& deliver) {
        for (;;) {
            const std::size_t feed = piece.find('\n');
            keep(piece.substr(0, feed));
            if (feed == std::string_view::npos)
                return;
            deliver(std::string_view(pending_));
            pending_.clear();
            dropping_ = false;
            piece.remove_prefix(feed + 1);
        }
    }
    // The last line when the output ended without a line feed.
    template <typename Deliver> void finish(Deliver&& deliver) {
        if (!pending_.empty())
            deliver(std::string_view(pending_));
        pending_.clear();
        dropping_ = false;
    }

private:
    void keep(std::string_view part);

    std::string pending_;
    bool dropping_ = false;
};

// Starts exe_path with args, stdout and stderr merged, and reads the output on a detached thread
// of its own. Every line goes to callback as soon as its line feed arrives; success_callback(true)
// follows every line holding "starting n2n edge"; finished_callback(exit_status == 0, exit_status)
// comes exactly once, after the output has ended and the process has exited (with exit status -1
// when the exit cannot be awaited). Lines longer than max_output_line_bytes are cut there. Any
// callback may be empty. A callback that throws stops the reading: the pipe is closed, the process awaited
// and finished_callback still called. Returns the process id at once; throws std::runtime_error when the
// process cannot be created, and then no callback is ever called.
std::int64_t run_exe_with_output(const std::string& exe_path, const std::vector<std::string>& args = {},
                                 LineCallback callback = {}, StartCallback success_callback = {},
                                 ExitCallback finished_callback = {});

// The text of one output line: strict UTF-8, otherwise the system's code page with replacement
// characters; trailing white space removed, leading white space kept.
std::string decode_output_line(std::string_view bytes);

// The application's own edge as host::is_own_edge tells it from other programs: the edge in use,
// started with the application's parameter file, by this user.
host::OwnEdge own_edge();

// The process id of a running edge of our own (own_edge; the image name compared lower-cased), or
// nothing. The edge found last time is looked at first. Throws when the process list cannot be
// read.
std::optional<std::int64_t> find_own_edge();
bool check_edge_running();

// Every running edge of our own, from a full look at every process: slower than find_own_edge,
// which may miss for a while an edge that took over the number of an earlier process.
std::vector<host::ProcessInfo> own_edges(const host::OwnEdge& edge = own_edge());

// Ends every edge process of our own (own_edge), one after the other: a termination request (where the system
// needs it, edge's management command "stop" on management_port, see host::end_edge_process), up to grace
// for it to end, then a kill that is not awaited. Writes "{image name} 已结束" or "结束失败" for each, the
// latter also when the system refuses to end it. Processes that vanish are skipped; a failure to
// read the process list is thrown.
constexpr std::chrono::milliseconds edge_stop_grace{5000};
void stop_edge_processes(std::uint16_t management_port = default_management_port,
                         std::chrono::milliseconds grace = edge_stop_grace);

// What edge's help says about the adapters it could open.
enum class AdapterProbe {
    Usable,
    // None listed while an edge of ours runs: Windows edge leaves out an adapter another edge holds,
    // so the adapter may well exist.
    HeldByEdge,
    // None usable, though the system has one: another program may hold it.
    Missing,
    // None usable, and the system's own adapter list has none (host::check_tap_interface).
    NotInstalled,
};

// Runs edge with "--help" and tells whether it shows an adapter it can use
// (host::edge_help_shows_adapter). A failed or silent help run, or one ended after its 5 s, shows
// none; an edge the system will not start without administrator rights is thrown as such.
AdapterProbe check_available_tap(const std::string& edge_path = edge_executable_path());
