#include "edge/ConnectionTrouble.h"

#include <array>

namespace {

struct Rule {
    std::string_view phrase;
    EdgeTrouble trouble;
};

// edge 3.1.1's own words (edge_utils.c, tuntap_linux.c, wintap.c).
constexpr std::array<Rule, 6> rules = {{
    {"MAC or IP address already in use", EdgeTrouble::AddressInUse},
    {"username or password not recognized", EdgeTrouble::AuthRefused},
    {"supernode not responding", EdgeTrouble::SupernodeSilent},
    {"tuntap open() error", EdgeTrouble::AdapterUnavailable},
    {"tuntap ioctl(TUNSETIFF", EdgeTrouble::AdapterUnavailable},
    {"No Windows tap devices found", EdgeTrouble::AdapterUnavailable},
}};

constexpr std::string_view registered_phrase = "[OK] edge <";

// How long a state outlives its last line: a few repeats of the refusal (every 3 s), one missed
// "not responding" (every 15 s). An adapter that cannot be opened ends the run, so it stays.
ConnectionTrouble::Clock::duration lapse(EdgeTrouble trouble) {
    switch (trouble) {
    case EdgeTrouble::AddressInUse:
    case EdgeTrouble::AuthRefused:
        return std::chrono::seconds(10);
    case EdgeTrouble::SupernodeSilent:
        return std::chrono::seconds(25);
    default:
        return ConnectionTrouble::Clock::duration::max();
    }
}

} // namespace

std::string trouble_text(EdgeTrouble trouble) {
    switch (trouble) {
    case EdgeTrouble::AddressInUse:
        return "服务器仍保留着上一次的连接，暂时拒绝这个IP或MAC地址；约一到两分钟后会自动恢复，勾选“自动分配”"
               "可以避开";
    case EdgeTrouble::AuthRefused:
        return "服务器拒绝了身份验证：用户名或密码不被认可";
    case EdgeTrouble::SupernodeSilent:
        return "服务器没有响应，正在重试：请检查服务器地址、端口和网络";
    case EdgeTrouble::AdapterUnavailable:
        return "无法打开虚拟网卡：请确认网卡驱动已安装，且没有被其他程序占用";
    case EdgeTrouble::None:
        break;
    }
    return "";
}

std::string trouble_short_text(EdgeTrouble trouble) {
    switch (trouble) {
    case EdgeTrouble::AddressInUse:
        return "服务器仍保留上次连接，稍后自动恢复";
    case EdgeTrouble::AuthRefused:
        return "身份验证被拒绝";
    case EdgeTrouble::SupernodeSilent:
        return "服务器没有响应";
    case EdgeTrouble::AdapterUnavailable:
        return "无法打开虚拟网卡";
    case EdgeTrouble::None:
        break;
    }
    return "";
}

std::string reported_cipher(std::string_view line) {
    constexpr std::string_view before = "using ";
    constexpr std::string_view after = " cipher.";
    const std::size_t end = line.rfind(after);
    if (end == std::string_view::npos || end + after.size() != line.size())
        return "";
    const std::size_t start = line.rfind(before, end);
    if (start == std::string_view::npos)
        return "";
    const std::string_view name = line.substr(start + before.size(), end - start - before.size());
    // edge's names are single short words; anything else is not that line.
    if (name.empty() || name.size() > 16 || name.find(' ') != std::string_view::npos)
        return "";
    return std::string(name);
}

bool ConnectionTrouble::set(EdgeTrouble state, Clock::time_point now) {
    last_seen_ = now;
    const bool changed = state != state_;
    state_ = state;
    return changed;
}

bool ConnectionTrouble::on_line(std::string_view line, Clock::time_point now) {
    if (line.find(registered_phrase) != std::string_view::npos)
        return set(EdgeTrouble::None, now);
    for (const Rule& rule : rules) {
        if (line.find(rule.phrase) == std::string_view::npos)
            continue;
        // While the supernode refuses the address, its silence is the smaller news.
        if (rule.trouble == EdgeTrouble::SupernodeSilent && state_ == EdgeTrouble::AddressInUse) {
            last_seen_ = now;
            return false;
        }
        return set(rule.trouble, now);
    }
    return false;
}

bool ConnectionTrouble::expire(Clock::time_point now) {
    if (state_ == EdgeTrouble::None || now - last_seen_ < lapse(state_))
        return false;
    state_ = EdgeTrouble::None;
    return true;
}
