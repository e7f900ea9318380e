// The cipher through Windows' own cryptography (CNG), so the Windows build needs no OpenSSL.
// clang-format off
#include "service/Aes.h"
#include "service/aes_common.h"

#include <windows.h>

#include <bcrypt.h>

#include <string>
#include <vector>
// clang-format on

namespace aes {

namespace {

bool ok(NTSTATUS status) {
    return status >= 0;
}

void check(NTSTATUS status, const char* what) {
    if (!ok(status))
        throw std::runtime_error(std::string(what) + " failed (NTSTATUS " +
                                 std::to_string(static_cast<unsigned long>(status)) + ")");
}

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~Algorithm() {
        if (handle)
            BCryptCloseAlgorithmProvider(handle, 0);
    }
};

struct Key {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~Key() {
        if (handle)
            BCryptDestroyKey(handle);
    }
};

} // namespace

std::string encrypt_256_cbc(std::string_view key, std::string_view iv, std::string_view plain) {
    check_key_and_iv(key, iv);
    Algorithm algorithm;
    check(BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_AES_ALGORITHM, nullptr, 0),
          "BCryptOpenAlgorithmProvider");
    check(BCryptSetProperty(algorithm.handle, BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                            sizeof(BCRYPT_CHAIN_MODE_CBC), 0),
          "BCryptSetProperty");
    Key handle;
    std::vector<UCHAR> secret(key.begin(), key.end());
    check(BCryptGenerateSymmetricKey(algorithm.handle, &handle.handle, nullptr, 0, secret.data(),
                                     static_cast<ULONG>(secret.size()), 0),
          "BCryptGenerateSymmetricKey");
    // The call updates the IV it is given; the caller's stays untouched.
    std::vector<UCHAR> chain(iv.begin(), iv.end());
    std::vector<UCHAR> input(plain.begin(), plain.end());
    ULONG size = 0;
    check(BCryptEncrypt(handle.handle, input.data(), static_cast<ULONG>(input.size()), nullptr, chain.data(),
                        static_cast<ULONG>(chain.size()), nullptr, 0, &size, BCRYPT_BLOCK_PADDING),
          "BCryptEncrypt");
    std::string cipher(size, '\0');
    check(BCryptEncrypt(handle.handle, input.data(), static_cast<ULONG>(input.size()), nullptr, chain.data(),
                        static_cast<ULONG>(chain.size()), reinterpret_cast<PUCHAR>(cipher.data()), size,
                        &size, BCRYPT_BLOCK_PADDING),
          "BCryptEncrypt");
    cipher.resize(size);
    return cipher;
}

} // namespace aes
