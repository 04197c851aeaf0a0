#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: an RSS 2.0 document with the Sparkle namespace
// ("http://www.andymatuschak.org/xml-namespaces/sparkle"). Each item is a release:
//
//   <item>
//     <title>Vantik 1.4.0</title>
//     <sparkle:shortVersionString>1.4.0</sparkle:shortVersionString>   (or sparkle:version)
//     <sparkle:channel>beta</sparkle:channel>                          (none: every channel)
//     <description>what changed, as plain text</description>
//     <enclosure url="https://…" length="…" sparkle:os="linux" sparkle:edSignature="…"/>
//   </item>
//
// The signature is the Ed25519 signature of the enclosure's bytes, in base64. A second
// one, in our own namespace on the enclosure (vantik:edVersionSignature), signs the
// version the item names together with the file's digest (UpdateSignature::versionMessage):
// a signed file is only ever installed as the version it was released as.
struct AppcastItem {
  QString version;
  QString title;
  std::optional<QString> channel;
  QString notes;
  QUrl url;
  std::optional<qint64> length;
  QByteArray signature;        // decoded; empty when missing or not base64
  QByteArray versionSignature; // the same
  friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

namespace Appcast {
inline const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
inline const QString kVantikNamespace = QStringLiteral("https://vantik.app/xml-namespaces/update");

// The releases of the feed for this platform (enclosures for another "sparkle:os" are left
// out, and so are items without an https enclosure); none when the document is not XML.
std::optional<QList<AppcastItem>> parse(const QByteArray& xml);
// The newest release above `running` (versions compared as SemVer; one that is no version
// is never offered, nor anything over a running version that is none) in a channel of `channels` or in none.
std::optional<AppcastItem> newest(const QList<AppcastItem>& items, const QString& running,
                                  const QSet<QString>& channels);
} // namespace Appcast
