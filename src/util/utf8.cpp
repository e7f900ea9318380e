#include "util/utf8.h"

#include <cstdint>

namespace utf8 {

namespace {

struct Decoded {
    std::size_t length = 0; // 0: no well-formed sequence starts here
    char32_t code = 0;
};

// Follows the well-formedness table of the Unicode standard (no overlong forms, no surrogates,
// nothing above U+10FFFF).
Decoded decode_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80)
        return {1, lead};

    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {};
    }
    if (pos + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(pos + i);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return {};
        code = (code << 6) | (next & 0x3F);
    }
    return {length, code};
}

bool is_space_code(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

} // namespace

bool is_valid(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decode_at(bytes, pos);
        if (d.length == 0)
            return false;
        pos += d.length;
    }
    return true;
}

std::string drop_invalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decode_at(bytes, pos);
        if (d.length == 0) {
            ++pos;
            continue;
        }
        out.append(bytes.substr(pos, d.length));
        pos += d.length;
    }
    return out;
}

std::size_t space_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size())
        return 0;
    const Decoded d = decode_at(text, pos);
    return d.length != 0 && is_space_code(d.code) ? d.length : 0;
}

std::size_t find_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (space_length(text, pos) != 0)
            return pos;
        const Decoded d = decode_at(text, pos);
        pos += d.length == 0 ? 1 : d.length;
    }
    return std::string_view::npos;
}

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
    while (const std::size_t length = space_length(text, pos))
        pos += length;
    return pos;
}

std::string_view trim(std::string_view text) {
    const std::size_t begin = skip_spaces(text, 0);
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        const std::size_t space = space_length(text, pos);
        if (space != 0) {
            pos += space;
            continue;
        }
        const Decoded d = decode_at(text, pos);
        pos += d.length == 0 ? 1 : d.length;
        end = pos;
    }
    return text.substr(begin, end - begin);
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int ascii_hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = ascii_lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

} // namespace utf8
