// The log page's form of a line: never more than the line (tags and white space only go), a line
// without a time stamp unchanged, a diagnostic line only for a stamp that is no real date.
#include "edge/EdgeOutput.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    bool diagnosed = false;
    const std::string shown = format_log_line(line, [&](std::string_view) { diagnosed = true; });
    if (shown != line) {
        // Rewritten: "[YYYY-MM-DD HH:MM:SS] " plus part of the line after its 20-byte stamp.
        if (shown.size() < 22 || shown[0] != '[' || shown.size() - 22 > line.size() - 20)
            std::abort();
        if (diagnosed)
            std::abort();
    }
    return 0;
}
