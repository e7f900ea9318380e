// Ending edge on Linux. Edge catches the ordinary termination request and unregisters from its
// supernode before it exits, so nothing more polite is needed than end_process.
#include "host/host.h"
#include "host/host_linux_internal.h"

namespace host {

EndOutcome end_edge_process(std::int64_t pid, std::uint16_t, int grace_ms, const OwnEdge& edge) {
    return linux_internal::end_process_while(pid, grace_ms, [&] { return is_own_edge(pid, edge); });
}

// Linux programs carry no manifest that asks for rights before they start.
bool requires_elevation(const std::string&) {
    return false;
}

} // namespace host
