// A temporary application base directory for tests that start edge: "toolkit" holds the fake edge
// (tests/fake_edge) under edge's image name, "Resource" a copy of the project's resources. It is the
// application's base directory while the object lives; on destruction every process still running
// from the folder is ended and the folder removed.
#pragma once

#include "support/ScratchDir.h"

#include <string>
#include <vector>

class FakeRuntime {
public:
    FakeRuntime();
    ~FakeRuntime();
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    std::string path() const;
    // Absolute path of a file below the base directory.
    std::string file(const std::string& relative) const;
    // toolkit/edge_v3_orvane (the fake edge) and toolkit/edge.conf.
    std::string edge_path() const;
    std::string conf_path() const;

    // Writes a parameter file (CR LF line ends); "--fake-..." lines steer the fake edge.
    void write_conf(const std::string& path, const std::vector<std::string>& lines) const;
    void write_conf(const std::vector<std::string>& lines) const { write_conf(conf_path(), lines); }

    // Another copy of the fake edge, as toolkit/<name>, for tests of process names.
    std::string copy_fake_edge(const std::string& name) const;

    // Ends every process whose executable lies in this folder.
    void end_leftover_processes() const;

private:
    ScratchDir dir_;
    std::string previous_base_;
};
