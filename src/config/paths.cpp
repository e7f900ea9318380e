#include "config/paths.h"

#include "util/text_file.h"

#include "host/host.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::mutex base_mutex;
std::optional<std::string> base_override;

} // namespace

// "toolkit" does not count: an installed copy has none (its files live in the user's folder and an
// edge is looked for on the system), while every copy has its pictures.
std::string base_dir_for(const std::string& exe_dir, const std::string& working_dir) {
    std::error_code ec;
    if (!exe_dir.empty() && fs::is_directory(utf8_path(exe_dir) / "Resource", ec))
        return exe_dir;
    return working_dir;
}

std::string app_base_dir() {
    std::lock_guard lock(base_mutex);
    if (!base_override) {
        std::error_code ec;
        base_override = base_dir_for(path_utf8(utf8_path(host::executable_path()).parent_path()),
                                     path_utf8(fs::current_path(ec)));
    }
    return *base_override;
}

void set_app_base_dir(std::string dir) {
    std::lock_guard lock(base_mutex);
    base_override = std::move(dir);
}

std::string resource_path(std::string_view relative) {
    std::string base = app_base_dir();
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    return base + std::string(relative);
}

std::string writable_file(std::string_view name) {
    const std::string toolkit = resource_path("toolkit");
    const std::optional<std::string> elsewhere = host::relocated_files_dir(toolkit);
    return (elsewhere ? *elsewhere : toolkit) + "/" + std::string(name);
}
