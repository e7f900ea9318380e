// Argument checks both cipher implementations share.
#pragma once

#include <stdexcept>
#include <string_view>

namespace aes {

inline void check_key_and_iv(std::string_view key, std::string_view iv) {
    if (key.size() != 32 || iv.size() != 16)
        throw std::invalid_argument("AES-256-CBC needs a 32-byte key and a 16-byte IV");
}

} // namespace aes
