#include "edge/MemberNotices.h"

#include "util/utf8.h"

#include <set>

namespace {

constexpr std::size_t max_name_bytes = 48;

std::vector<std::string> summarised(std::vector<std::string> joined, std::vector<std::string> left) {
    std::vector<std::string> lines;
    if (joined.size() + left.size() > MemberWatch::kMaxNoticesAtOnce) {
        if (!joined.empty())
            lines.push_back(std::to_string(joined.size()) + " 名成员加入了网络");
        if (!left.empty())
            lines.push_back(std::to_string(left.size()) + " 名成员离开了网络");
        return lines;
    }
    for (const std::string& name : joined)
        lines.push_back(name + " 加入了网络");
    for (const std::string& name : left)
        lines.push_back(name + " 离开了网络");
    return lines;
}

} // namespace

std::string member_notice_name(const Member& member) {
    return display_text(utf8::drop_invalid(member.name.empty() ? member.mac : member.name), max_name_bytes,
                        "…");
}

void MemberWatch::reset() {
    known_.clear();
    have_baseline_ = false;
}

std::vector<std::string> MemberWatch::on_refresh(const MembersRefresh& refresh) {
    if (!refresh.failure.empty())
        return {};
    if (!refresh.supernode.online) {
        // Our own link is down: the others are given their minute again from when it is back.
        for (auto& [name, seen] : known_)
            if (!seen.gone)
                seen.last_present = refresh.now;
        return {};
    }
    std::set<std::string> present;
    for (const Member& member : refresh.members)
        present.insert(member_notice_name(member));
    if (!have_baseline_) {
        if (refresh.incomplete || refresh.members_left_out > 0)
            return {};
        for (const std::string& name : present)
            known_[name] = Seen{refresh.now, false};
        have_baseline_ = true;
        return {};
    }
    std::vector<std::string> joined;
    for (const std::string& name : present) {
        auto [it, added] = known_.try_emplace(name, Seen{refresh.now, false});
        if ((added && known_.size() <= kMaxKnown) || (!added && it->second.gone))
            joined.push_back(name);
        if (added && known_.size() > kMaxKnown)
            known_.erase(it);
        else
            it->second = Seen{refresh.now, false};
    }
    std::vector<std::string> left;
    // A list that may lack rows cannot tell who is gone.
    if (!refresh.incomplete && refresh.members_left_out == 0) {
        for (auto& [name, seen] : known_) {
            if (!present.count(name) && !seen.gone && refresh.now - seen.last_present > kGoneSeconds) {
                seen.gone = true;
                left.push_back(name);
            }
        }
    }
    return summarised(std::move(joined), std::move(left));
}
