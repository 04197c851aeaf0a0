/*
 * Holds an optional origin for this run beside the built-in one, and derives the service domain
 * and both URL checks from whichever applies. The checks read the current value on each call, so
 * an override counts from the next call on.
 */
#include "Core/Config/AppBrand.h"

#include <optional>

namespace {
std::optional<QUrl>& runOrigin() {
  static std::optional<QUrl> origin;
  return origin;
}

const QUrl& builtInOrigin() {
  static const QUrl origin(QStringLiteral(VANTIK_DEFAULT_API_ORIGIN));
  return origin;
}
} // namespace

QUrl AppBrand::apiOrigin() { return runOrigin() ? *runOrigin() : builtInOrigin(); }

QString AppBrand::serviceDomain() {
  if (runOrigin())
    return runOrigin()->host().toLower();
  return QStringLiteral(VANTIK_SERVICE_DOMAIN).toLower();
}

bool AppBrand::ownsOrigin(const QUrl& url) {
  if (url.scheme().toLower() != QLatin1String("https"))
    return false;
  const QString host = url.host().toLower();
  if (host.isEmpty())
    return false;
  const QString domain = serviceDomain();
  if (domain.isEmpty())
    return false;
  // The added dot keeps the match on a label border: for domain x.test, api.x.test passes and
  // badx.test does not.
  return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

bool AppBrand::mayReceiveToken(const QUrl& url) {
  const QUrl api = apiOrigin();
  // An unwritten port reads as -1 and equals only another unwritten one.
  const bool isApiOrigin = url.scheme().toLower() == api.scheme().toLower() &&
                           url.host().toLower() == api.host().toLower() && url.port() == api.port();
  return isApiOrigin || ownsOrigin(url);
}

void AppBrand::overrideApiOrigin(const QUrl& origin) {
  if (origin.isValid() && !origin.host().isEmpty())
    runOrigin() = origin;
  else
    runOrigin().reset();
}
