#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// Extra certificate authorities trusted on top of the system's (--extra-ca /
// VANTIK_EXTRA_CA): the test CA of the backend simulator, a company CA. Certificates are
// always verified; there is no way to switch verification off.
namespace TrustedCa {
// Adds every certificate of a PEM file. False (with the reason) when the file cannot be
// read or holds no certificate.
bool addFile(const QString& path, QString* error = nullptr);
void add(const QList<QSslCertificate>& certificates);
QList<QSslCertificate> extra();
// The default configuration with the extra authorities added to its CA list.
QSslConfiguration configuration();
} // namespace TrustedCa
