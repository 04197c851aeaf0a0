/*
 * Turns the update feed's XML into a list of releases and picks the one to offer. parse() reads
 * the document as a stream, gathers one item at a time in a Draft and settles it at the item's end
 * tag. newest() then filters such a list by channel and version. Signatures are only decoded and
 * carried along here, not checked.
 */
#include "Platform/Update/Appcast.h"

#include "Core/Config/PlatformConfig.h"

#include <QXmlStreamReader>

namespace Appcast {
namespace {
// An item while its elements are still being read. The two version spellings stay apart because
// which one wins is decided only at the end tag.
struct Draft {
  AppcastItem item;
  QString shortVersion;
  QString version;
  bool otherSystem = false;
};

void readEnclosure(const QXmlStreamAttributes& a, Draft& d) {
  const QString os = a.value(kSparkleNamespace, QStringLiteral("os")).toString().trimmed();
  if (!os.isEmpty() && os != QLatin1String("linux")) {
    d.otherSystem = true;
    return;
  }
  d.otherSystem = false;
  d.item.url = QUrl(a.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
  bool ok = false;
  const qint64 length = a.value(QStringLiteral("length")).toLongLong(&ok);
  // A missing, malformed or negative length becomes none rather than 0.
  d.item.length = ok && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
  const auto decoded = [&a](const QString& ns, const QString& name) {
    // One bad character rejects the whole value and leaves an empty signature, which
    // UpdateSignature::verify() refuses for its length.
    const auto bytes =
        QByteArray::fromBase64Encoding(a.value(ns, name).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return bytes ? bytes.decoded : QByteArray();
  };
  d.item.signature = decoded(kSparkleNamespace, QStringLiteral("edSignature"));
  d.item.versionSignature = decoded(kVantikNamespace, QStringLiteral("edVersionSignature"));
  // The enclosure's attributes only fill in a version not given so far; a version element read
  // later overwrites them.
  if (d.version.isEmpty())
    d.version = a.value(kSparkleNamespace, QStringLiteral("version")).toString().trimmed();
  if (d.shortVersion.isEmpty())
    d.shortVersion = a.value(kSparkleNamespace, QStringLiteral("shortVersionString")).toString().trimmed();
}
} // namespace

std::optional<QList<AppcastItem>> parse(const QByteArray& xml) {
  QXmlStreamReader reader(xml);
  QList<AppcastItem> out;
  std::optional<Draft> draft;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const QStringView name = reader.name();
      const bool sparkle = reader.namespaceUri() == kSparkleNamespace;
      if (!sparkle && name == u"item") {
        draft.emplace();
      } else if (!draft) {
        // Skips the title and description that belong to the feed itself, outside its items.
        continue;
      } else if (!sparkle && name == u"enclosure") {
        readEnclosure(reader.attributes(), *draft);
      } else if (!sparkle && name == u"title") {
        // Nested markup is reduced to its text; without this flag a child element would raise a
        // reader error and lose the whole feed.
        draft->item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
      } else if (!sparkle && name == u"description") {
        draft->item.notes = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
      } else if (sparkle && name == u"version") {
        draft->version = reader.readElementText().trimmed();
      } else if (sparkle && name == u"shortVersionString") {
        draft->shortVersion = reader.readElementText().trimmed();
      } else if (sparkle && name == u"channel") {
        const QString channel = reader.readElementText().trimmed();
        draft->item.channel = channel.isEmpty() ? std::nullopt : std::optional<QString>(channel);
      }
    } else if (reader.isEndElement() && draft && reader.name() == u"item" &&
               reader.namespaceUri() != kSparkleNamespace) {
      Draft d = *draft;
      draft.reset();
      // With 1.4.0 as the short version and 140 as the version, the item is 1.4.0.
      d.item.version = d.shortVersion.isEmpty() ? d.version : d.shortVersion;
      if (d.otherSystem || d.item.version.isEmpty() || d.item.url.scheme() != QLatin1String("https") ||
          d.item.url.host().isEmpty())
        continue;
      out.append(d.item);
    }
  }
  // An error anywhere, such as a truncated document, also discards the items already read.
  if (reader.hasError())
    return std::nullopt;
  return out;
}

std::optional<AppcastItem> newest(const QList<AppcastItem>& items, const QString& running,
                                  const QSet<QString>& channels) {
  const std::optional<SemVer> current = SemVer::parse(running);
  // A running version that cannot be compared is never replaced.
  if (!current)
    return std::nullopt;
  std::optional<AppcastItem> best;
  std::optional<SemVer> bestVersion;
  for (const AppcastItem& item : items) {
    if (item.channel && !channels.contains(*item.channel))
      continue;
    const std::optional<SemVer> v = SemVer::parse(item.version);
    // Running 1.4.0 passes over 1.3.9 and 1.4.0 itself, but takes 1.4.1.
    if (!v || !(*current < *v))
      continue;
    // Of two items with equal versions, the first in the list stays.
    if (!bestVersion || *bestVersion < *v) {
      best = item;
      bestVersion = v;
    }
  }
  return best;
}

} // namespace Appcast
