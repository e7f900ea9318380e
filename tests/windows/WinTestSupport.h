// Helpers for the Windows tests: the child program built beside them, temporary folders and
// bounded waits. Paths are UTF-8, as everywhere in the application.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace wintest {

// The folder holding the running test executable, and win_child.exe built into it.
std::string test_dir();
std::string child_path();

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Copies win_child.exe into dir under another image name and gives the copy's path.
std::string copy_child(const TempDir& dir, const std::string& image_name);

bool file_exists(const std::string& path);
void make_dir(const std::string& path);
void copy_file(const std::string& from, const std::string& to);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// Polls until the condition holds; false when the limit passed first.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// True when the tests run under wine, whose Windows lacks a few facilities; the tests then expect
// the result the application specifies for a missing facility.
bool under_wine();

// Tests that would switch off the firewall, stop the user's edge or expect this machine's code page
// and display settings run under wine only, or on a real Windows when LANVOY_WINDOWS_INTRUSIVE_TESTS
// is set to 1 (a test machine).
bool may_disturb_this_machine();

// A recorded edge transcript from the folder named by LANVOY_FIXTURES.
std::string fixture_path(const std::string& name);

// A real program of the Windows toolkit folder named by LANVOY_WINDOWS_TOOLKIT, or "" when the
// variable is empty (the build was given no such folder).
std::string toolkit_program(const std::string& name);

// A runtime folder as the application's base directory, holding the toolkit's real edge as
// toolkit/edge_v3_orvane.exe, and the registry's network adapter class made absent, as in a fresh
// wine prefix, for the test to add if it wants it; absent again at the end. Only for wine.
class RealEdgeRuntime {
public:
    explicit RealEdgeRuntime(const std::string& toolkit_edge);
    ~RealEdgeRuntime();
    RealEdgeRuntime(const RealEdgeRuntime&) = delete;
    RealEdgeRuntime& operator=(const RealEdgeRuntime&) = delete;

    const TempDir& dir() const { return dir_; }
    const std::string& edge() const { return edge_; }
    // An empty adapter class, as on a Windows machine without TAP adapters.
    void add_network_class();

private:
    TempDir dir_;
    std::string edge_;
};

} // namespace wintest
