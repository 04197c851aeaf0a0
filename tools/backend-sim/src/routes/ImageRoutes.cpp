#include "BackendSim.h"
#include "routes/Routes.h"

#include <QJsonObject>

// Pictures as a storage host serves them (no bearer token needed): a picture, a 404, an
// HTML page answered with 200, and a slow picture. Signing query parameters are ignored.
namespace sim {
namespace {
const QByteArray red = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGO4o6EBRAwQCgAjrgSxn17XlQAAAABJRU5ErkJggg==");
const int kSlowImageDelayMs = 400;
const QByteArray blue = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGPQ0LgDRAwQCgAeDgSxkg3azQAAAABJRU5ErkJggg==");
} // namespace

void registerImageRoutes(BackendSim& sim) {
  // A 2x2 PNG, red unless the collection "images" names this picture "blue".
  sim.route(QStringLiteral("GET"), QStringLiteral("/media/img/:name"), [&sim](Request& r) {
    const QString colour =
        sim.data(QStringLiteral("images")).toObject().value(r.params.value(QStringLiteral("name"))).toString();
    return Response::raw(colour == QLatin1String("blue") ? blue : red, "image/png");
  });
  sim.route(QStringLiteral("GET"), QStringLiteral("/media/missing/:name"),
            [](Request&) { return Response::raw("not found", "text/plain", 404); });
  sim.route(QStringLiteral("GET"), QStringLiteral("/media/html/:name"), [](Request&) {
    return Response::raw("<!doctype html><html><body>Sign in to continue</body></html>", "text/html");
  });
  sim.route(QStringLiteral("GET"), QStringLiteral("/media/slow/:name"),
            [](Request&) { return Response::raw(red, "image/png"); });
  Fault slow;
  slow.delayMs = kSlowImageDelayMs;
  sim.setFault(QStringLiteral("GET"), QStringLiteral("/media/slow/:name"), slow);
}
} // namespace sim
