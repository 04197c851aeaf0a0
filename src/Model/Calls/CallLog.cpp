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
  // Queries first: a secret inside one goes with it.
  QString out = withoutQueries(text);
  for (const QString& secret : secrets_)
    out.replace(secret, kHidden);
  return out;
}

QString CallLog::withoutQueries(const QString& text) {
  // A query or fragment runs to the next blank or quote; punctuation just before that (the
  // colon of "url: reason") stays with the text.
  static const QString rest = QStringLiteral(R"([^\s"'<>]*?(?=[:,;.)\]]*(?:[\s"'<>]|$)))");
  // scheme://authority/path, then the query or fragment.
  static const QRegularExpression url(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)[?#])") + rest);
  // A path without a scheme followed by "?name=value...".
  static const QRegularExpression path(QStringLiteral(R"((/[^\s?#"'<>]*)\?(?=[^\s"'<>]*=))") + rest);
  QString out = text;
  out.replace(url, QStringLiteral("\\1"));
  out.replace(path, QStringLiteral("\\1"));
  return out;
}
