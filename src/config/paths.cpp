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

std::string detect_base_dir() {
    std::error_code ec;
    const fs::path exe_dir = utf8_path(host::executable_path()).parent_path();
    if (!exe_dir.empty() && fs::is_directory(exe_dir / "toolkit", ec) &&
        fs::is_directory(exe_dir / "Resource", ec))
        return path_utf8(exe_dir);
    return path_utf8(fs::current_path(ec));
}

} // namespace

std::string app_base_dir() {
    std::lock_guard lock(base_mutex);
    if (!base_override)
        base_override = detect_base_dir();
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
