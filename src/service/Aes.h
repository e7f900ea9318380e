// AES-256-CBC with PKCS#7 padding, the cipher of the device record. aes_openssl.cpp (OpenSSL) and
// aes_bcrypt.cpp (Windows CNG) implement it; CMake picks one. Qt-free, so the Windows version is
// tried under wine with the Qt-free layer.
#pragma once

#include <string>
#include <string_view>

namespace aes {

// key must hold 32 bytes and iv 16, else std::invalid_argument; a failure of the cipher itself is
// thrown as std::runtime_error. The result is the raw cipher text, a whole number of blocks.
std::string encrypt_256_cbc(std::string_view key, std::string_view iv, std::string_view plain);

} // namespace aes
