// edge's parameter file and one change to it. The input is the file, then after a 0 byte the option
// and after another the value (absent when there is none). A change that is accepted must read back
// and never write a line edge would split; a refused one leaves the file as it was.
#include "util/utf8.h"

#include "config/edge_conf.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

std::string_view next_part(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

// The longest line of the text, CR LF, LF and CR all ending lines.
std::size_t longest_line(std::string_view text) {
    std::size_t longest = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string file_bytes(next_part(rest));
    const std::string option(next_part(rest));
    const bool has_value = !rest.empty();
    // A short value grows past edge's line buffer when its first byte says so.
    std::string value(next_part(rest));
    if (!value.empty() && value.front() == '+')
        value.append(4096, value.size() > 1 ? value[1] : 'x');
    const std::optional<std::string> wanted = has_value ? std::optional<std::string>(value) : std::nullopt;

    const std::string path = (fuzz_scratch() / "edge.conf").string();
    fuzz_write(path, file_bytes);
    readConf(path);
    try {
        setConf(option, wanted, path);
    } catch (const std::exception&) {
        if (fuzz_read(path) != file_bytes)
            std::abort();
        return 0;
    }
    const EdgeConf after = readConf(path);
    if (!wanted) {
        if (after.contains(option))
            std::abort();
        return 0;
    }
    if (longest_line(fuzz_read(path)) > std::max(longest_line(file_bytes), max_conf_line_bytes))
        std::abort();
    // The file trims lines and separates the value by white space, so only a value without white
    // space at its ends reads back unchanged.
    if (utf8::trim(*wanted) == *wanted && after.get(option) != wanted)
        std::abort();
    return 0;
}
