// Ends every process whose executable lies in a folder or below it: what a test started from a
// temporary folder and left running. One file per system (LeftoverProcesses_<system>.cpp).
#pragma once

#include <filesystem>

void end_processes_below(const std::filesystem::path& folder);
