#include "edge/Invite.h"

#include "util/ip_address.h"
#include "util/utf8.h"

#include "edge/InputRules.h"

#include <array>
#include <map>

namespace {

constexpr std::string_view scheme = "lanvoy://";
constexpr std::string_view version = "1";
constexpr std::size_t max_host_bytes = 253;

struct CipherName {
    InviteCipher cipher;
    std::string_view link_name;
    std::string_view shown;
    std::string_view option;
};
constexpr std::array<CipherName, 4> ciphers = {{
    {InviteCipher::Twofish, "twofish", "Twofish", "-A2"},
    {InviteCipher::Aes, "aes", "AES", "-A3"},
    {InviteCipher::ChaCha20, "chacha20", "ChaCha20", "-A4"},
    {InviteCipher::Speck, "speck", "Speck", "-A5"},
}};

const CipherName& cipher_entry(InviteCipher cipher) {
    for (const CipherName& entry : ciphers)
        if (entry.cipher == cipher)
            return entry;
    return ciphers[1];
}

bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Strict percent-decoding: a "%" must start two hex digits; "+" stays a plus, since keys may hold it.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = utf8::ascii_hex_value(text[i + 1]);
        const int low = utf8::ascii_hex_value(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (is_unreserved(c) || c == ':') {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

// A field name is echoed in a refusal only when it is short plain ASCII; anything else could be
// made to read as a different message.
std::string shown_name(std::string_view name) {
    if (name.empty() || name.size() > 16)
        return "";
    for (const char c : name)
        if (!is_unreserved(c))
            return "";
    return "：" + std::string(name);
}

bool is_host_name(std::string_view host) {
    if (host.empty() || host.size() > max_host_bytes)
        return false;
    for (const char c : host)
        if (!is_unreserved(c) || c == '~')
            return false;
    return true;
}

bool is_key(std::string_view key) {
    if (key.empty() || key.size() > max_invite_key_bytes)
        return false;
    for (const char c : key)
        // Quotes, backslashes and "=" are read differently by edge's parameter file reader and by shells.
        if (c < 0x21 || c > 0x7E || c == '"' || c == '\'' || c == '\\' || c == '`' || c == '=')
            return false;
    return true;
}

std::optional<InviteCipher> cipher_of_link_name(std::string_view name) {
    for (const CipherName& entry : ciphers)
        if (entry.link_name == name)
            return entry.cipher;
    return std::nullopt;
}

// The query's fields, each once; the message on the first fault.
using Fields = std::map<std::string, std::string, std::less<>>;
std::optional<std::string> read_fields(std::string_view query, Fields& fields) {
    static const std::array<std::string_view, 7> known = {"v",  "server", "group", "auto",
                                                          "ip", "key",    "cipher"};
    for (bool more = !query.empty(); more;) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        more = amp != std::string_view::npos;
        query = more ? query.substr(amp + 1) : std::string_view();
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            return "邀请链接格式不正确";
        const std::string_view name = pair.substr(0, eq);
        bool is_known = false;
        for (const std::string_view k : known)
            is_known = is_known || k == name;
        if (!is_known)
            return "邀请链接含有不认识的内容" + shown_name(name);
        const auto value = percent_decode(pair.substr(eq + 1));
        if (!value)
            return "邀请链接格式不正确";
        if (!fields.emplace(std::string(name), *value).second)
            return "邀请链接中的内容重复" + shown_name(name);
    }
    return std::nullopt;
}

std::optional<std::string> take_address(const Fields& fields, Invite& invite) {
    const auto ip = fields.find("ip");
    const auto automatic = fields.find("auto");
    if (ip != fields.end() && automatic != fields.end())
        return "邀请不能同时指定虚拟IP和自动分配";
    if (automatic != fields.end()) {
        if (automatic->second != "1")
            return "邀请链接格式不正确";
        invite.address_choice = InviteAddress::Auto;
    } else if (ip != fields.end()) {
        invite.address_choice = InviteAddress::Static;
        invite.address = ip->second;
    }
    return std::nullopt;
}

std::optional<std::string> take_key(const Fields& fields, Invite& invite) {
    if (const auto key = fields.find("key"); key != fields.end())
        invite.key = key->second;
    if (const auto cipher = fields.find("cipher"); cipher != fields.end()) {
        invite.cipher = cipher_of_link_name(cipher->second);
        if (!invite.cipher)
            return "邀请中的加密方式不受支持";
    }
    return std::nullopt;
}

InviteParse refused(std::string message) {
    return InviteParse{std::nullopt, std::move(message)};
}

} // namespace

std::string cipher_display_name(InviteCipher cipher) {
    return std::string(cipher_entry(cipher).shown);
}

std::string invite_error(const Invite& invite, std::string_view whose) {
    const std::string of(whose);
    const std::size_t colon = invite.server.rfind(':');
    if (!is_server_entry(invite.server) || !is_host_name(std::string_view(invite.server).substr(0, colon)))
        return of + "服务器格式不正确，应为 地址:端口";
    if (!is_group_name(invite.group))
        return of + "小组名称不正确：长度6~16位，仅支持大小写字母和数字";
    if (invite.address_choice == InviteAddress::Static && !is_private_ip(invite.address))
        return of + "虚拟IP不在虚拟局域网网段内\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16";
    if (invite.address_choice != InviteAddress::Static && !invite.address.empty())
        return "邀请链接格式不正确";
    if (invite.key && !is_key(*invite.key))
        return of + "密钥不正确：应为1~64个英文字母、数字或符号（不含引号、反斜杠和等号）";
    if (invite.cipher && !invite.key)
        return "邀请指定了加密方式，却没有密钥";
    return "";
}

InviteParse parse_invite(std::string_view link) {
    if (link.size() > max_invite_bytes)
        return refused("邀请链接过长");
    link = utf8::is_valid(link) ? utf8::trim(link) : link;
    if (link.size() < scheme.size() || utf8::ascii_lower(link.substr(0, scheme.size())) != scheme)
        return refused("这不是 Lanvoy 邀请链接（应以 lanvoy://join? 开头）");
    std::string_view rest = link.substr(scheme.size());
    const std::size_t mark = rest.find('?');
    const std::string_view action = rest.substr(0, mark);
    if (mark == std::string_view::npos || (action != "join" && action != "join/"))
        return refused("这不是 Lanvoy 邀请链接（应以 lanvoy://join? 开头）");
    Fields fields;
    if (const auto fault = read_fields(rest.substr(mark + 1), fields))
        return refused(*fault);
    const auto v = fields.find("v");
    if (v == fields.end())
        return refused("邀请链接格式不正确");
    if (v->second != version)
        return refused("邀请链接来自不同版本的 Lanvoy，请更新后再试");
    const auto server = fields.find("server");
    const auto group = fields.find("group");
    if (server == fields.end() || group == fields.end())
        return refused("邀请链接缺少服务器或小组名称");
    Invite invite{server->second, group->second, InviteAddress::Unchanged, "", std::nullopt, std::nullopt};
    if (auto fault = take_address(fields, invite))
        return refused(*fault);
    if (auto fault = take_key(fields, invite))
        return refused(*fault);
    if (std::string fault = invite_error(invite); !fault.empty())
        return refused(fault);
    return InviteParse{std::move(invite), ""};
}

std::string_view find_invite_link(std::string_view text) {
    for (std::size_t at = 0; at + scheme.size() <= text.size(); ++at) {
        if (utf8::ascii_lower(text.substr(at, scheme.size())) != scheme)
            continue;
        std::size_t end = at;
        while (end < text.size() && static_cast<unsigned char>(text[end]) > 0x20 &&
               static_cast<unsigned char>(text[end]) < 0x7F)
            ++end;
        return text.substr(at, end - at);
    }
    return text;
}

std::string build_invite_link(const Invite& invite) {
    std::string link = std::string(scheme) + "join?v=" + std::string(version) +
                       "&server=" + percent_encode(invite.server) + "&group=" + percent_encode(invite.group);
    if (invite.address_choice == InviteAddress::Auto)
        link += "&auto=1";
    else if (invite.address_choice == InviteAddress::Static)
        link += "&ip=" + percent_encode(invite.address);
    if (invite.key)
        link += "&key=" + percent_encode(*invite.key);
    if (invite.cipher)
        link += "&cipher=" + std::string(cipher_entry(*invite.cipher).link_name);
    return link;
}

std::string invite_chat_text(const Invite& invite) {
    std::string text = "加入我的 Lanvoy 虚拟局域网：服务器 " + invite.server + "，小组名称 " + invite.group;
    if (invite.address_choice == InviteAddress::Auto)
        text += "，自动分配IP";
    if (invite.key)
        text += "，含密钥";
    return text + "。用 Lanvoy 打开链接即可加入：" + build_invite_link(invite);
}

InviteParse invite_from_conf(const EdgeConf& conf, bool include_key) {
    const ConnectionFields fields = connection_fields(conf);
    Invite invite{fields.server, fields.group, InviteAddress::Unchanged, "", std::nullopt, std::nullopt};
    if (!fields.address)
        invite.address_choice = InviteAddress::Auto;
    const std::string key = conf.value(edge_option::key);
    if (include_key && !key.empty()) {
        invite.key = key;
        for (const CipherName& entry : ciphers)
            if (conf.contains(std::string(entry.option)))
                invite.cipher = entry.cipher;
    }
    if (fields.server.empty() || fields.group.empty())
        return refused("请先填写服务器和小组名称");
    if (std::string fault = invite_error(invite, "本机设置的"); !fault.empty())
        return refused(fault);
    return InviteParse{std::move(invite), ""};
}

std::vector<std::string> invite_change_lines(const EdgeConf& current, const Invite& invite) {
    const ConnectionFields now = connection_fields(current);
    const auto change = [](const std::string& label, const std::string& from, const std::string& to) {
        if (from == to)
            return label + "：" + to + "（不变）";
        return label + "：" + (from.empty() ? "（空）" : from) + " → " + to;
    };
    std::vector<std::string> lines{change("服务器", now.server, invite.server),
                                   change("小组名称", now.group, invite.group)};
    const std::string from_address = now.address ? *now.address : "自动分配";
    if (invite.address_choice == InviteAddress::Auto)
        lines.push_back(change("虚拟局域网IP", from_address, "自动分配"));
    else if (invite.address_choice == InviteAddress::Static)
        lines.push_back(change("虚拟局域网IP", from_address, invite.address));
    else
        lines.push_back("虚拟局域网IP：" + from_address + "（不变）");
    if (invite.key)
        lines.push_back("密钥：已包含密钥，加密方式 " +
                        cipher_display_name(invite.cipher.value_or(InviteCipher::Aes)));
    else if (!current.value(edge_option::key).empty())
        lines.push_back("密钥：保留本机已设置的密钥");
    return lines;
}

std::vector<ConfChange> invite_conf_changes(const Invite& invite) {
    std::vector<ConfChange> changes{{edge_option::supernode, invite.server},
                                    {edge_option::community, invite.group}};
    if (invite.address_choice == InviteAddress::Auto)
        changes.emplace_back(edge_option::address, std::nullopt);
    else if (invite.address_choice == InviteAddress::Static)
        changes.emplace_back(edge_option::address, invite.address);
    if (!invite.key)
        return changes;
    changes.emplace_back(edge_option::key, *invite.key);
    for (const char* option : edge_option::cipher_options)
        changes.emplace_back(option, std::nullopt);
    if (invite.cipher)
        changes.emplace_back(std::string(cipher_entry(*invite.cipher).option), "");
    return changes;
}
