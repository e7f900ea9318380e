// The members of the virtual LAN as edge sees them, made from its management replies: who, at
// which virtual address, directly or through the supernode, and how long ago last heard from.
#pragma once

#include "edge/EdgeManagement.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Member {
    std::string mac;            // "CA:FC:9F:BF:37:5B"
    std::string name;           // the peer's description, may be ""
    std::string virtual_ip;     // "" when neither edge nor the neighbour table knows it
    std::string path;           // "直连", "中转" or "" for a mode edge did not name
    std::string public_address; // the peer's socket as edge sees it
    std::int64_t last_seen = 0; // Unix seconds, 0 = never
    bool operator==(const Member&) const = default;
};

struct SupernodeState {
    std::string address; // "" when edge lists no supernode
    bool online = false;
    bool operator==(const SupernodeState&) const = default;
};

// Edge passes on whatever a peer calls itself: control characters go, and the length is capped at
// max_bytes on a character boundary, with ellipsis after a cut. The text must be valid UTF-8.
std::string display_text(std::string_view text, std::size_t max_bytes, std::string_view ellipsis = {});

// Hardware address (upper case, colons) to IPv4 address, from the TAP device's neighbour table.
using NeighbourMap = std::map<std::string, std::string>;

// One member per MAC; a name under several MACs (a peer that restarted) keeps only the one seen
// last. Sorted by name, unnamed members after the named ones, then by address. The neighbour map
// is asked only for members whose row carries no address.
std::vector<Member> merge_members(const std::vector<mgmt::Row>& edge_rows,
                                  const std::function<NeighbourMap()>& neighbours);

// The supernode edge uses now ("current"), else the first one listed. Online while it was heard
// from within the last minute; edge registers every 20 s, so two lost answers are forgiven.
SupernodeState supernode_state(const std::vector<mgmt::Row>& supernode_rows, std::int64_t now);

// "刚刚" under 10 s, "N秒前" under a minute, "N分钟前" beyond; "—" for never.
std::string last_seen_text(std::int64_t last_seen, std::int64_t now);

// What one refresh found: either a failure text or the supernode and the members.
struct MembersRefresh {
    std::string failure;
    SupernodeState supernode;
    std::vector<Member> members;
    std::int64_t now = 0; // the time the last-seen texts count from
    // Rows were lost on the way (mgmt::Reply::complete): the list may lack members.
    bool incomplete = false;
    // Rows edge sent beyond mgmt::kMaxRows, left out of the list.
    std::size_t members_left_out = 0;
};

// Both requests to the management port of our own running edge (find_own_edge), the neighbour table
// of tap_device (every device when ""), and the merge. Nothing is asked while another user's socket
// shares the port (host::udp_port_held_by): its answers could be anyone's.
MembersRefresh refresh_own_edge_members(std::uint16_t port, const std::string& tap_device, std::int64_t now);

// Both requests to edge's management port, the neighbour table of tap_device (every device when
// ""), and the merge.
MembersRefresh refresh_members(std::uint16_t port, const std::string& tap_device, std::int64_t now);

// The same with the neighbour table given, for tests and measurements.
MembersRefresh refresh_members(std::uint16_t port, const std::function<NeighbourMap()>& neighbours,
                               std::int64_t now);
