#include "util/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace file_sync {

namespace {

std::runtime_error failure(const std::string& what, const std::filesystem::path& file, int error) {
    return std::runtime_error("cannot " + what + " " + file.string() + ": " + std::strerror(error));
}

} // namespace

void write_synced(const std::filesystem::path& file, std::string_view bytes) {
    // Exclusive, so that a file or link planted under the name is never written through.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw failure("create", file, errno);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            throw failure("write", file, error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw failure("flush", file, error);
    }
    if (::close(fd) != 0)
        throw failure("close", file, errno);
}

void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace file_sync
