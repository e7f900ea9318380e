// Pieces of the Linux host operations shared between their files, or exposed so that tests can run
// them against a folder of their own.
#pragma once

#include "host/host.h"

#include <functional>
#include <string>

namespace host::linux_internal {

// The machine code chosen from a /sys/class/net-shaped folder, falling back to a machine-id file.
std::string machine_code_from(const std::string& net_dir, const std::string& machine_id_file);

// The Exec value of the autostart entry: the executable as one quoted argument, then "auto".
std::string autostart_exec(const std::string& executable);

// The program the autostart entry starts: the launcher on PATH (<prefix>/bin/<name>, a link to the
// executable in <prefix>/lib/lanvoy) when the executable is an installed one, else the executable.
std::string autostart_program(const std::string& executable);

// Where the autostart entry lives: $XDG_CONFIG_HOME/autostart/<APP_NAME>.desktop, the config
// home defaulting to ~/.config. Empty when no home folder is known.
std::string autostart_entry_path();

// A small file of /proc read whole. A process can end while its files are read: the read then
// fails with ESRCH, which gives empty text instead of an exception.
std::string read_proc_file(const std::string& path);

// end_process for a process told apart by still_target, which is asked again before each signal:
// Linux gives no handle that would keep a process number from being handed to another program.
EndOutcome end_process_while(std::int64_t pid, int grace_ms, const std::function<bool()>& still_target);

} // namespace host::linux_internal
