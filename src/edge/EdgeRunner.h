// Starting, finding and stopping n2n's edge, and reading its output line by line. Edge is known
// only by its image name: a process handle is never kept between operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using LineCallback = std::function<void(const std::string& line)>;
using StartCallback = std::function<void(bool started)>;
using ExitCallback = std::function<void(bool success, int exit_status)>;

// Edge's image name on this system ("edge_v3_orvane.exe" on Windows) and its absolute path under
// the application's "toolkit" folder.
std::string edge_image_name();
std::string edge_executable_path();

// Starts exe_path with args, stdout and stderr merged, and reads the output on a detached thread
// of its own. Every line goes to callback as soon as its line feed arrives; success_callback(true)
// follows every line holding "starting n2n edge"; finished_callback(exit_status == 0, exit_status)
// comes exactly once, after the output has ended and the process has exited. Any callback may be
// empty. A callback that throws stops the reading: the pipe is closed, the process awaited and
// finished_callback still called. Returns the process id at once; throws std::runtime_error when
// the process cannot be created, and then no callback is ever called.
std::int64_t run_exe_with_output(const std::string& exe_path, const std::vector<std::string>& args = {},
                                 LineCallback callback = {}, StartCallback success_callback = {},
                                 ExitCallback finished_callback = {});

// The text of one output line: strict UTF-8, otherwise the system's code page with replacement
// characters; trailing white space removed, leading white space kept.
std::string decode_output_line(std::string_view bytes);

// Whether any process with edge's image name (compared lower-cased) runs. Throws when the process
// list cannot be read.
bool check_edge_running();

// Edge's management port when the parameter file's "-t" sets none, and the port a "-t" value gives
// (the default for an empty or unusable one).
constexpr std::uint16_t default_management_port = 5644;
std::uint16_t edge_management_port(const std::string& t_value);

// Ends every edge process, one after the other: a termination request (where the system needs it,
// edge's management command "stop" on management_port, see host::end_edge_process), up to 5 s of
// grace, then a kill that is not awaited. Writes "{image name} 已结束" or "结束失败" for each, the
// latter also when the system refuses to end it. Processes that vanish are skipped; a failure to
// read the process list is thrown.
void stop_edge_processes(std::uint16_t management_port = default_management_port);

// Runs edge with "--help" and tells whether it shows an adapter it can use
// (host::edge_help_shows_adapter). A failed or silent help run gives false; an edge the system
// will not start without administrator rights is thrown as such.
bool check_available_tap(const std::string& edge_path = edge_executable_path());
