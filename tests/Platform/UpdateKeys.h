/*
 * Makes a new Ed25519 key pair for each key object, signs bytes with it and writes the feed text
 * that carries the signatures. A test signs its payload with sign() and its version with
 * signVersion(), puts the raw results into Release entries and hands the list to appcast(), which
 * turns them into base64. A signature from a second key object does not fit the first one's public
 * key, which is how a foreign signer is played.
 */
#pragma once

// An Ed25519 key pair made for the test with OpenSSL, and the appcast documents it signs.

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <openssl/evp.h>

#include <memory>

class TestSigningKey {
public:
  TestSigningKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // key_ takes ownership only when every step succeeded. After a failure it stays null and
    // valid() is false, so a test has to ask valid() before it uses the other methods.
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_keygen(ctx.get(), &made) == 1)
      key_.reset(made);
  }
  bool valid() const { return bool(key_); }
  QByteArray publicKey() const {
    QByteArray raw(32, '\0');
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw;
  }
  QString publicKeyBase64() const { return QString::fromLatin1(publicKey().toBase64()); }
  QByteArray sign(const QByteArray& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = 64;
    // Ed25519 hashes the message itself, so no digest is named and the whole message goes into one
    // call. A failure gives an empty array.
    if (EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) != 1)
      return {};
    return signature;
  }

  // The signature that binds `version` to the file `bytes`.
  QByteArray signVersion(const QString& version, const QByteArray& bytes) const {
    // For version 0.9.0 the signed text is "0.9.0", a line feed and the 64 hex digits of the
    // file's SHA-256.
    return sign(version.toUtf8() + '\n' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }

private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

struct Release {
  QString version;
  QString url;
  QByteArray signature; // raw; empty: unsigned
  // -1 leaves the length attribute out, while 0 would still be written.
  qint64 length = -1;
  QString channel;
  QString os;
  QByteArray versionSignature; // raw; empty: none
};

// Text goes into the XML as it is, so callers pass values that need no escaping.
inline QByteArray appcast(const QList<Release>& releases) {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
                   "xmlns:vantik=\"https://vantik.app/xml-namespaces/update\">\n"
                   "<channel><title>Vantik</title>\n";
  for (const Release& r : releases) {
    xml += "<item><title>Vantik " + r.version.toUtf8() + "</title>\n";
    xml += "<sparkle:shortVersionString>" + r.version.toUtf8() + "</sparkle:shortVersionString>\n";
    if (!r.channel.isEmpty())
      xml += "<sparkle:channel>" + r.channel.toUtf8() + "</sparkle:channel>\n";
    xml += "<description><![CDATA[What is new in " + r.version.toUtf8() + "]]></description>\n";
    xml += "<enclosure url=\"" + r.url.toUtf8() + "\" type=\"application/octet-stream\"";
    if (r.length >= 0)
      xml += " length=\"" + QByteArray::number(r.length) + "\"";
    if (!r.signature.isEmpty())
      xml += " sparkle:edSignature=\"" + r.signature.toBase64() + "\"";
    if (!r.versionSignature.isEmpty())
      xml += " vantik:edVersionSignature=\"" + r.versionSignature.toBase64() + "\"";
    if (!r.os.isEmpty())
      xml += " sparkle:os=\"" + r.os.toUtf8() + "\"";
    xml += "/></item>\n";
  }
  xml += "</channel></rss>\n";
  return xml;
}
