#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class QTcpSocket;

// A stand-in for the hosted backend: the API's routes with their wire forms, seeded demo
// data, a journal of every request and a control surface that injects faults.
namespace sim {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Request {
  QString method;
  QByteArray rawTarget; // exactly as the client sent it: path and query, still encoded
  QString path;         // decoded path
  QUrlQuery query;
  HeaderList headers;
  QByteArray body;
  QHash<QString, QString> params; // ":name" segments of the route, decoded

  QByteArray header(QByteArrayView name) const; // case-insensitive; empty when missing
  bool hasHeader(QByteArrayView name) const;
  QJsonValue json() const; // undefined when the body is not JSON
  QJsonObject object() const { return json().toObject(); }
  QString bearer() const;                        // the token after "Bearer ", or empty
  QString queryValue(const QString& name) const; // fully decoded; empty when missing
  bool hasQuery(const QString& name) const;
  // The raw query pairs in order, still encoded.
  QList<QPair<QByteArray, QByteArray>> rawQuery() const;
};

struct Response {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  HeaderList headers;

  static Response json(const QJsonValue& value, int status = 200);
  static Response error(int status, const QString& message); // {"error": message}
  static Response empty(int status = 204);
  static Response raw(QByteArray body, QByteArray contentType, int status = 200);
};

struct Fault {
  // Partial: promises the whole body, sends `sentBytes` of it and closes the connection.
  // Stall: sends the status line and the headers, then nothing.
  // Gzip: the answer gzip-encoded. CorruptGzip: the same with a broken check value at its
  // end. GzipBomb: a gzip-encoded answer that expands to `expandedBytes` of white space.
  enum class Body { Normal, Empty, Malformed, Null, Text, Partial, Stall, Gzip, CorruptGzip, GzipBomb };
  int delayMs = 0;
  int status = 0; // 0 = the route's own status; from 400 on the route does not run (nothing stored)
  Body body = Body::Normal;
  bool drop = false;        // close the connection without an answer
  int times = -1;           // how many requests it applies to; -1 = until cleared
  int skip = 0;             // matching requests that pass untouched before it applies
  QByteArray text{};        // the answer body for Body::Text
  int sentBytes = 0;        // the part of the body sent for Body::Partial
  qint64 expandedBytes = 0; // what the body of Body::GzipBomb expands to
  bool hold = false;        // keep the answer back until release()
};

struct JournalEntry {
  QString method;
  QByteArray rawTarget;
  QString path;
  HeaderList headers;
  QByteArray body;
  QByteArray header(QByteArrayView name) const;
  bool hasHeader(QByteArrayView name) const;
  QJsonValue json() const;
};

using Handler = std::function<Response(Request&)>;

class BackendSim : public QObject {
  Q_OBJECT
public:
  struct Options {
    quint16 port = 0;
    bool tls = false;
    QString dataDir; // empty: the demo data built into the simulator
    // Every demo date moved by one offset at each load, so that the newest of them is a few
    // minutes old (the program does this; tests keep the fixed dates).
    bool presentTimes = false;
  };

  explicit BackendSim(QObject* parent = nullptr);
  ~BackendSim() override;

  bool start(const Options& options);
  bool start() { return start(Options{}); }
  void stop();
  QUrl origin() const; // http://127.0.0.1:<port>, or https://localhost:<port> with TLS
  quint16 port() const;
  // The test CA that signed the TLS certificate (TLS only).
  QSslCertificate caCertificate() const;
  bool writeCaCertificate(const QString& path) const;

  // Routes: pattern segments starting with ':' capture one decoded path segment.
  void route(const QString& method, const QString& pattern, Handler handler);

  // Faults apply to requests that match the route's method and pattern.
  void setFault(const QString& method, const QString& pattern, Fault fault);
  void clearFaults();
  // Sends the answers held back by a hold fault of this route; returns how many.
  int release(const QString& method, const QString& pattern);
  int heldCount() const;

  // Each WebSocket upgrade goes through these checks before the handshake; the first one that
  // answers refuses the upgrade with that answer.
  using UpgradeCheck = std::function<std::optional<Response>(const Request&)>;
  void addUpgradeCheck(UpgradeCheck check);

  QList<JournalEntry> journal() const;
  // Time spent answering HTTP requests so far, for benchmarks that leave the simulator's own
  // work out of what they measure when it shares their thread.
  qint64 busyNanoseconds() const;
  // The same in processor time of the answering thread, which leaves out the time it waited
  // for a core on a loaded machine.
  qint64 busyCpuNanoseconds() const;
  QList<JournalEntry> journalFor(const QString& pathPrefix) const;
  void clearJournal();

  // The simulator's state: named collections of JSON, seeded from the demo data.
  QJsonValue& data(const QString& collection);
  QJsonArray array(const QString& collection) const;
  void resetData();

  // Sessions: tokens issued by sign-in map to user ids.
  QString issueToken(const QString& userId);
  void revokeToken(const QString& token);
  std::optional<QJsonObject> userForToken(const QString& token) const;
  // The signed-in user of a request, or nothing (then answer 401).
  std::optional<QJsonObject> authorize(const Request& request) const;

  struct Private;

Q_SIGNALS:
  // A WebSocket upgrade arrived on the listener; whoever serves that path takes it.
  void webSocketConnected(QWebSocket* socket);

private:
  std::unique_ptr<Private> d;
};

// Registers every route module (health, control surface, and each area's routes).
void registerAllRoutes(BackendSim& sim);

} // namespace sim
