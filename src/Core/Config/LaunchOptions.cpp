#include "Core/Config/LaunchOptions.h"

#include "Core/Config/AppBrand.h"
#include "Core/Config/TrustedCa.h"

#include <QUrl>

namespace {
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
    const QUrl url(*origin, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
      if (error)
        *error = QStringLiteral("unusable API origin ") + *origin;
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
