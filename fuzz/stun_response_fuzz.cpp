// libFuzzer target for the reader of STUN responses: whatever anyone sends to the probe's port
// reaches it. A datagram is read once as an answer to its own transaction, so that the attribute
// walk is reached, and once as an answer to another one, which it can never be.
#include "diagnostics/stun.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    stun::TransactionId own{};
    if (size >= 20)
        std::copy(data + 4, data + 20, own.begin());
    try {
        const auto answer = stun::read_response(datagram, own);
        if (answer && answer->Resp == answer->Refused)
            std::abort(); // an answer is either a response or a refusal
        if (answer && answer->ExternalPort && (*answer->ExternalPort < 0 || *answer->ExternalPort > 65535))
            std::abort();
    } catch (const stun::ProbeError&) {
        // a malformed answer to the transaction: the probe reports it
    }
    stun::TransactionId other = own;
    other[15] ^= 0x01;
    if (stun::read_response(datagram, other))
        std::abort(); // never throws and never accepts another transaction's datagram
    return 0;
}
