#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace sim {

// A throw-away certificate authority and a server certificate it signs, made at start,
// so the simulator can serve HTTPS that clients trust through --extra-ca.
class TestCa {
public:
  bool generate(const QString& host);
  QSslCertificate caCertificate() const { return ca_; }
  QSslCertificate serverCertificate() const { return cert_; }
  QSslKey serverKey() const { return key_; }

private:
  QSslCertificate ca_, cert_;
  QSslKey key_;
};

} // namespace sim
