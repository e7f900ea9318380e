// Windows: the single-instance socket is a named pipe. Pipe names are one namespace for the whole
// machine, so the name carries the user's SID, and QLocalServer::UserAccessOption gives the pipe an
// access list that admits that user alone; the lock lies in the user's own temporary folder.
// sddl.h needs windows.h before it.
// clang-format off
#include "util/text_file.h"

#include "host/host.h"
#include "host/windows_util.h"

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <stdexcept>
#include <vector>
// clang-format on

namespace host {

namespace {

std::string user_sid() {
    const std::vector<unsigned char> user = win::token_user(GetCurrentProcess());
    std::string text;
    LPSTR sid = nullptr;
    if (!user.empty() &&
        ConvertSidToStringSidA(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    return text;
}

} // namespace

InstanceNames instance_names(std::string_view base_name) {
    const std::string sid = user_sid();
    if (sid.empty())
        throw std::runtime_error("cannot read the user's SID (error " + std::to_string(GetLastError()) + ")");
    const std::string base(base_name);
    return {base + "-" + sid, path_utf8(std::filesystem::temp_directory_path() / utf8_path(base + ".lock"))};
}

bool local_peer_is_current_user(std::intptr_t) {
    return true;
}

bool owned_by_another_user(const std::string&) {
    return false;
}

} // namespace host
