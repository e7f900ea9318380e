#include "util/text_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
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

std::string temporary_name(const fs::path& target) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix = ".tmp-";
    std::uint64_t bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4)
        suffix += digits[bits & 0xF];
    fs::path name = target.filename();
    name += suffix;
    return path_utf8(target.parent_path() / name);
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
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot create a file beside " + path);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            throw std::runtime_error("cannot write " + path);
        }
    }
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old))
        fs::permissions(temporary, old.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(temporary, ec);
        throw std::runtime_error("cannot replace " + path + ": " + reason);
    }
}
