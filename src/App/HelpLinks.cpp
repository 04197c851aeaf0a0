/*
 * Builds the help menu's entries from the configured links and hands a chosen one to the desktop's
 * browser.
 */
#include "App/HelpLinks.h"

#include <QDesktopServices>
#include <QUrl>

namespace HelpLinks {

QList<Item> items(const PlatformConfig::Links& links, const Strings& strings) {
  // The rows hold references into `links`, and their order is the menu's order.
  const struct {
    const std::optional<QString>& link;
    const char* key;
    const char* symbol;
  } candidates[] = {
      {links.support, "helpSupport", "questionmark.bubble"},
      {links.status, "helpStatus", "waveform.path.ecg"},
      {links.privacy, "helpPrivacy", "hand.raised"},
      {links.terms, "helpTerms", "doc.text"},
  };
  QList<Item> out;
  for (const auto& c : candidates)
    if (c.link)
      out.append({strings.get(QString::fromLatin1(c.key)), *c.link, QString::fromLatin1(c.symbol)});
  return out;
}

bool open(const QString& url) {
  // The scheme as written: QUrl lower-cases it, and "HTTPS:" is not taken.
  if (!url.startsWith(QLatin1String("https:")))
    return false;
  const QUrl u(url, QUrl::StrictMode);
  // "https:help" passes the prefix test and parses as a path without a host, so the host is
  // checked too.
  if (!u.isValid() || u.host().isEmpty())
    return false;
  return QDesktopServices::openUrl(u);
}

} // namespace HelpLinks
