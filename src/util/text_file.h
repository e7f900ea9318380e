// Whole-file reads and one-step replacement for the files under "toolkit".
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A UTF-8 path as the file system expects it (Windows would read a narrow string in its ANSI code page).
std::filesystem::path utf8_path(const std::string& path);
// The reverse: a path as UTF-8 text.
std::string path_utf8(const std::filesystem::path& path);

// The file's bytes; nothing when it does not exist. Throws std::runtime_error when it exists but
// cannot be read.
std::optional<std::string> read_file_bytes(const std::string& path);

// Writes the bytes to a temporary file beside path and renames it over path, so that readers (and
// edge) see either the old content or the new one, never a half-written file, and a full disk
// leaves the old file in place. The bytes are flushed to the disk before the rename and the rename
// after it, so a power loss leaves the old or the new file too. The new file is readable and
// writable by its owner only (POSIX), or stricter where the old file was. Throws
// std::runtime_error; the old file is then unchanged.
void replace_file(const std::string& path, std::string_view bytes);

// Removes the temporary files ("{name}.tmp-" and 12 lowercase hex digits) a replace_file that was
// killed before its rename left in folder,
// those last written at least min_age ago (a younger one may belong to a save still under way in
// another instance). Never throws; gives the number removed. Run at start-up on "toolkit".
int remove_stale_temporary_files(const std::string& folder,
                                 std::chrono::seconds min_age = std::chrono::seconds(10));
