#include "edge/Members.h"

#include "util/ip_address.h"
#include "util/utf8.h"

#include "host/host.h"

#include "edge/EdgeRunner.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace {

constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxAddressBytes = 64;
constexpr std::int64_t kSupernodeSilenceLimit = 60;

// "AA:BB:CC:DD:EE:FF" in upper case, or "" when the text is no such address.
std::string normal_mac(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (text.size() != 17)
        return {};
    std::string mac(text);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i % 3 == 2) {
            if (mac[i] != ':')
                return {};
        } else if (const int value = utf8::ascii_hex_value(mac[i]); value >= 0) {
            mac[i] = kDigits[value];
        } else {
            return {};
        }
    }
    return mac;
}

// ASCII whatever the locale: in a single-byte locale the C library counts bytes above 0x7F as letters.
bool is_address_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == ':' || c == '[' || c == ']' || c == '%';
}

std::string address_text(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), is_address_character);
    return plain && text.size() <= kMaxAddressBytes ? std::string(text) : std::string();
}

std::string path_of(std::string_view mode) {
    if (mode == "p2p")
        return "直连";
    if (mode == "pSp")
        return "中转";
    return {};
}

auto sort_key(const Member& m) {
    return std::make_tuple(m.name.empty(), std::string_view(m.name), std::string_view(m.virtual_ip),
                           std::string_view(m.mac));
}

// The row's member, or nothing when its hardware address is not one.
std::optional<Member> member_of(const mgmt::Row& row) {
    Member member;
    member.mac = normal_mac(mgmt::text_field(row, "macaddr"));
    if (member.mac.empty())
        return std::nullopt;
    member.name = display_text(mgmt::text_field(row, "desc"), kMaxNameBytes);
    const std::string_view ip4 = mgmt::text_field(row, "ip4addr");
    const std::string_view ip = ip4.substr(0, ip4.find('/'));
    member.virtual_ip = is_dotted_ipv4(ip) ? std::string(ip) : std::string();
    member.path = path_of(mgmt::text_field(row, "mode"));
    member.public_address = address_text(mgmt::text_field(row, "sockaddr"));
    member.last_seen = std::max<std::int64_t>(0, mgmt::integer_field(row, "last_seen").value_or(0));
    return member;
}

// Of two entries for one peer the one heard from last; on a tie the lower hardware address, so that
// the choice does not depend on the order of the rows or of a hash table.
bool supersedes(const Member& a, const Member& b) {
    return a.last_seen != b.last_seen ? a.last_seen > b.last_seen : a.mac < b.mac;
}

// Of the members the one entry per hardware address heard from last, and of those one per name:
// their positions, in no particular order.
std::vector<std::size_t> latest_of_each_peer(const std::vector<Member>& members) {
    std::unordered_map<std::string_view, std::size_t> latest_by_mac;
    latest_by_mac.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto [at, fresh] = latest_by_mac.try_emplace(members[i].mac, i);
        if (!fresh && members[i].last_seen >= members[at->second].last_seen)
            at->second = i;
    }
    std::unordered_map<std::string_view, std::size_t> latest_by_name;
    latest_by_name.reserve(latest_by_mac.size());
    for (const auto& [mac, i] : latest_by_mac) {
        if (members[i].name.empty())
            continue;
        const auto [at, fresh] = latest_by_name.try_emplace(members[i].name, i);
        if (!fresh && supersedes(members[i], members[at->second]))
            at->second = i;
    }
    std::vector<std::size_t> kept;
    kept.reserve(latest_by_mac.size());
    for (const auto& [mac, i] : latest_by_mac)
        if (members[i].name.empty() || latest_by_name.at(members[i].name) == i)
            kept.push_back(i);
    return kept;
}

// The neighbour table is read only when a kept member's row carries no address.
void fill_addresses_from(const std::function<NeighbourMap()>& neighbours, std::vector<Member>& members,
                         const std::vector<std::size_t>& kept) {
    std::optional<NeighbourMap> table;
    for (const std::size_t i : kept) {
        Member& member = members[i];
        if (!member.virtual_ip.empty())
            continue;
        if (!table)
            table = neighbours();
        const auto found = table->find(member.mac);
        if (found != table->end() && is_dotted_ipv4(found->second))
            member.virtual_ip = found->second;
    }
}

// Leaves the members at the given positions, in that order, and drops the rest. In place: a second
// vector of a thousand members would make the allocator return and fetch its pages on every refresh.
void keep_in_order(std::vector<Member>& members, const std::vector<std::size_t>& positions) {
    constexpr std::size_t kDropped = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> place(members.size(), kDropped); // where the member now at i belongs
    for (std::size_t p = 0; p < positions.size(); ++p)
        place[positions[p]] = p;
    // Each swap puts one member in its place for good.
    for (std::size_t i = 0; i < members.size(); ++i) {
        while (place[i] != kDropped && place[i] != i) {
            const std::size_t target = place[i];
            std::swap(members[i], members[target]);
            std::swap(place[i], place[target]);
        }
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(positions.size()), members.end());
}

} // namespace

std::string display_text(std::string_view text, std::size_t max_bytes, std::string_view ellipsis) {
    std::string out;
    out.reserve(std::min(text.size(), max_bytes) + ellipsis.size());
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    if (out.size() > max_bytes) {
        std::size_t cut = max_bytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        out += ellipsis;
    }
    return out;
}

std::vector<Member> merge_members(const std::vector<mgmt::Row>& edge_rows,
                                  const std::function<NeighbourMap()>& neighbours) {
    std::vector<Member> members;
    members.reserve(edge_rows.size());
    for (const mgmt::Row& row : edge_rows)
        if (std::optional<Member> member = member_of(row))
            members.push_back(std::move(*member));
    std::vector<std::size_t> kept = latest_of_each_peer(members);
    if (neighbours)
        fill_addresses_from(neighbours, members, kept);
    // Positions are sorted, not members: a member is five strings to swap.
    std::sort(kept.begin(), kept.end(), [&members](std::size_t a, std::size_t b) {
        return sort_key(members[a]) < sort_key(members[b]);
    });
    keep_in_order(members, kept);
    return members;
}

SupernodeState supernode_state(const std::vector<mgmt::Row>& supernode_rows, std::int64_t now) {
    if (supernode_rows.empty())
        return {};
    const auto current = std::find_if(supernode_rows.begin(), supernode_rows.end(), [](const mgmt::Row& row) {
        return mgmt::integer_field(row, "current").value_or(0) != 0;
    });
    const mgmt::Row& row = current != supernode_rows.end() ? *current : supernode_rows.front();
    const std::int64_t last_seen = mgmt::integer_field(row, "last_seen").value_or(0);
    return {address_text(mgmt::text_field(row, "sockaddr")),
            last_seen > 0 && now - last_seen <= kSupernodeSilenceLimit};
}

std::string last_seen_text(std::int64_t last_seen, std::int64_t now) {
    if (last_seen <= 0)
        return "—";
    const std::int64_t ago = now - last_seen;
    if (ago < 10)
        return "刚刚";
    if (ago < 60)
        return std::to_string(ago) + "秒前";
    return std::to_string(ago / 60) + "分钟前";
}

MembersRefresh refresh_members(std::uint16_t port, const std::function<NeighbourMap()>& neighbours,
                               std::int64_t now) {
    MembersRefresh refresh;
    refresh.now = now;
    const mgmt::QueryResult result = mgmt::query(port, {"edges", "supernodes"});
    const mgmt::Reply& edges = result.replies.at(0);
    const mgmt::Reply& supernodes = result.replies.at(1);
    if (!result.failure.empty()) {
        refresh.failure = result.failure;
    } else if (!edges.error.empty()) {
        refresh.failure = "edge 拒绝了请求（" + display_text(edges.error, kMaxNameBytes) + "）";
    } else if (!edges.answered()) {
        refresh.failure = "edge 未回复成员列表";
    } else {
        refresh.members = merge_members(edges.rows, neighbours);
        refresh.supernode = supernode_state(supernodes.rows, now);
        refresh.incomplete = !edges.complete() || (supernodes.error.empty() && !supernodes.complete());
        refresh.members_left_out = edges.dropped_rows;
    }
    return refresh;
}

MembersRefresh refresh_own_edge_members(std::uint16_t port, const std::string& tap_device, std::int64_t now) {
    MembersRefresh refresh;
    refresh.now = now;
    const std::optional<std::int64_t> edge = find_own_edge();
    if (!edge)
        refresh.failure = "edge 未运行";
    else if (!host::udp_port_held_by(port, *edge))
        refresh.failure = "管理端口 127.0.0.1:" + std::to_string(port) + " 被其他程序占用";
    else
        refresh = refresh_members(port, tap_device, now);
    return refresh;
}

MembersRefresh refresh_members(std::uint16_t port, const std::string& tap_device, std::int64_t now) {
    return refresh_members(
        port,
        [&tap_device] {
            NeighbourMap map;
            for (const host::Neighbour& neighbour : host::neighbour_table(tap_device))
                map.emplace(neighbour.mac, neighbour.ip);
            return map;
        },
        now);
}
