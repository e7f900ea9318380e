#include "util/text_file.h"

#include "util/file_sync.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

std::filesystem::path utf8_path(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string path_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

constexpr std::string_view temporary_mark = ".tmp-";
constexpr std::size_t temporary_digits = 12;

std::string temporary_name(const fs::path& target) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(temporary_mark);
    std::uint64_t bits = generator();
    for (std::size_t i = 0; i < temporary_digits; ++i, bits >>= 4)
        suffix += digits[bits & 0xF];
    fs::path name = target.filename();
    name += suffix;
    return path_utf8(target.parent_path() / name);
}

// The new file starts private to its owner; a mode the user chose for the old file is kept only
// where it is stricter still (read-only, say), so a save never opens the file to anyone else.
void keep_stricter_mode(const fs::path& target, const fs::path& temporary) {
    constexpr fs::perms private_mode = fs::perms::owner_read | fs::perms::owner_write;
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    if (ec || !fs::exists(old))
        return;
    const fs::perms kept = old.permissions() & private_mode;
    if (kept != private_mode)
        fs::permissions(temporary, kept, ec);
}

} // namespace

std::optional<std::string> read_file_bytes(const std::string& path) {
    const fs::path file = utf8_path(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return std::nullopt;
    if (ec)
        throw std::runtime_error("cannot inspect " + path + ": " + ec.message());
    if (fs::is_directory(status))
        throw std::runtime_error(path + " is a folder");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

void replace_file(const std::string& path, std::string_view bytes) {
    const fs::path target = utf8_path(path);
    const fs::path temporary = utf8_path(temporary_name(target));
    std::error_code ec;
    // The new bytes reach the disk before the rename, so a power loss leaves the old file or the
    // new one, never an empty one under the final name.
    try {
        file_sync::write_synced(temporary, bytes);
    } catch (const std::exception& e) {
        fs::remove(temporary, ec);
        throw std::runtime_error("cannot write " + path + ": " + e.what());
    }
    keep_stricter_mode(target, temporary);
    fs::rename(temporary, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(temporary, ec);
        throw std::runtime_error("cannot replace " + path + ": " + reason);
    }
    file_sync::sync_folder(target.parent_path());
}

namespace {

bool is_temporary_name(const std::string& name) {
    const std::size_t mark = name.rfind(temporary_mark);
    if (mark == std::string::npos || mark == 0 ||
        name.size() - mark - temporary_mark.size() != temporary_digits)
        return false;
    return name.find_first_not_of("0123456789abcdef", mark + temporary_mark.size()) == std::string::npos;
}

} // namespace

int remove_stale_temporary_files(const std::string& folder, std::chrono::seconds min_age) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (fs::directory_iterator it(utf8_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || !is_temporary_name(path_utf8(it->path().filename())))
            continue;
        const auto written = fs::last_write_time(it->path(), ec);
        if (ec || now - written < min_age) {
            ec.clear();
            continue;
        }
        std::error_code removal;
        if (fs::remove(it->path(), removal))
            ++removed;
    }
    return removed;
}
