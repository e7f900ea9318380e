// Who joined and who left the virtual LAN, told once each, from the member lists of one run of edge.
// The first complete list only sets what is known; after that a new name is a join and a name gone
// for longer than a minute a departure. While the supernode is out of reach the list says nothing
// about the others, so nobody ages; and a new run of edge starts from a new first list, so a
// reconnect does not announce everybody again.
#pragma once

#include "edge/Members.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MemberWatch {
public:
    static constexpr std::int64_t kGoneSeconds = 60;
    // More notices than this from one list come as one summary line.
    static constexpr std::size_t kMaxNoticesAtOnce = 3;
    // A bound on what is remembered (edge's own row limit is far lower).
    static constexpr std::size_t kMaxKnown = 4096;

    // One refresh's result; the lines to show, "<name> 加入了网络" or "<name> 离开了网络".
    std::vector<std::string> on_refresh(const MembersRefresh& refresh);
    // edge stopped: the next complete list sets what is known afresh.
    void reset();

private:
    struct Seen {
        std::int64_t last_present = 0;
        bool gone = false; // its departure was told
    };
    std::map<std::string, Seen> known_;
    bool have_baseline_ = false;
};

// The name a notice uses: the member's description, else its MAC, cut to a readable length and
// with control characters dropped, since it comes from the other peers.
std::string member_notice_name(const Member& member);
