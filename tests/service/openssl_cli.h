// The openssl command-line tool under the announcement cipher's key and IV: an implementation
// independent of ours to check it against.
#pragma once

#include <QByteArray>

#include <optional>

// Base64 (one line) of plain encrypted with AES-256-CBC and PKCS#7 padding.
std::optional<QByteArray> openssl_encrypt(const QByteArray& plain);

// Plain text of a one-line Base64 cipher text. keep_padding leaves the padding bytes in place.
std::optional<QByteArray> openssl_decrypt(const QByteArray& base64, bool keep_padding = false);
