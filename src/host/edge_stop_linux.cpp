// Ending edge on Linux. Edge catches the ordinary termination request and unregisters from its
// supernode before it exits, so nothing more polite is needed than end_process.
#include "host/host.h"

namespace host {

EndOutcome end_edge_process(std::int64_t pid, std::uint16_t, int grace_ms, std::string_view image_name) {
    return end_process(pid, grace_ms, image_name);
}

// Linux programs carry no manifest that asks for rights before they start.
bool requires_elevation(const std::string&) {
    return false;
}

} // namespace host
