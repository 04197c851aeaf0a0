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
// The same for the bytes of the file at `path`, read through a mapping, never copied whole
// into memory. False when the file cannot be read.
bool verifyFile(QByteArrayView publicKey, const QString& path, QByteArrayView signature);

// What the second signature of a release covers: the version it is published as and the
// SHA-256 of its file, so that a signed file cannot be offered as another version. The text
// is the version, a line feed, and the digest in lower-case hexadecimal.
QByteArray versionMessage(const QString& version, QByteArrayView sha256);
// The SHA-256 of the file at `path`, read in pieces; none when it cannot be read.
std::optional<QByteArray> fileDigest(const QString& path);
// Both signatures of a release file: its bytes (`signature`) and its version with its
// digest (`versionSignature`).
bool verifyRelease(QByteArrayView publicKey, const QString& path, const QString& version, QByteArrayView signature,
                   QByteArrayView versionSignature);
} // namespace UpdateSignature
