// Known answers for the device record's cipher, the same on Linux (OpenSSL) and Windows (CNG,
// under wine): NIST SP 800-38A's CBC-AES256 example with the padding block PKCS#7 adds, and the
// application's own key on a device record.
#include "service/Aes.h"

#include <gtest/gtest.h>

namespace {

std::string bytes(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

const std::string nist_key = bytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string nist_iv = bytes("000102030405060708090a0b0c0d0e0f");

struct Vector {
    const char* name;
    std::string key, iv, plain, cipher;
};

TEST(Aes256Cbc, KnownAnswers) {
    const std::vector<Vector> vectors = {
        {"NIST SP 800-38A F.2.5, four blocks and a whole padding block", nist_key, nist_iv,
         bytes("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
               "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710"),
         bytes("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
               "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"
               "3f461796d6b0d6b2e0c2a72b4d80e644")},
        {"empty text is one padding block", nist_key, nist_iv, "", bytes("7e9248e5d829ca7593f0c549db2f5b8c")},
        {"a device record under a text key", "4b6e0a4c1d9f2e7a8c3b5d6e7f8a9b0c", "1a2b3c4d5e6f7a8b",
         R"({"uuid": "001a2b3c4d5e", "os": "Windows-10"})",
         bytes("4e956e424bcb2202a4ac954f1c43117239a81279e316fe07ba8534c23e11b337"
               "d2bccd8deb7c3305a9d4e62798c852d9")},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(aes::encrypt_256_cbc(v.key, v.iv, v.plain), v.cipher) << v.name;
}

TEST(Aes256Cbc, PaddingMakesWholeBlocks) {
    for (const std::size_t length : {1u, 15u, 16u, 17u, 100u})
        EXPECT_EQ(aes::encrypt_256_cbc(nist_key, nist_iv, std::string(length, 'x')).size(),
                  (length / 16 + 1) * 16)
            << length;
}

TEST(Aes256Cbc, RefusesKeysAndIvsOfTheWrongSize) {
    EXPECT_THROW(aes::encrypt_256_cbc(nist_key.substr(0, 16), nist_iv, "x"), std::invalid_argument);
    EXPECT_THROW(aes::encrypt_256_cbc(nist_key, nist_iv.substr(0, 8), "x"), std::invalid_argument);
}

} // namespace
