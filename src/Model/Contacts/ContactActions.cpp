/*
 * Builds a mail link from an address and hands it to the shared system opener. Opening reports
 * false when there is no link, no opener or the opener fails.
 */
#include "ContactActions.h"

#include "Platform/SystemOpener.h"

std::optional<QUrl> ContactActions::mailto(const QString& address) {
  if (address.isEmpty())
    return std::nullopt;
  // Only the unreserved characters and "@" stay as they are.
  const QByteArray encoded = QUrl::toPercentEncoding(address, QByteArrayLiteral("@"));
  // The text is encoded already, so it is parsed strictly as it stands.
  const QUrl url = QUrl::fromEncoded(QByteArrayLiteral("mailto:") + encoded, QUrl::StrictMode);
  if (!url.isValid())
    return std::nullopt;
  return url;
}

bool ContactActions::openMail(const QString& address) {
  const std::optional<QUrl> url = mailto(address);
  SystemOpener* opener = SystemOpener::shared();
  return url && opener && opener->openUrl(*url);
}
