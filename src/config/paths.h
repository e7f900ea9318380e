#pragma once

#include <string>
#include <string_view>

// The application base directory: the folder of the executable when it holds "Resource" (a
// runtime folder, an installed copy), otherwise the working directory (a development tree).
std::string app_base_dir();

// That choice for an executable in exe_dir started in working_dir.
std::string base_dir_for(const std::string& exe_dir, const std::string& working_dir);

// Overrides the base directory, for tests that lay out a runtime folder of their own.
void set_app_base_dir(std::string dir);

// The base directory joined with a relative path written with "/" (or "\"); separators are
// passed on unchanged.
std::string resource_path(std::string_view relative);

// Where a file the application writes ("config.json", "edge.conf") lives: under "toolkit" while
// that folder takes writes (a build tree, a copy the user unpacked), otherwise in the user's own
// configuration folder for the application (an installed copy, see host::relocated_files_dir).
std::string writable_file(std::string_view name);
