#include "util/file_sync.h"
#include "util/text_file.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace file_sync {

namespace {

std::runtime_error failure(const std::string& what, const std::filesystem::path& file) {
    return std::runtime_error("cannot " + what + " " + path_utf8(file) + " (error " +
                              std::to_string(GetLastError()) + ")");
}

} // namespace

void write_synced(const std::filesystem::path& file, std::string_view bytes) {
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw failure("create", file);
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
            const std::runtime_error error = failure("write", file);
            CloseHandle(handle);
            throw error;
        }
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(handle)) {
        const std::runtime_error error = failure("flush", file);
        CloseHandle(handle);
        throw error;
    }
    CloseHandle(handle);
}

// NTFS journals the rename with the file's metadata; there is no folder handle to flush.
void sync_folder(const std::filesystem::path&) {}

} // namespace file_sync
