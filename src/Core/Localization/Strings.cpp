/*
 * Loads the translation tables and answers text lookups from them. loadFrom puts the files of a
 * folder in order and merges them through parseTable; shared does this once for the application's
 * resources and the resulting immutable table is shared by the Strings objects built on it. get
 * then finds a key's text, falls back to English or the key, and fills placeholders through
 * format.
 */
#include "Core/Localization/Strings.h"

#include "Core/Localization/Digits.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool readTable(const QString& path, StringTable& into) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  return Strings::parseTable(f.readAll(), into);
}

// Compares composed forms by code point, so the merge order does not depend on the locale or on
// how a file system stores accents.
bool nameLess(const QString& a, const QString& b) {
  return a.normalized(QString::NormalizationForm_C).toUcs4() < b.normalized(QString::NormalizationForm_C).toUcs4();
}

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

} // namespace

// Accepts only an object of objects of strings; anything else leaves `into` untouched.
bool Strings::parseTable(const QByteArray& json, StringTable& into) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    return false;
  const QJsonObject top = doc.object();
  // The whole document is checked before the first insert, because a bad entry found midway would
  // leave a half-merged table.
  for (auto it = top.begin(); it != top.end(); ++it) {
    if (!it->isObject())
      return false;
    const QJsonObject texts = it->toObject();
    for (auto t = texts.begin(); t != texts.end(); ++t)
      if (!t->isString())
        return false;
  }
  for (auto it = top.begin(); it != top.end(); ++it) {
    auto& lang = into[it.key()];
    const QJsonObject texts = it->toObject();
    // Inserting replaces an existing text, which is what lets a later file override an earlier one
    // key by key.
    for (auto t = texts.begin(); t != texts.end(); ++t)
      lang.insert(t.key(), t->toString());
  }
  return true;
}

StringTable Strings::loadFrom(const QString& folder) {
  QDir dir(folder);
  const QStringList all = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::NoSort);
  QStringList order;
  if (all.contains(QStringLiteral("strings.json")))
    order << QStringLiteral("strings.json");
  QStringList dashed, vantik;
  for (const QString& name : all) {
    // The five characters cut are ".json". A name that fits none of the groups, such as "fa.json",
    // is left out.
    const QString stem = name.left(name.size() - 5);
    if (stem.endsWith(QLatin1String("-strings")))
      dashed << name;
    else if (stem.endsWith(QLatin1String(".vantik")))
      vantik << name;
  }
  std::stable_sort(dashed.begin(), dashed.end(), nameLess);
  std::stable_sort(vantik.begin(), vantik.end(), [](const QString& a, const QString& b) {
    // The "0" or "1" in front puts "strings.*" names ahead of the rest: "strings.vantik.json"
    // sorts before "app.vantik.json" despite the letters.
    const QString ka = (a.startsWith(QLatin1String("strings.")) ? QStringLiteral("0") : QStringLiteral("1")) + a;
    const QString kb = (b.startsWith(QLatin1String("strings.")) ? QStringLiteral("0") : QStringLiteral("1")) + b;
    return nameLess(ka, kb);
  });
  order << dashed << vantik;
  StringTable table;
  // The result is ignored on purpose of the merge: an unreadable or malformed file adds nothing
  // and the others still load.
  for (const QString& name : order)
    readTable(dir.filePath(name), table);
  return table;
}

std::shared_ptr<const StringTable> Strings::shared() {
  // A function-local static is initialised once even when several threads make the first call.
  static const std::shared_ptr<const StringTable> table =
      std::make_shared<const StringTable>(loadFrom(QStringLiteral(":/strings")));
  return table;
}

Strings::Strings(Language language) : Strings(language, shared()) {}

Strings::Strings(Language language, std::shared_ptr<const StringTable> table)
    : language_(language), table_(std::move(table)) {}

std::optional<QString> Strings::lookup(const QString& code, const QString& key) const {
  auto lang = table_->constFind(code);
  if (lang == table_->constEnd())
    return std::nullopt;
  auto text = lang->constFind(key);
  // An empty text counts as missing, so an untranslated entry falls back to English instead of
  // showing blank.
  if (text == lang->constEnd() || text->isEmpty())
    return std::nullopt;
  return *text;
}

QString Strings::format(const QVariant& value, Language language) {
  switch (value.typeId()) {
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
    return Digits::localize(value.toString(), language);
  case QMetaType::Double:
  case QMetaType::Float: {
    const double d = value.toDouble();
    // Whole doubles print without a fraction, so 3.0 gives "3". The bound stays below the qint64
    // maximum of about 9.22e18, since converting a larger double would be undefined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
      return Digits::localize(QString::number(qint64(d)), language);
    if (std::isnan(d))
      return QStringLiteral("nan");
    if (std::isinf(d))
      return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d); // shortest text that reads back the same
    return Digits::localize(QString::fromLatin1(buf, int(res.ptr - buf)), language);
  }
  default:
    // Other types, text included, keep their digits as they are.
    return value.toString();
  }
}

QString Strings::get(const QString& key, const QVariantHash& args) const {
  QString text;
  if (auto own = lookup(language_.rawValue(), key))
    text = *own;
  else if (auto english = lookup(QStringLiteral("en"), key))
    text = *english;
  else
    text = key;
  if (args.isEmpty())
    return text;

  QString out;
  out.reserve(text.size() + 16);
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('{')) {
      const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
      // Rules out both "{}" and a missing brace, for which indexOf gives -1.
      if (close > i + 1) {
        const QStringView name = QStringView(text).mid(i + 1, close - i - 1);
        if (std::all_of(name.begin(), name.end(), isNameChar)) {
          auto arg = args.constFind(name.toString());
          if (arg != args.constEnd()) {
            out += format(*arg, language_);
            // Moves past the placeholder, so inserted text is never scanned again and braces
            // inside an argument stay literal.
            i = close;
            continue;
          }
        }
      }
    }
    // An unmatched brace is copied and scanning goes on right after it: in "{a {b}" the first
    // brace stays and {b} can still be filled.
    out += c;
  }
  return out;
}
