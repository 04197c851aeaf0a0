#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

// Where the room client may connect. The room's signalling is wss (TLS, verified with the
// same authorities as the API); plain ws is accepted only to a loopback host, where nothing
// leaves the machine (tests and the local simulator).
namespace RoomUrl {

// The signalling endpoint of a room server URL ("wss://host[/prefix]", also given as https),
// with "/rtc" appended once. None, with the reason, when the URL is refused.
std::optional<QUrl> signalUrl(const QString& serverUrl, QString* error = nullptr);
// The endpoint that explains a refused join ("/rtc/validate", over https or http).
QUrl validateUrl(const QUrl& signal);
bool isLoopbackHost(const QString& host);
// The addresses to gather ICE candidates on for a room reached at `signal`; empty: the ICE
// agent's own choice. libnice gathers no loopback candidates of its own, so a room server on
// this machine (the local simulator, a server in development) gets the loopback address and
// this machine's IPv4 interface addresses.
QStringList iceAddresses(const QUrl& signal);

} // namespace RoomUrl
