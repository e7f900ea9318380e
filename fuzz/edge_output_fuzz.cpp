// The incremental output rules against the literal ones on arbitrary output. Lines are split at
// line feeds and decoded as the runner decodes them; an empty line holding only 0x01 resets both.
// No address window, so the two must agree on every line.
#include "edge/EdgeOutput.h"
#include "edge/EdgeRunner.h"

#include "support/ReferenceOutputRules.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto nowhere = [](std::string_view) {};
    EdgeOutputRules incremental(nowhere, std::string::npos);
    ReferenceOutputRules reference(nowhere);
    OutputLineSplitter splitter;
    const auto apply = [&](std::string_view bytes) {
        if (bytes == "\x01") {
            incremental.reset();
            reference.reset();
            return;
        }
        const std::string line = decode_output_line(bytes);
        const OutputEffects a = incremental.on_line(line);
        const OutputEffects b = reference.on_line(line);
        if (a.log_line != b.log_line || a.shown != b.shown || a.connected != b.connected ||
            a.address_failure != b.address_failure || a.assigned_address != b.assigned_address ||
            a.unreachable != b.unreachable || a.adapter_missing != b.adapter_missing)
            std::abort();
    };
    splitter.feed(std::string_view(reinterpret_cast<const char*>(data), size), apply);
    splitter.finish(apply);
    return 0;
}
