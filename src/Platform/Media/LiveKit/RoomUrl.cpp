/*
 * Turns a room server's address into the endpoints the room client needs. signalUrl() runs first:
 * it maps the scheme, refuses what may not be used and fixes the path, and its result is the input
 * of validateUrl() and iceAddresses(). isLoopbackHost() is the shared test: it lets plain ws
 * through and decides whether ICE addresses are listed at all.
 */
#include "Platform/Media/LiveKit/RoomUrl.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace RoomUrl {

// Names are not looked up: apart from "localhost", a host name does not parse as an address and so
// counts as remote.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> signalUrl(const QString& serverUrl, QString* error) {
  auto refuse = [error](const QString& why) -> std::optional<QUrl> {
    if (error)
      *error = why;
    return std::nullopt;
  };
  QUrl url(serverUrl.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty())
    return refuse(QStringLiteral("the room URL is not valid"));
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https"))
    url.setScheme(QStringLiteral("wss"));
  else if (scheme == QLatin1String("http"))
    url.setScheme(QStringLiteral("ws"));
  else if (scheme != QLatin1String("wss") && scheme != QLatin1String("ws"))
    return refuse(QStringLiteral("the room URL must use wss"));
  // Tested after the mapping, so http to a remote host is refused just like ws.
  if (url.scheme() == QLatin1String("ws") && !isLoopbackHost(url.host()))
    return refuse(QStringLiteral("the room URL must use wss"));
  if (!url.userInfo().isEmpty())
    return refuse(QStringLiteral("the room URL must not carry credentials"));
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/')))
    path.chop(1);
  if (!path.endsWith(QLatin1String("/rtc")))
    path += QStringLiteral("/rtc");
  url.setPath(path);
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

QStringList iceAddresses(const QUrl& signal) {
  if (!isLoopbackHost(signal.host()))
    return {};
  QStringList out{QStringLiteral("127.0.0.1")};
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !out.contains(e.ip().toString()))
        out << e.ip().toString();
  }
  return out;
}

QUrl validateUrl(const QUrl& signal) {
  QUrl url = signal;
  url.setScheme(signal.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
  url.setPath(signal.path() + QStringLiteral("/validate"));
  url.setQuery(QString());
  return url;
}

} // namespace RoomUrl
