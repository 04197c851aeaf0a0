/*
 * Runs a backend for tests on the loopback address, over HTTP and WebSocket. The listener peeks at
 * the request line before Qt's parser consumes it; the server then journals the request, matches
 * it to a route, applies a planned fault if one is due, and sends the answer at once, after a
 * delay or on release. WebSocket upgrades go through the registered checks instead and end in a
 * signal that hands over the socket. Listener, server and public class share one private state
 * object, used from the event loop without locks.
 */
#include "BackendSim.h"
#include "DemoTimes.h"

#include "TestCa.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <zlib.h>

#include <algorithm>
#include <time.h>

namespace sim {

namespace {
// CPU time of the calling thread alone, so time spent waiting or preempted does not count, unlike
// the wall time measured beside it.
qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// `size` bytes of `data` (or, with no data, of spaces) as one gzip stream.
QByteArray gzipped(const QByteArray& data, qint64 size) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  // One block fed again and again, so a huge expanded size never has to exist in memory: 200000
  // bytes take three full blocks of 65536 and a last one of 3392.
  const QByteArray spaces(1 << 16, ' ');
  QByteArray out;
  char buffer[1 << 16];
  qint64 left = size;
  int flush = Z_NO_FLUSH;
  do {
    const QByteArray& in = data.isEmpty() ? spaces : data;
    // Real data goes in whole in the first round, so size must not exceed its length. An empty
    // body with size 0 takes nothing and finishes at once as a valid empty stream.
    const qint64 take = data.isEmpty() ? std::min<qint64>(left, spaces.size()) : left;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(take);
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer means deflate may have more to give, so it is called again until
    // it leaves room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}
} // namespace

namespace {

// Names compare without case and the first match wins. When nothing matches, value is left
// untouched, so callers see their own empty array; hasHeader tells an absent header from an empty
// one.
bool headerMatches(const HeaderList& headers, QByteArrayView name, QByteArray* value) {
  for (const auto& [k, v] : headers)
    if (QByteArrayView(k).compare(name, Qt::CaseInsensitive) == 0) {
      if (value)
        *value = v;
      return true;
    }
  return false;
}

// Undefined stands for a body that is not JSON, which keeps it distinct from a literal null.
QJsonValue parseJson(const QByteArray& body) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  if (err.error != QJsonParseError::NoError) {
    // QJsonDocument refuses bare scalars; wrap them.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &err);
    // An empty body would wrap to a valid empty array, so it has to be refused explicitly.
    if (err.error != QJsonParseError::NoError || body.trimmed().isEmpty())
      return QJsonValue(QJsonValue::Undefined);
    return wrapped.array().first();
  }
  if (doc.isObject())
    return doc.object();
  return doc.array();
}

QString methodName(QHttpServerRequest::Method m) {
  switch (m) {
  case QHttpServerRequest::Method::Get:
    return QStringLiteral("GET");
  case QHttpServerRequest::Method::Put:
    return QStringLiteral("PUT");
  case QHttpServerRequest::Method::Delete:
    return QStringLiteral("DELETE");
  case QHttpServerRequest::Method::Post:
    return QStringLiteral("POST");
  case QHttpServerRequest::Method::Head:
    return QStringLiteral("HEAD");
  case QHttpServerRequest::Method::Options:
    return QStringLiteral("OPTIONS");
  case QHttpServerRequest::Method::Patch:
    return QStringLiteral("PATCH");
  default:
    return QStringLiteral("OTHER");
  }
}

// Splits before decoding, so an encoded slash stays inside its segment: "/a%2Fb/c" gives "", "a/b"
// and "c". The empty first segment matches the one that a pattern with a leading slash also has.
QStringList decodedSegments(const QByteArray& rawPath) {
  QStringList out;
  const QList<QByteArray> parts = rawPath.split('/');
  for (const QByteArray& p : parts)
    out << QString::fromUtf8(QByteArray::fromPercentEncoding(p));
  return out;
}

} // namespace

QByteArray Request::header(QByteArrayView name) const {
  QByteArray v;
  headerMatches(headers, name, &v);
  return v;
}
bool Request::hasHeader(QByteArrayView name) const { return headerMatches(headers, name, nullptr); }
QJsonValue Request::json() const { return parseJson(body); }
QString Request::bearer() const {
  const QByteArray h = header("Authorization");
  // The scheme and its space are matched exactly, case included; any other form yields an empty
  // token.
  if (!h.startsWith("Bearer "))
    return {};
  return QString::fromUtf8(h.mid(7));
}
QString Request::queryValue(const QString& name) const { return query.queryItemValue(name, QUrl::FullyDecoded); }
bool Request::hasQuery(const QString& name) const { return query.hasQueryItem(name); }
// Keeps the client's percent-encoding, order and duplicates, which the parsed query may not show.
// "a=1&&b" gives (a, 1) and (b, empty); only the first equals sign splits, so a value may contain
// more.
QList<QPair<QByteArray, QByteArray>> Request::rawQuery() const {
  QList<QPair<QByteArray, QByteArray>> out;
  const qsizetype q = rawTarget.indexOf('?');
  if (q < 0)
    return out;
  for (const QByteArray& pair : rawTarget.mid(q + 1).split('&')) {
    if (pair.isEmpty())
      continue;
    const qsizetype eq = pair.indexOf('=');
    out.append(eq < 0 ? qMakePair(pair, QByteArray()) : qMakePair(pair.left(eq), pair.mid(eq + 1)));
  }
  return out;
}

QByteArray JournalEntry::header(QByteArrayView name) const {
  QByteArray v;
  headerMatches(headers, name, &v);
  return v;
}
bool JournalEntry::hasHeader(QByteArrayView name) const { return headerMatches(headers, name, nullptr); }
QJsonValue JournalEntry::json() const { return parseJson(body); }

Response Response::json(const QJsonValue& value, int status) {
  Response r;
  r.status = status;
  if (value.isObject())
    r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  else if (value.isArray())
    r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  else {
    // A document holds only an object or an array, so a scalar is written inside an array and the
    // brackets are cut off: 5 becomes "[5]" and then "5".
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    r.body = wrapped.mid(1, wrapped.size() - 2);
  }
  return r;
}

Response Response::error(int status, const QString& message) {
  return json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  // An empty type makes the sender leave out the type argument, and sendBroken leave out the
  // header line.
  r.contentType.clear();
  return r;
}

Response Response::raw(QByteArray body, QByteArray contentType, int status) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

struct Route {
  QString method;
  QString pattern;
  // The pattern split at its slashes once, when the route is registered, to be compared with the
  // request's segments.
  QStringList segments;
  Handler handler;
};

// Keyed by the route's method and pattern text, not by a concrete path. setFault keeps at most one
// entry for a pair.
struct FaultEntry {
  QString method;
  QString pattern;
  Fault fault;
};

// Reads each request line off the socket before the HTTP parser does, so the journal
// holds the target exactly as the client encoded it.
class Listener final : public QTcpServer {
public:
  explicit Listener(BackendSim::Private* d) : d_(d) {}
  // Has to be set before connections arrive; while empty, sockets are plain TCP.
  std::optional<QSslConfiguration> tls;

protected:
  void incomingConnection(qintptr descriptor) override;

private:
  BackendSim::Private* d_;
};

class Server final : public QAbstractHttpServer {
public:
  explicit Server(BackendSim::Private* d) : d_(d) {}
  // makeResponder is protected in Qt's class; this opens it to Private, which writes the answers.
  static QHttpServerResponder responderFor(const QHttpServerRequest& request, QTcpSocket* socket) {
    return makeResponder(request, socket);
  }

protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  // Qt calls this when handleRequest returns false. Here that means an upgrade whose refusal is
  // already written, so nothing more may be sent.
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {}

private:
  BackendSim::Private* d_;
};

struct BackendSim::Private {
  // Also the context object of the delay timers, which therefore do not fire once the simulator is
  // gone.
  BackendSim* q = nullptr;
  std::unique_ptr<Server> server;
  // Wall time spent in handle, with the CPU time beside it. Upgrades and answers sent later, after
  // a delay or on release, are not included.
  qint64 busyNs = 0;
  qint64 busyCpuNs = 0;
  // Owned by the server once bound, so it is deleted by hand only when listening fails.
  Listener* listener = nullptr;
  bool tls = false;
  TestCa ca;
  QString dataDir;
  bool presentTimes = false;
  QList<Route> routes;
  QList<FaultEntry> faults;
  QList<JournalEntry> journal;
  QHash<QString, QJsonValue> data;
  QHash<QString, QString> tokens; // token -> user id
  // Targets peeked but not yet handled, oldest first, for each connection.
  QHash<QTcpSocket*, QList<QByteArray>> pendingTargets;
  // True from the moment a request line is recorded until the request is handled, so body bytes
  // arriving in between are not taken for another request line.
  QHash<QTcpSocket*, bool> inRequest;
  struct Held {
    // These are the route's method and pattern, which release compares, not the requested path.
    QString method;
    QString pattern;
    std::function<void()> send;
  };
  QList<Held> held;
  QList<BackendSim::UpgradeCheck> upgradeChecks;

  // Peeking leaves the bytes in place for Qt's parser. From "GET /a%20b?x=1 HTTP/1.1" the second
  // part, "/a%20b?x=1", is kept with its encoding.
  void peekRequestLine(QTcpSocket* socket) {
    if (inRequest.value(socket))
      return;
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    const qsizetype eol = buffered.indexOf("\r\n");
    if (eol < 0)
      return;
    const QList<QByteArray> parts = buffered.left(eol).split(' ');
    // A malformed line still adds an entry, an empty one, so the queue stays in step with the
    // requests.
    pendingTargets[socket].append(parts.size() >= 2 ? parts.at(1) : QByteArray());
    inRequest[socket] = true;
  }

  QByteArray takeTarget(QTcpSocket* socket, const QHttpServerRequest& request) {
    // Lets the next request on a kept-alive connection be peeked. Each handled request must pass
    // through here exactly once, or later ones get the wrong target.
    inRequest[socket] = false;
    auto& list = pendingTargets[socket];
    if (!list.isEmpty())
      return list.takeFirst();
    // With no recorded line, the target is rebuilt from Qt's parsed URL, whose encoding may differ
    // from what the client wrote.
    return request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  }

  // Replaces all collections, so changes made by tests or handlers are lost. Files that cannot be
  // opened or parsed are skipped.
  void loadData() {
    data.clear();
    const QString dir = dataDir.isEmpty() ? QStringLiteral(":/sim-data") : dataDir;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
      QFile f(QDir(dir).filePath(name));
      if (!f.open(QIODevice::ReadOnly))
        continue;
      const QJsonValue v = parseJson(f.readAll());
      // Cutting the five characters of ".json" leaves the collection's name: "users.json" fills
      // "users".
      if (!v.isUndefined())
        data.insert(name.left(name.size() - 5), v);
    }
    if (presentTimes)
      rebaseDemoTimes(data, QDateTime::currentDateTimeUtc());
  }

  // The first registered route that fits wins, so a literal pattern must be registered before a
  // parameter pattern that covers it. "/users/:id" takes "/users/7" with id 7, but not
  // "/users/7/", which has one segment more.
  const Route* match(const QString& method, const QByteArray& rawPath, QHash<QString, QString>& params) const {
    const QStringList segs = decodedSegments(rawPath);
    for (const Route& r : routes) {
      if (r.method != method || r.segments.size() != segs.size())
        continue;
      // Collected apart, so a route that fails halfway leaves nothing in the caller's params.
      QHash<QString, QString> p;
      bool ok = true;
      for (int i = 0; i < segs.size() && ok; ++i) {
        const QString& want = r.segments.at(i);
        if (want.startsWith(QLatin1Char(':')))
          p.insert(want.mid(1), segs.at(i));
        else
          ok = want == segs.at(i);
      }
      if (ok) {
        params = p;
        // Points into the route list, so it holds only until another route is added; handlers must
        // not add any while they run.
        return &r;
      }
    }
    return nullptr;
  }

  // Counts matching requests: with skip 2 and times 1, two pass normally, the third gets the fault
  // and the entry is gone. A times of 0 never runs out.
  std::optional<Fault> takeFault(const Route* route) {
    if (!route)
      return std::nullopt;
    for (int i = 0; i < faults.size(); ++i) {
      FaultEntry& f = faults[i];
      if (f.method != route->method || f.pattern != route->pattern)
        continue;
      if (f.fault.skip > 0) {
        --f.fault.skip;
        return std::nullopt;
      }
      // Copied first, because the entry may be removed on the next line.
      Fault fault = f.fault;
      if (f.fault.times > 0 && --f.fault.times == 0)
        faults.removeAt(i);
      return fault;
    }
    return std::nullopt;
  }

  // Answers by hand: the status line and headers promise the whole body, and then the
  // connection breaks off.
  void sendBroken(QTcpSocket* socket, const Response& resp, const Fault& fault) {
    // The client may leave during the delay and the socket be deleted; the guarded pointer then
    // turns null.
    QPointer<QTcpSocket> alive(socket);
    auto write = [alive, resp, fault]() {
      if (!alive || alive->state() != QAbstractSocket::ConnectedState)
        return;
      const bool partial = fault.body == Fault::Body::Partial;
      // The promise must exceed what is sent, or the client would see a complete answer. A body of
      // 10 with sentBytes 4 promises 10 and sends 4; with sentBytes 20 it promises 21 and sends
      // the 10 there are.
      const qsizetype promised =
          partial ? std::max(resp.body.size(), qsizetype(fault.sentBytes) + 1) : resp.body.size();
      QByteArray head = "HTTP/1.1 " + QByteArray::number(resp.status) + " Answer\r\n";
      if (!resp.contentType.isEmpty())
        head += "Content-Type: " + resp.contentType + "\r\n";
      for (const auto& h : resp.headers)
        head += h.first + ": " + h.second + "\r\n";
      head += "Content-Length: " + QByteArray::number(promised) + "\r\n\r\n";
      alive->write(head);
      // disconnectFromHost writes out pending bytes before it closes. A Stall sends only the
      // headers and keeps the connection open, so the client goes on waiting for a body that is
      // not empty.
      if (partial) {
        alive->write(resp.body.left(fault.sentBytes));
        alive->disconnectFromHost();
      }
    };
    if (fault.delayMs > 0)
      QTimer::singleShot(fault.delayMs, q, write);
    else
      write();
  }

  // False (and the refusal written) when a check refuses the upgrade.
  bool admitUpgrade(const QHttpServerRequest& request, QTcpSocket* socket) {
    Request req;
    req.method = methodName(request.method());
    // Needed even though no route runs: it takes the peeked line off the queue. Upgrades are not
    // journaled.
    req.rawTarget = takeTarget(socket, request);
    const qsizetype qpos = req.rawTarget.indexOf('?');
    req.path = QString::fromUtf8(QByteArray::fromPercentEncoding(qpos < 0 ? req.rawTarget : req.rawTarget.left(qpos)));
    req.query = QUrlQuery(QString::fromUtf8(qpos < 0 ? QByteArray() : req.rawTarget.mid(qpos + 1)));
    req.headers = request.headers();
    // Checks run in the order they were added and the first refusal ends the matter; with no
    // checks, each upgrade is admitted.
    for (const auto& check : upgradeChecks) {
      const std::optional<Response> refusal = check(req);
      if (!refusal)
        continue;
      QHttpServerResponder responder = Server::responderFor(request, socket);
      responder.write(refusal->body, refusal->contentType, QHttpServerResponder::StatusCode(refusal->status));
      return false;
    }
    return true;
  }

  // Returns true on each path, because the request counts as taken even when it is dropped, held
  // or answered later.
  bool handle(const QHttpServerRequest& request, QTcpSocket* socket) {
    Request req;
    req.method = methodName(request.method());
    req.rawTarget = takeTarget(socket, request);
    const qsizetype qpos = req.rawTarget.indexOf('?');
    // Stays encoded for matching, which must split at the real slashes; the decoded path serves
    // the handler and the journal.
    const QByteArray rawPath = qpos < 0 ? req.rawTarget : req.rawTarget.left(qpos);
    req.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    req.query = QUrlQuery(QString::fromUtf8(qpos < 0 ? QByteArray() : req.rawTarget.mid(qpos + 1)));
    req.headers = request.headers();
    req.body = request.body();
    // Recorded before routing and faults, so unknown, dropped and failed requests appear as well.
    journal.append(JournalEntry{req.method, req.rawTarget, req.path, req.headers, req.body});

    const Route* route = match(req.method, rawPath, req.params);
    // Uses up one count of the fault. Without a route there is no fault, which is why the hold
    // branch below may use route unchecked.
    const std::optional<Fault> fault = takeFault(route);
    if (fault && fault->drop) {
      // Closes at once without an answer, and before the handler, so nothing is stored.
      socket->abort();
      return true;
    }
    // A fault whose status says the request failed stands for a backend that did nothing:
    // the route never runs, so nothing is stored; its answer names no reason.
    const bool failed = fault && fault->status >= 400;
    Response resp = failed  ? Response::json(QJsonObject(), fault->status)
                    : route ? route->handler(req)
                            : Response::error(404, QStringLiteral("not found"));
    if (fault) {
      // A fault status below 400, say 202, replaces the handler's status after the handler has
      // run; 0 keeps the handler's own.
      if (fault->status)
        resp.status = fault->status;
      switch (fault->body) {
      case Fault::Body::Normal:
        break;
      case Fault::Body::Empty:
        resp.body.clear();
        break;
      case Fault::Body::Malformed:
        // Cut off inside the array, so a JSON parser must reject it.
        resp.body = "{\"broken\": [1, 2";
        resp.contentType = "application/json";
        break;
      case Fault::Body::Null:
        resp.body = "null";
        resp.contentType = "application/json";
        break;
      case Fault::Body::Text:
        resp.body = fault->text;
        resp.contentType = "application/json";
        break;
      case Fault::Body::GzipBomb:
        // Compresses a run of spaces of that size, so a small body on the wire expands to
        // expandedBytes at the client.
        resp.body = gzipped(QByteArray(), fault->expandedBytes);
        resp.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        break;
      case Fault::Body::Gzip:
        resp.body = gzipped(resp.body, resp.body.size());
        resp.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        break;
      case Fault::Body::CorruptGzip: {
        resp.body = gzipped(resp.body, resp.body.size());
        // The last eight bytes are the check value and the length: the check no longer holds.
        if (resp.body.size() >= 8)
          resp.body[resp.body.size() - 8] = char(resp.body[resp.body.size() - 8] ^ 0x5a);
        resp.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        break;
      }
      case Fault::Body::Partial:
      case Fault::Body::Stall:
        // Writes to the socket directly, since Qt's responder would send a correct length. It
        // applies the delay itself; hold has no effect on this path.
        sendBroken(socket, resp, *fault);
        return true;
      }
    }
    // The responder can only be moved, but std::function needs a copyable callable, so the lambda
    // shares it.
    auto responder = std::make_shared<QHttpServerResponder>(Server::responderFor(request, socket));
    auto send = [responder, resp]() {
      const auto status = QHttpServerResponder::StatusCode(resp.status);
      QHttpServerResponse out = resp.contentType.isEmpty() ? QHttpServerResponse(resp.body, status)
                                                           : QHttpServerResponse(resp.contentType, resp.body, status);
      for (const auto& h : resp.headers)
        out.addHeader(h.first, h.second);
      // Uses up the responder, so send may run only once.
      out.write(std::move(*responder));
    };
    // Hold comes before delay: a held answer ignores delayMs and waits for release.
    if (fault && fault->hold) {
      QPointer<QTcpSocket> alive(socket);
      held.append(Held{route->method, route->pattern, [alive, send]() {
                         if (alive && alive->state() == QAbstractSocket::ConnectedState)
                           send();
                       }});
    } else if (fault && fault->delayMs > 0) {
      QPointer<QTcpSocket> alive(socket);
      QTimer::singleShot(fault->delayMs, q, [alive, send]() {
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
          send();
      });
    } else {
      send();
    }
    return true;
  }
};

void Listener::incomingConnection(qintptr descriptor) {
  QTcpSocket* socket = nullptr;
  if (tls) {
    auto* ssl = new QSslSocket(this);
    ssl->setSslConfiguration(*tls);
    if (!ssl->setSocketDescriptor(descriptor)) {
      delete ssl;
      return;
    }
    // The peeked bytes are already decrypted, so targets are recorded the same way with and
    // without TLS.
    ssl->startServerEncryption();
    socket = ssl;
  } else {
    socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
  }
  // Small answers and publications go out at once, as the real servers write them: with
  // Nagle on, each waits behind the client's delayed acknowledgement (about 40 ms).
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  BackendSim::Private* d = d_;
  // Must be connected before the socket is handed on: slots run in connection order, and the
  // parser Qt attaches later would otherwise consume the bytes first.
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [d, socket] { d->peekRequestLine(socket); });
  // The maps use the socket's address as key. Without this, a new socket at a reused address would
  // inherit the old one's state.
  QObject::connect(socket, &QObject::destroyed, d->q, [d, socket] {
    d->pendingTargets.remove(socket);
    d->inRequest.remove(socket);
  });
  // Qt does not queue the socket itself once incomingConnection is overridden; without this call
  // the server would never see it.
  addPendingConnection(socket);
}

bool Server::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // An upgrade is taken (Qt hands on only handled ones) but gets no HTTP answer: the
  // WebSocket handshake answers it.
  if (request.value(QByteArrayLiteral("upgrade")).compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0)
    return d_->admitUpgrade(request, socket);
  // Measures the synchronous part: parsing the target, the handler, and the answer if it goes out
  // at once.
  QElapsedTimer busy;
  busy.start();
  const qint64 cpu = threadCpuNs();
  const bool handled = d_->handle(request, socket);
  d_->busyNs += busy.nsecsElapsed();
  d_->busyCpuNs += threadCpuNs() - cpu;
  return handled;
}

BackendSim::BackendSim(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
  d->q = this;
  // Routes are registered once here and outlast any stop and start.
  registerAllRoutes(*this);
}

// Stops while Private still exists, because the sockets destroyed here reach into its maps.
BackendSim::~BackendSim() { stop(); }

// May be called while running: it stops first and reloads the data files. False means that the
// certificate could not be made or the port not opened.
bool BackendSim::start(const Options& options) {
  stop();
  d->dataDir = options.dataDir;
  d->presentTimes = options.presentTimes;
  d->loadData();
  d->tls = options.tls;
  d->server = std::make_unique<Server>(d.get());
  d->listener = new Listener(d.get());
  if (options.tls) {
    // The name must equal the host that origin() gives under TLS, or clients that verify the
    // certificate refuse it.
    if (!d->ca.generate(QStringLiteral("localhost")))
      return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(d->ca.serverCertificate());
    conf.setPrivateKey(d->ca.serverKey());
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    d->listener->tls = conf;
  }
  // Port 0 lets the system choose a free port, which port() then reports.
  if (!d->listener->listen(QHostAddress::LocalHost, options.port)) {
    // Not bound yet, so the server does not own the listener and it has to be deleted here.
    delete d->listener;
    d->listener = nullptr;
    d->server.reset();
    return false;
  }
  d->server->bind(d->listener);
  QObject::connect(d->server.get(), &QAbstractHttpServer::newWebSocketConnection, this, [this] {
    // One signal may stand for several waiting connections. The server is checked again each time
    // because a receiver of the signal may call stop.
    while (d->server && d->server->hasPendingWebSocketConnections()) {
      std::unique_ptr<QWebSocket> ws = d->server->nextPendingWebSocketConnection();
      QWebSocket* raw = ws.release();
      raw->setParent(this);
      // With nobody connected to the signal the socket would stay open unanswered, so it is closed
      // with a reason.
      if (receivers(SIGNAL(webSocketConnected(QWebSocket*))) == 0) {
        raw->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no realtime server"));
        raw->deleteLater();
        continue;
      }
      // The simulator remains the parent, so the socket lives at most as long as it does unless a
      // receiver takes it over.
      Q_EMIT webSocketConnected(raw);
    }
  });
  return true;
}

// Ends connections and clears the bookkeeping kept by socket. Journal, faults, held answers,
// tokens and data remain readable afterwards.
void BackendSim::stop() {
  if (d->server) {
    d->server.reset(); // owns the bound listener
    d->listener = nullptr;
  }
  d->pendingTargets.clear();
  d->inRequest.clear();
}

quint16 BackendSim::port() const { return d->listener ? d->listener->serverPort() : 0; }

QUrl BackendSim::origin() const {
  QUrl u;
  u.setScheme(d->tls ? QStringLiteral("https") : QStringLiteral("http"));
  // Under TLS the host must be the name in the certificate; plain HTTP uses the address and needs
  // no name lookup.
  u.setHost(d->tls ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"));
  u.setPort(port());
  return u;
}

QSslCertificate BackendSim::caCertificate() const { return d->ca.caCertificate(); }

bool BackendSim::writeCaCertificate(const QString& path) const {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  // Writing nothing, as with an empty certificate, counts as failure.
  return f.write(d->ca.caCertificate().toPem()) > 0;
}

void BackendSim::route(const QString& method, const QString& pattern, Handler handler) {
  d->routes.append(Route{method, pattern, pattern.split(QLatin1Char('/')), std::move(handler)});
}

void BackendSim::setFault(const QString& method, const QString& pattern, Fault fault) {
  for (auto& f : d->faults)
    if (f.method == method && f.pattern == pattern) {
      // Replaces the whole fault, so its skip and times counts start afresh.
      f.fault = fault;
      return;
    }
  d->faults.append(FaultEntry{method, pattern, fault});
}

void BackendSim::clearFaults() { d->faults.clear(); }

// Sends the held answers for the route in the order they were held. The count includes those whose
// client has gone and which therefore write nothing.
int BackendSim::release(const QString& method, const QString& pattern) {
  QList<std::function<void()>> sends;
  for (qsizetype i = 0; i < d->held.size();) {
    if (d->held.at(i).method == method && d->held.at(i).pattern == pattern) {
      // Taken out before any is sent, so the list is not being walked while sends run, and none
      // can go out twice.
      sends.append(d->held.takeAt(i).send);
      continue;
    }
    ++i;
  }
  for (const auto& send : sends)
    send();
  return int(sends.size());
}

int BackendSim::heldCount() const { return int(d->held.size()); }
void BackendSim::addUpgradeCheck(UpgradeCheck check) { d->upgradeChecks.append(std::move(check)); }

QList<JournalEntry> BackendSim::journal() const { return d->journal; }

qint64 BackendSim::busyNanoseconds() const { return d->busyNs; }

qint64 BackendSim::busyCpuNanoseconds() const { return d->busyCpuNs; }

// A plain text prefix of the decoded path: "/a" finds "/a/1" but also "/ab".
QList<JournalEntry> BackendSim::journalFor(const QString& pathPrefix) const {
  QList<JournalEntry> out;
  for (const auto& e : d->journal)
    if (e.path.startsWith(pathPrefix))
      out.append(e);
  return out;
}

void BackendSim::clearJournal() { d->journal.clear(); }

// Creates a null entry when the collection is missing. The reference lasts only until another
// collection is added or the data is reloaded.
QJsonValue& BackendSim::data(const QString& collection) { return d->data[collection]; }

QJsonArray BackendSim::array(const QString& collection) const { return d->data.value(collection).toArray(); }

// Dropping the tokens signs out each client, whose next authorized request finds no user. Journal
// and faults are kept.
void BackendSim::resetData() {
  d->loadData();
  d->tokens.clear();
}

// The token holds until it is revoked or the data is reset; a user may have several at once.
QString BackendSim::issueToken(const QString& userId) {
  const QString token = QStringLiteral("sim-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  d->tokens.insert(token, userId);
  return token;
}

void BackendSim::revokeToken(const QString& token) { d->tokens.remove(token); }

// Looks the user up in the current data on each call, so an edited or removed user takes effect at
// once, even for tokens issued earlier.
std::optional<QJsonObject> BackendSim::userForToken(const QString& token) const {
  const QString id = d->tokens.value(token);
  if (id.isEmpty())
    return std::nullopt;
  for (const QJsonValue& u : d->data.value(QStringLiteral("users")).toArray())
    if (u.toObject().value(QStringLiteral("id")).toString() == id)
      return u.toObject();
  return std::nullopt;
}

std::optional<QJsonObject> BackendSim::authorize(const Request& request) const {
  return userForToken(request.bearer());
}

} // namespace sim
