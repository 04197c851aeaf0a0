/*
 * Makes a fresh P-256 CA and a server certificate signed by it, in memory with OpenSSL, and hands
 * both to Qt as PEM text. generate() makes two key pairs, then the self-signed CA, then the server
 * certificate, which needs the CA's name and key. Key and Cert free their OpenSSL objects on each
 * return path, so the CA key is gone once generate() ends.
 */
#include "TestCa.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace sim {

namespace {

template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

Key makeKey() { return Key(EVP_EC_gen("P-256")); }

bool addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext)
    return false;
  // X509_add_ext stores a copy, so ext is freed here whether or not adding it worked.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A null issuer makes the certificate self-signed: its own subject becomes the issuer name and its
// own key signs.
Cert makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial, bool isCa,
              const QByteArray& host) {
  Cert cert(X509_new());
  // The field counts from zero, so 2 means X.509 v3, the version that has extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting one hour back tolerates a client clock that runs a little behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* iss = issuer ? issuer : cert.get();
  // This copies the name as it stands, so for a self-signed certificate the CN has to be added
  // first.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(iss));
  if (isCa) {
    addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
    addExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
    addExt(cert.get(), iss, NID_key_usage, "critical,digitalSignature");
    addExt(cert.get(), iss, NID_ext_key_usage, "serverAuth");
    const QByteArray san = "DNS:" + host + ",IP:127.0.0.1";
    addExt(cert.get(), iss, NID_subject_alt_name, san.constData());
  }
  // Signing comes last because the signature covers the fields and extensions set above.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
    return nullptr;
  return cert;
}

QByteArray certPem(X509* c) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, c);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own buffer, so the bytes are copied before BIO_free.
  QByteArray out(data, int(n));
  BIO_free(bio);
  return out;
}

QByteArray keyPem(EVP_PKEY* k) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  QByteArray out(data, int(n));
  BIO_free(bio);
  return out;
}

} // namespace

bool TestCa::generate(const QString& host) {
  Key caKey = makeKey();
  Key serverKey = makeKey();
  if (!caKey || !serverKey)
    return false;
  Cert ca = makeCert(caKey.get(), "Vantik simulator test CA", nullptr, nullptr, 1, true, {});
  if (!ca)
    return false;
  Cert server = makeCert(serverKey.get(), host.toUtf8().constData(), ca.get(), caKey.get(), 2, false, host.toUtf8());
  if (!server)
    return false;
  ca_ = QSslCertificate(certPem(ca.get()), QSsl::Pem);
  cert_ = QSslCertificate(certPem(server.get()), QSsl::Pem);
  key_ = QSslKey(keyPem(serverKey.get()), QSsl::Ec, QSsl::Pem);
  return !ca_.isNull() && !cert_.isNull() && !key_.isNull();
}

} // namespace sim
