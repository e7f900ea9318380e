// UTF-8 text helpers shared by the file formats and the command runner. Whitespace means every
// character the Unicode database marks as white space, so that a full-width space typed by a
// Chinese input method trims like an ASCII one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// ASCII letters lowered, every other byte kept: safe on UTF-8 and independent of the locale.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
// The value of a hexadecimal digit in either case, -1 for any other byte.
int ascii_hex_value(char c);

bool is_valid(std::string_view bytes);

// Keeps every well-formed sequence and drops the bytes of every ill-formed one.
std::string drop_invalid(std::string_view bytes);

// Length in bytes of the white-space character that starts at text[pos], or 0 when there is none.
std::size_t space_length(std::string_view text, std::size_t pos);

// Both ends trimmed of white space; text must be valid UTF-8.
std::string_view trim(std::string_view text);

// Byte position of the first white-space character at or after pos, or npos.
std::size_t find_space(std::string_view text, std::size_t pos = 0);

// Byte position just past the run of white space that starts at pos.
std::size_t skip_spaces(std::string_view text, std::size_t pos);

} // namespace utf8
