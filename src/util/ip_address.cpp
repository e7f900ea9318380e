#include "util/ip_address.h"

#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Reads the four parts in place: the member list checks an address per row, and a list of parts
// would cost allocations there.
bool read_ipv4(std::string_view text, std::array<std::uint8_t, 4>& bytes) {
    std::size_t start = 0;
    for (std::uint8_t& byte : bytes) {
        if (start > text.size())
            return false;
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        int value = 0;
        for (char c : part) {
            if (!is_digit(c))
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return false;
        byte = static_cast<std::uint8_t>(value);
        start = end + 1;
    }
    // Past the fourth part means exactly at the end, with no fifth part or trailing dot.
    return start == text.size() + 1;
}

// The bytes of an address is_dotted_ipv4 accepts.
std::optional<Bytes> parse_ipv4(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    if (!read_ipv4(text, bytes))
        return std::nullopt;
    return Bytes(bytes.begin(), bytes.end());
}

// Groups of one to four hex digits; the last one may be a dotted IPv4 address.
std::optional<Bytes> parse_ipv6_groups(std::string_view text, bool ends_address) {
    Bytes bytes;
    if (text.empty())
        return bytes;
    const auto groups = split(text, ':');
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string_view group = groups[i];
        if (ends_address && i + 1 == groups.size() && group.find('.') != std::string_view::npos) {
            const auto v4 = parse_ipv4(group);
            if (!v4)
                return std::nullopt;
            bytes.insert(bytes.end(), v4->begin(), v4->end());
            continue;
        }
        if (group.empty() || group.size() > 4)
            return std::nullopt;
        int value = 0;
        for (char c : group) {
            const int digit = utf8::ascii_hex_value(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
    }
    return bytes;
}

std::optional<Bytes> parse_ipv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        auto bytes = parse_ipv6_groups(text, true);
        if (!bytes || bytes->size() != 16)
            return std::nullopt;
        return bytes;
    }
    if (text.find("::", gap + 1) != std::string_view::npos)
        return std::nullopt;
    const auto head = parse_ipv6_groups(text.substr(0, gap), false);
    const auto tail = parse_ipv6_groups(text.substr(gap + 2), true);
    // "::" stands for at least one group of zeros.
    if (!head || !tail || head->size() + tail->size() > 14)
        return std::nullopt;
    Bytes bytes = *head;
    bytes.resize(16 - tail->size(), 0);
    bytes.insert(bytes.end(), tail->begin(), tail->end());
    return bytes;
}

struct Range {
    Bytes prefix;
    int bits;
    bool global; // the registry's "Globally Reachable"
};

bool in_range(const Bytes& address, const Range& range) {
    for (int bit = 0; bit < range.bits; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if ((address[bit / 8] & mask) != (range.prefix[bit / 8] & mask))
            return false;
    }
    return true;
}

Bytes v6(std::initializer_list<std::uint16_t> groups) {
    Bytes bytes;
    for (std::uint16_t group : groups) {
        bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        bytes.push_back(static_cast<std::uint8_t>(group & 0xff));
    }
    bytes.resize(16, 0);
    return bytes;
}

// The special-purpose address registries as IANA keeps them. Loopback and the unspecified address
// are settled before these tables are consulted; the entries marked global are exceptions carved out
// of a wider range that is not.
const std::vector<Range>& ipv4_ranges() {
    static const std::vector<Range> ranges = {
        {{0, 0, 0, 0}, 8, false},      {{10, 0, 0, 0}, 8, false},    {{100, 64, 0, 0}, 10, false},
        {{169, 254, 0, 0}, 16, false}, {{172, 16, 0, 0}, 12, false}, {{192, 0, 0, 0}, 24, false},
        {{192, 0, 0, 9}, 32, true},    {{192, 0, 0, 10}, 32, true},  {{192, 0, 2, 0}, 24, false},
        {{192, 168, 0, 0}, 16, false}, {{198, 18, 0, 0}, 15, false}, {{198, 51, 100, 0}, 24, false},
        {{203, 0, 113, 0}, 24, false}, {{240, 0, 0, 0}, 4, false},   {{255, 255, 255, 255}, 32, false},
    };
    return ranges;
}

const std::vector<Range>& ipv6_ranges() {
    static const std::vector<Range> ranges = {
        {v6({0, 0, 0, 0, 0, 0xffff}), 96, false},
        {v6({0x64, 0xff9b, 1}), 48, false},
        {v6({0x100}), 64, false},
        {v6({0x100, 0, 0, 1}), 64, false},
        {v6({0x2001}), 23, false},
        {v6({0x2001, 1, 0, 0, 0, 0, 0, 1}), 128, true},
        {v6({0x2001, 1, 0, 0, 0, 0, 0, 2}), 128, true},
        {v6({0x2001, 1, 0, 0, 0, 0, 0, 3}), 128, true},
        {v6({0x2001, 3}), 32, true},
        {v6({0x2001, 4, 0x112}), 48, true},
        {v6({0x2001, 0x20}), 28, true},
        {v6({0x2001, 0x30}), 28, true},
        {v6({0x2001, 0xdb8}), 32, false},
        {v6({0x3fff}), 20, false},
        {v6({0x5f00}), 16, false},
        {v6({0xfc00}), 7, false},
        {v6({0xfe80}), 10, false},
    };
    return ranges;
}

bool not_globally_reachable(const Bytes& address, const std::vector<Range>& ranges) {
    const Range* best = nullptr;
    for (const Range& range : ranges)
        if (in_range(address, range) && (!best || range.bits > best->bits))
            best = &range;
    return best && !best->global;
}

bool all_zero(const Bytes& bytes) {
    for (std::uint8_t b : bytes)
        if (b != 0)
            return false;
    return true;
}

} // namespace

bool is_private_ip(std::string_view text) {
    if (const auto v4 = parse_ipv4(text)) {
        if (all_zero(*v4) || (*v4)[0] == 127)
            return false;
        return not_globally_reachable(*v4, ipv4_ranges());
    }
    if (const auto address = parse_ipv6(text)) {
        if (all_zero(*address) || *address == v6({0, 0, 0, 0, 0, 0, 0, 1}))
            return false;
        return not_globally_reachable(*address, ipv6_ranges());
    }
    return false;
}

bool is_dotted_ipv4(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    return read_ipv4(text, bytes);
}
