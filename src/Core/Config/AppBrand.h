#pragma once

#include <QString>
#include <QUrl>

// The service's identity on the network: the default API origin and the rule that tells
// whether an origin belongs to the service at all.
namespace AppBrand {
// The default API origin: the origin given for this run (--api-origin / VANTIK_API_ORIGIN),
// else the built-in one (the build setting VANTIK_DEFAULT_API_ORIGIN).
QUrl apiOrigin();
// The service's own domain, lower case: the host of the origin given for this run, else
// the built-in domain (the build setting VANTIK_SERVICE_DOMAIN).
QString serviceDomain();
// https, and a host that is the service domain or lies under it. Port, path, query and
// user information are not examined.
bool ownsOrigin(const QUrl& url);
// Where the session token may go: the API origin of this run (which may be a loopback
// http origin given with --api-origin), or an origin the service owns.
bool mayReceiveToken(const QUrl& url);
// The origin given for this run; its host becomes the service domain, so that a backend
// run elsewhere (a staging host, the local simulator) can move its clients between its own
// hosts. An invalid URL restores the built-in values.
void overrideApiOrigin(const QUrl& origin);
} // namespace AppBrand
