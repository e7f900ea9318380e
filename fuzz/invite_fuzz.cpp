// Any text as an invite link: the parser never crashes, and whatever it accepts passes the field
// checks and builds a link that reads back as the same invite.
#include "edge/Invite.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const InviteParse parsed = parse_invite(find_invite_link(text));
    if (!parsed.invite) {
        if (parsed.error.empty())
            std::abort();
        return 0;
    }
    if (!invite_error(*parsed.invite).empty() ||
        parse_invite(build_invite_link(*parsed.invite)).invite != parsed.invite)
        std::abort();
    for (const auto& [option, value] : invite_conf_changes(*parsed.invite))
        if (value && value->find_first_of("\r\n") != std::string::npos)
            std::abort();
    return 0;
}
