/*
 * Checks the Ed25519 signatures of update files with OpenSSL. verify() does the cryptography and
 * the other checks lead to it: verifyFile() gives it the bytes of a mapped file, and
 * verifyRelease() adds a second signature over the version and the file's digest. An unreadable
 * file or a library error counts as a failed check, not as a separate result.
 */
#include "Platform/Update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace UpdateSignature {

std::optional<QByteArray> decodeKey(const QString& text) {
  QString trimmed = text;
  // Only spaces and tabs are trimmed; a line break stays and makes the strict decoding below fail.
  while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
    trimmed.remove(0, 1);
  while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
    trimmed.chop(1);
  if (trimmed.isEmpty())
    return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != kKeyBytes)
    return std::nullopt;
  return decoded.decoded;
}

bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
  if (publicKey.size() != kKeyBytes || signature.size() != kSignatureBytes)
    return false;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  size_t(publicKey.size())),
      &EVP_PKEY_free);
  if (!key)
    return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest type is null because Ed25519 does its own hashing and accepts no separate one.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // Only 1 means valid. An error may return a negative value, so testing for non-zero would accept
  // it.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.data()),
                          size_t(message.size())) == 1;
}

bool verifyFile(QByteArrayView publicKey, const QString& path, QByteArrayView signature) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  // An empty file cannot be mapped, so it is checked as an empty message.
  if (file.size() == 0)
    return verify(publicKey, QByteArrayView(), signature);
  // Ed25519 reads the message twice: the mapping lets the kernel page it in and out.
  uchar* mapped = file.map(0, file.size());
  if (!mapped)
    return false;
  const bool valid = verify(publicKey, QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()), signature);
  file.unmap(mapped);
  return valid;
}

QByteArray versionMessage(const QString& version, QByteArrayView sha256) {
  // Version 1.4.1 gives 70 bytes: 5 for the version, 1 for the line feed and 64 hexadecimal
  // digits. The signing side must produce exactly the same bytes.
  return version.toUtf8() + '\n' + sha256.toByteArray().toHex();
}

std::optional<QByteArray> fileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file))
    return std::nullopt;
  return hash.result();
}

bool verifyRelease(QByteArrayView publicKey, const QString& path, const QString& version, QByteArrayView signature,
                   QByteArrayView versionSignature) {
  if (!verifyFile(publicKey, path, signature))
    return false;
  // The digest is computed from the file itself, which ties the signed version to these very
  // bytes.
  const std::optional<QByteArray> digest = fileDigest(path);
  return digest && verify(publicKey, versionMessage(version, *digest), versionSignature);
}

} // namespace UpdateSignature
