// Helpers shared by the per-system host files.
#pragma once

#include "host/host.h"

#include <string>
#include <string_view>

namespace host {

// A command's captured output as run_command gives it: UTF-8 with invalid bytes dropped, CR LF and
// lone CR turned into LF, trimmed at both ends.
std::string command_output_text(std::string_view bytes);

// An image name in the form process names are compared in: lower-cased ASCII for IgnoreCase.
std::string name_as_matched(std::string_view name, NameMatch match);

} // namespace host
