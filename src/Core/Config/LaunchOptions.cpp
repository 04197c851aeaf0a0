/*
 * Settles the run's API origin and then its extra CA, stopping at the first that fails. Each value
 * comes from the argument or, when that is absent or empty, from the environment; with neither,
 * that setting is left alone. An origin already applied stays in force when the CA then fails, so
 * a false return does not mean that nothing changed.
 */
#include "Core/Config/LaunchOptions.h"

#include "Core/Config/AppBrand.h"
#include "Core/Config/TrustedCa.h"

#include <QHostAddress>
#include <QUrl>

namespace {
// The token must not travel in clear: plain http only to this machine.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  // Text that is not an IP literal leaves the address null; no name is looked up.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

std::optional<QString> pick(const std::optional<QString>& argument, const char* variable) {
  if (argument && !argument->isEmpty())
    return argument;
  const QString env = qEnvironmentVariable(variable);
  if (!env.isEmpty())
    return env;
  return std::nullopt;
}
} // namespace

bool LaunchOptions::apply(const std::optional<QString>& apiOrigin, const std::optional<QString>& extraCa,
                          QString* error) {
  if (const auto origin = pick(apiOrigin, "VANTIK_API_ORIGIN")) {
    // Strict mode rejects malformed text that the default tolerant mode would try to repair.
    const QUrl url(*origin, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
      if (error)
        *error = QStringLiteral("unusable API origin ") + *origin;
      return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
      if (error)
        *error = QStringLiteral("API origin ") + *origin +
                 QStringLiteral(": only https, or plain http to this machine (localhost, 127.0.0.0/8, ::1)");
      return false;
    }
    AppBrand::overrideApiOrigin(url);
  }
  if (const auto ca = pick(extraCa, "VANTIK_EXTRA_CA")) {
    QString why;
    if (!TrustedCa::addFile(*ca, &why)) {
      if (error)
        *error = QStringLiteral("extra CA ") + *ca + QStringLiteral(": ") + why;
      return false;
    }
  }
  return true;
}
