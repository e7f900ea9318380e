// Writes that survive a power loss: the data is on the disk before the file takes its final name,
// and the name change itself is on the disk before the caller goes on. One implementation per
// system, chosen by the build.
#pragma once

#include <filesystem>
#include <string_view>

namespace file_sync {

// Creates file, which must not exist yet, writes bytes and flushes them to the disk. On POSIX the
// file is readable and writable by its owner only from the moment it exists: the bytes may be
// secrets. Throws std::runtime_error; a partly written file may then remain for the caller to remove.
void write_synced(const std::filesystem::path& file, std::string_view bytes);

// Makes a rename inside folder durable where the system needs that asked for (POSIX); elsewhere
// nothing. Failures are ignored: the rename has happened, only its durability is in doubt.
void sync_folder(const std::filesystem::path& folder);

} // namespace file_sync
