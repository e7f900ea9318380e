// Invite links: "lanvoy://join?v=1&server=…&group=…" with optional "auto=1" or "ip=…", "key=…" and
// "cipher=…". A link comes from outside (a chat, a browser, the command line), so every field is
// checked as strictly as the connection page checks what the user types, anything else in the link
// refuses the whole link, and only the named edge options can come of it.
#pragma once

#include "config/edge_conf.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Longer than any link the builder makes with the longest fields, short enough to show or refuse
// without cost.
constexpr std::size_t max_invite_bytes = 1024;
// edge takes longer keys, but a shared secret typed or pasted by people needs no more.
constexpr std::size_t max_invite_key_bytes = 64;

// edge's ciphers that take a key (-A2 … -A5).
enum class InviteCipher { Twofish, Aes, ChaCha20, Speck };

enum class InviteAddress {
    Unchanged, // the joiner keeps the address choice they have
    Auto,      // the supernode assigns one
    Static,    // the address given in the link
};

struct Invite {
    std::string server;
    std::string group;
    InviteAddress address_choice = InviteAddress::Unchanged;
    std::string address; // only for Static
    std::optional<std::string> key;
    // Only with a key; a key without one means edge's default for a key (AES).
    std::optional<InviteCipher> cipher;
    bool operator==(const Invite&) const = default;
};

struct InviteParse {
    std::optional<Invite> invite;
    std::string error; // the message for the user when invite is empty
};

// The link itself, surrounding white space allowed; the scheme in any case, "join" optionally
// followed by "/" (some systems add one when they hand a link over).
InviteParse parse_invite(std::string_view link);

// The first "lanvoy://" word in pasted text (a chat line holds the link after its description),
// or the text itself when it holds none, so that the parser can say what is wrong with it.
std::string_view find_invite_link(std::string_view text);

// The checks the parser makes on the fields, also for an invite built from the parameter file: ""
// when it passes, else the message, which starts with whose ("邀请中的", "本机设置的").
std::string invite_error(const Invite& invite, std::string_view whose = "邀请中的");

// The link for an invite that passes invite_error; fields are percent-encoded.
std::string build_invite_link(const Invite& invite);
// One line for a chat: what the network is, in words, then the link.
std::string invite_chat_text(const Invite& invite);

// What the parameter file offers to invite others with: the server, the group, automatic
// assignment when this machine uses it (a static address is this machine's own and would collide),
// and the key and cipher only when asked to. Refused (with the message) when the file's server or
// group would not pass.
InviteParse invite_from_conf(const EdgeConf& conf, bool include_key);

// What joining changes, one line each, for the confirmation; the key is never shown.
std::vector<std::string> invite_change_lines(const EdgeConf& current, const Invite& invite);

// The parameter file changes that join: server, group, the address choice when the link makes one,
// and with a key the key and the cipher (any cipher option there was goes). Nothing else.
std::vector<ConfChange> invite_conf_changes(const Invite& invite);

// "AES" and so on, as edge names the cipher in "using … cipher."
std::string cipher_display_name(InviteCipher cipher);
