// Checks on JSON text made before it is handed to the JSON library, which copies and compares
// documents recursively: text from files and from the network is bounded here first.
#pragma once

#include <cstddef>
#include <string_view>

namespace json_text {

// Deep enough for any document the application writes or reads; far below what a recursive copy
// needs to exhaust a thread's stack.
constexpr std::size_t max_nesting_depth = 256;

// Position just past the string that opens with the quote at text[pos] (text.size() when it never
// closes). Escaped quotes do not end it.
std::size_t string_end(std::string_view text, std::size_t pos);

// The deepest nesting of arrays and objects, brackets inside strings not counted. The count stops
// once it passes limit, so the cost stays linear in the text.
std::size_t nesting_depth(std::string_view text, std::size_t limit = max_nesting_depth);

bool within_nesting_bound(std::string_view text);

} // namespace json_text
