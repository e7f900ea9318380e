#include "service/Aes.h"
#include "service/aes_common.h"

#include <memory>
#include <openssl/evp.h>

namespace aes {

std::string encrypt_256_cbc(std::string_view key, std::string_view iv, std::string_view plain) {
    check_key_and_iv(key, iv);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.data()),
                                   reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        throw std::runtime_error("cipher initialisation failed");

    // PKCS#7 (the cipher's default padding) adds between 1 and 16 bytes.
    std::string cipher(plain.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    int written = 0;
    int final_written = 0;
    if (EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + written, &final_written) != 1)
        throw std::runtime_error("encryption failed");
    cipher.resize(static_cast<std::size_t>(written + final_written));
    return cipher;
}

} // namespace aes
