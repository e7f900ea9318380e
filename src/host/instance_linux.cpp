// Linux: where this user's single-instance socket lives and who is at its other end. The socket
// decides which copy gets the user's arguments, so no other user may listen under its name, put a
// file there, or be handed anything through it.
#include "util/Config.h"
#include "util/text_file.h"
#include "util/utf8.h"

#include "host/host.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace host {

namespace {

// A folder only this user may use: theirs, a folder itself rather than a link someone could turn
// elsewhere, and closed to group and others.
std::optional<std::string> refusal_of(const std::string& folder) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        return folder + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return folder + " is not a folder";
    if (info.st_uid != geteuid())
        return folder + " belongs to another user";
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return folder + " is open to other users";
    return std::nullopt;
}

// Named by the uid rather than the home folder, which may be unset or shared (sudo -E).
std::string private_runtime_dir() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && !refusal_of(runtime))
        return runtime;
    const std::string folder = path_utf8(
        fs::temp_directory_path() / (utf8::ascii_lower(CONFIG::APP_NAME) + "-" + std::to_string(geteuid())));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + folder + ": " + std::strerror(errno));
    if (const std::optional<std::string> refusal = refusal_of(folder))
        throw std::runtime_error(*refusal);
    return folder;
}

} // namespace

InstanceNames instance_names(std::string_view base_name) {
    const std::string folder = private_runtime_dir() + "/" + std::string(base_name);
    return {folder + ".socket", folder + ".lock"};
}

bool local_peer_is_current_user(std::intptr_t descriptor) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof(peer) && peer.uid == geteuid();
}

bool owned_by_another_user(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && info.st_uid != geteuid();
}

} // namespace host
