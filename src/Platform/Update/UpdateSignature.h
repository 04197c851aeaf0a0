#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Ed25519 signatures of update downloads, checked with OpenSSL.
namespace UpdateSignature {
constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;
// A public key written as base64 of its 32 raw bytes (spaces and tabs around it ignored);
// none when it is not one.
std::optional<QByteArray> decodeKey(const QString& text);
// Whether `signature` is the key's signature of `message`. A key or signature of the wrong
// length is never valid.
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
} // namespace UpdateSignature
