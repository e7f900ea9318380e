// Which n2n edge the application runs. Its own copy in "toolkit" comes first; without one, an edge
// the system already has is used in place, so that the file capabilities given to it stay valid
// (a copy would lose them), but only when it is n2n 3.x: older versions take other options.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct EdgeChoice {
    // Absolute path of the edge to run; empty when none can be used.
    std::string path;
    // With no path: one line for the user saying what was found and what to do.
    std::string problem;
};

// Looks afresh each time; a candidate's help is run only once for each state of its file.
EdgeChoice locate_edge();

// The connection page's line when no usable edge exists; nothing when an edge is ready.
std::optional<std::string> edge_missing_message();

// The version an n2n help text announces ("3.1.1" from "Welcome to n2n v.3.1.1 for Linux").
std::optional<std::string> n2n_version_of(std::string_view help_text);

// Held by each help run of help_output from the start of its program to its end (at most 5 s), and
// by whoever looks for running edges by name: the help run's process carries an edge's name and
// would pass for a running edge. The name to look for is settled before this is taken (it may need
// a help run).
[[nodiscard]] std::unique_lock<std::mutex> hold_help_runs();

struct HelpRun {
    // stdout and stderr merged, cut at 64 KiB.
    std::string text;
    // Non-zero too for a program that could not be started or was ended for its time.
    int exit_status = -1;
};
// Runs a program with "--help"; a program still running after 5 s is ended.
HelpRun run_help(const std::string& exe_path);

// What a program prints for "--help" (run_help), whatever its exit status. Empty when it cannot be
// started.
std::string help_output(const std::string& exe_path);
