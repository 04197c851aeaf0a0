/*
 * Holds a process-wide list of additional CA certificates, filled from PEM files or directly, and
 * builds TLS configurations from Qt's default one plus that list.
 */
#include "Core/Config/TrustedCa.h"

#include <QFile>

namespace {
QList<QSslCertificate>& store() {
  static QList<QSslCertificate> certificates;
  return certificates;
}
} // namespace

bool TrustedCa::addFile(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error)
      *error = f.errorString();
    return false;
  }
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
  if (certificates.isEmpty()) {
    if (error)
      *error = QStringLiteral("no certificate in the file");
    return false;
  }
  add(certificates);
  return true;
}

void TrustedCa::add(const QList<QSslCertificate>& certificates) {
  // Null and already stored certificates are skipped, so adding one file twice changes nothing.
  for (const QSslCertificate& c : certificates)
    if (!c.isNull() && !store().contains(c))
      store().append(c);
}

QList<QSslCertificate> TrustedCa::extra() { return store(); }

QSslConfiguration TrustedCa::configuration() {
  // This is a copy: certificates added later do not reach it.
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  if (!store().isEmpty())
    conf.addCaCertificates(store());
  return conf;
}
