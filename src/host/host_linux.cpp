// Linux implementation of the host operations.
#include "host/host.h"

#include <unistd.h>

#include <climits>

namespace host {

std::string executable_name(std::string_view windows_name) {
    constexpr std::string_view suffix = ".exe";
    if (windows_name.size() >= suffix.size() && windows_name.substr(windows_name.size() - suffix.size()) == suffix)
        windows_name.remove_suffix(suffix.size());
    return std::string(windows_name);
}

std::string executable_path() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

} // namespace host
