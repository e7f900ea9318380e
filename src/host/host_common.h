// Helpers shared by the per-system host files.
#pragma once

#include <string>
#include <string_view>

namespace host {

// A command's captured output as run_command gives it: UTF-8 with invalid bytes dropped, CR LF and
// lone CR turned into LF, trimmed at both ends.
std::string command_output_text(std::string_view bytes);

} // namespace host
