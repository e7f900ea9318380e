// How the Windows build picks the hardware address behind machine_code; apart so the rule can be
// tried on made-up adapter lists.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace host::win {

struct AdapterAddress {
    std::uint64_t address = 0; // 48 bits, first byte highest
    bool hardware = false;     // the system reports a physical device behind the interface
    bool ethernet_or_wifi = false;
};

// The lowest address among physical Ethernet and 802.11 adapters that carry their factory address;
// when there is none, the lowest non-zero address of any adapter given. Wi-Fi Direct, Hyper-V and
// VPN adapters and randomised Wi-Fi addresses come and go between boots; factory addresses do not.
std::optional<std::uint64_t> choose_machine_address(const std::vector<AdapterAddress>& adapters);

} // namespace host::win
