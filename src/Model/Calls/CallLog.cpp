#include "Model/Calls/CallLog.h"

#include "Services/Log.h"

#include <QRegularExpression>

namespace {
const QString kHidden = QStringLiteral("<hidden>");
} // namespace

void CallLog::line(const QString& text) const { Log::write(QStringLiteral("[call] ") + redacted(text)); }

void CallLog::failure(const QString& area, const QString& description) const {
  Log::failure(area, redacted(description));
}

void CallLog::addSecret(const QString& secret) {
  // Short texts would blank out ordinary words.
  if (secret.size() >= 4 && !secrets_.contains(secret))
    secrets_.append(secret);
}

QString CallLog::redacted(const QString& text) const {
  QString out = text;
  for (const QString& secret : secrets_)
    out.replace(secret, kHidden);
  return withoutQueries(out);
}

QString CallLog::withoutQueries(const QString& text) {
  // scheme://authority/path, then a query or fragment up to the next blank or quote.
  static const QRegularExpression url(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)[?#][^\s"'<>]*)"));
  // A path without a scheme followed by "?name=value...".
  static const QRegularExpression path(QStringLiteral(R"((/[^\s?#"'<>]*)\?[^\s"'<>]*=[^\s"'<>]*)"));
  QString out = text;
  out.replace(url, QStringLiteral("\\1"));
  out.replace(path, QStringLiteral("\\1"));
  return out;
}
