#include "host/host.h"

#include "support/LeftoverProcesses.h"

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

void end_processes_below(const fs::path& folder) {
    const fs::path root = fs::weakly_canonical(folder);
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        // With a grace, so that the process has gone when this returns: a kill without one is only
        // on its way, and the next test would still see the program running.
        if (!ec && exe.parent_path().parent_path() == root)
            host::end_process(std::strtoll(pid.c_str(), nullptr, 10), 2000);
    }
}
