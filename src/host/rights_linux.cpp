// Linux: what edge needs to configure its network device, and where else an n2n edge may live.
// n2n 3.x sets up its TAP device with ioctls alone, so CAP_NET_ADMIN on the edge file and a
// usable /dev/net/tun let an ordinary user run it; no part of the application needs root.
#include "util/text_file.h"

#include "host/host.h"

#include <fcntl.h>
#include <sys/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace host {

namespace {

bool holds_net_admin(const std::string& path) {
    cap_t caps = cap_get_file(path.c_str());
    if (!caps)
        return false;
    cap_flag_value_t value = CAP_CLEAR;
    const bool read = cap_get_flag(caps, CAP_NET_ADMIN, CAP_PERMITTED, &value) == 0;
    cap_free(caps);
    return read && value == CAP_SET;
}

// pkexec looks a bare name up in the caller's PATH, which for an ordinary Debian user holds no sbin.
std::string setcap_program() {
    for (const char* candidate : {"/usr/sbin/setcap", "/sbin/setcap"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

// The capability works for every local user who can run the file, so the administrator's password
// may go only to a file that nobody but root can replace: the file and every folder on its resolved
// path owned by root, and writable by nobody else. Gives the first place that fails, or nothing.
std::optional<std::string> replaceable_place(const fs::path& resolved) {
    for (fs::path place = resolved;; place = place.parent_path()) {
        struct stat info {};
        if (lstat(place.c_str(), &info) != 0 || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return path_utf8(place);
        if (place == place.root_path())
            return std::nullopt;
    }
}

bool tun_device_opens() {
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

EdgeRights edge_rights(const std::string& edge_path) {
    EdgeRights rights;
    rights.per_program = true;
    rights.edge_path = edge_path;
    rights.superuser = geteuid() == 0;
    rights.tun_device = tun_device_opens();
    if (!edge_path.empty()) {
        rights.capability = holds_net_admin(edge_path);
        // setcap refuses a symbolic link; the right belongs to the file the link leads to.
        std::error_code ec;
        const fs::path target = fs::canonical(utf8_path(edge_path), ec);
        rights.replaceable_place = ec ? edge_path : replaceable_place(target).value_or(std::string());
        const std::string setcap = setcap_program();
        if (rights.replaceable_place.empty() && !setcap.empty())
            rights.grant_command = {"pkexec", setcap, "cap_net_admin+ep", path_utf8(target)};
    }
    rights.sufficient = rights.superuser || (rights.capability && rights.tun_device);
    return rights;
}

std::vector<std::string> protected_install_command(const std::string& edge_path) {
    return {"sudo", "install", "-o", "root", "-g", "root", "-m", "0755", edge_path, "/usr/local/sbin/edge"};
}

std::vector<std::string> edge_user_options() {
    if (geteuid() == 0)
        return {};
    return {"-u", std::to_string(getuid()), "-g", std::to_string(getgid())};
}

std::vector<std::string> system_edge_candidates() {
    std::vector<std::string> candidates;
    auto add = [&](const std::string& path) {
        for (const std::string& known : candidates)
            if (known == path)
                return;
        candidates.push_back(path);
    };
    // Relative and empty entries would depend on the folder the desktop happened to start us in.
    if (const char* path = std::getenv("PATH")) {
        const std::string_view entries(path);
        for (std::size_t start = 0; start <= entries.size();) {
            std::size_t end = entries.find(':', start);
            if (end == std::string_view::npos)
                end = entries.size();
            const std::string_view dir = entries.substr(start, end - start);
            if (!dir.empty() && dir.front() == '/')
                add(std::string(dir) + (dir.back() == '/' ? "edge" : "/edge"));
            start = end + 1;
        }
    }
    add("/usr/sbin/edge");
    add("/usr/local/sbin/edge");
    return candidates;
}

std::string missing_edge_advice() {
    return "请安装 n2n 3.x 的 edge 并授予权限（见 README「在 Linux 上使用」）";
}

} // namespace host
