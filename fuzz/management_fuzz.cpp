// libFuzzer target for the management reply reader: the input is taken as one datagram (parsed on
// its own), and also cut at NUL bytes into several datagrams fed to a collector and merged into a
// member list, the way a refresh handles what edge's port sends back.
#include "edge/EdgeManagement.h"
#include "edge/Members.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)mgmt::parse_datagram(input);

    mgmt::Collector collector({"1", "2"});
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        collector.add(input.substr(start, end - start));
        start = end + 1;
    }
    const auto& replies = collector.replies();
    const auto members = merge_members(replies[0].rows, [] {
        return NeighbourMap{{"CA:FC:9F:BF:37:5B", "10.66.0.3"}};
    });
    for (const Member& member : members)
        (void)last_seen_text(member.last_seen, 1797234730);
    (void)supernode_state(replies[1].rows, 1797234730);
    return 0;
}
