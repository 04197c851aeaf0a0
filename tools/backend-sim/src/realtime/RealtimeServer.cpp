/*
 * Plays the server side of Centrifugo's JSON protocol over WebSockets, with switches to make it
 * stall, refuse, expire tokens or drop connections. Each accepted socket gets a Client; its text
 * goes through received, process and handle, and replies and pushes leave through write. A client
 * has to connect with a token before it can subscribe, and publish reaches only the subscribers of
 * a channel. Traffic in both directions is logged in frames_, while tokens are looked up in the
 * simulator's data whenever they are used.
 */
#include "realtime/RealtimeServer.h"

#include "BackendSim.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

namespace sim {

struct RealtimeServer::Client {
  int id = 0;
  // Becomes null by itself when the socket object is destroyed, which is what the null checks on
  // it look for.
  QPointer<QWebSocket> socket;
  bool connected = false;
  QString userId;
  QString workspaceId;
  QSet<QString> channels;
  QList<QString> held; // read while stalled
  std::unique_ptr<QTimer> ping;
};

namespace {
// Compact JSON holds no raw line breaks, so messages can be joined into one frame with a newline
// between them.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
} // namespace

RealtimeServer::RealtimeServer(BackendSim& sim) : QObject(&sim), sim_(sim) {
  // of() finds the server by this name among the direct children of the BackendSim, so the name
  // and the parent have to stay as they are.
  setObjectName(QStringLiteral("realtime"));
  // expired() takes the time from this function, so replacing it moves the clock for token expiry.
  nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  connect(&sim, &BackendSim::webSocketConnected, this, &RealtimeServer::accept);
}

RealtimeServer::~RealtimeServer() {
  // The socket slots capture raw Client pointers, so they are cut off while clients_ still holds
  // the clients.
  for (const auto& c : clients_)
    if (c->socket)
      c->socket->disconnect(this);
}

RealtimeServer* RealtimeServer::of(BackendSim& sim) {
  return sim.findChild<RealtimeServer*>(QStringLiteral("realtime"), Qt::FindDirectChildrenOnly);
}

QString RealtimeServer::inboxChannel(const QString& ws) { return QStringLiteral("ws:%1:inbox").arg(ws); }
QString RealtimeServer::presenceChannel(const QString& ws) { return QStringLiteral("ws:%1:presence").arg(ws); }
QString RealtimeServer::userChannel(const QString& ws, const QString& userId) {
  return QStringLiteral("ws:%1:user:%2").arg(ws, userId);
}
QString RealtimeServer::visitorsChannel(const QString& ws) { return QStringLiteral("ws:%1:visitors").arg(ws); }

std::optional<RealtimeServer::Issued> RealtimeServer::issued(const QString& token) const {
  const QJsonValue v = sim_.data(QStringLiteral("realtime_tokens")).toObject().value(token);
  if (!v.isObject())
    return std::nullopt;
  const QJsonObject o = v.toObject();
  Issued t{o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("user_id")).toString(),
           o.value(QStringLiteral("workspace_id")).toString(), o.value(QStringLiteral("channel")).toString(),
           std::nullopt};
  // Milliseconds since the epoch, the unit of nowMs(). Without a number here the token does not
  // expire by time.
  if (o.value(QStringLiteral("expires_at")).isDouble())
    t.expiresAt = qint64(o.value(QStringLiteral("expires_at")).toDouble());
  return t;
}

// The expiry moment itself counts as expired: with expiresAt 1000 the token is good at 999 and
// expired at 1000. A token marked by expireTokens() is expired whatever its time.
bool RealtimeServer::expired(const QString& token, const Issued& t) const {
  return expiredTokens_.contains(token) || (t.expiresAt && *t.expiresAt <= nowMs());
}

void RealtimeServer::accept(QWebSocket* socket) {
  if (socket->requestUrl().path() != QLatin1String(path))
    return; // another area's endpoint
  auto c = std::make_shared<Client>();
  c->id = nextClient_++;
  c->socket = socket;
  if (outgoingFrameSize_ > 0)
    socket->setOutgoingFrameSize(outgoingFrameSize_);
  clients_.append(c);
  // The slots below use this pointer; it holds until the disconnected slot removes the client from
  // clients_.
  Client* raw = c.get();
  connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString& text) { received(raw, text); });
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, raw](const QByteArray& bytes) { received(raw, QString::fromUtf8(bytes)); });
  connect(socket, &QWebSocket::disconnected, this, [this, raw] {
    const int code = raw->socket ? int(raw->socket->closeCode()) : 0;
    frames_.append(Frame{raw->id, QStringLiteral("close"), QString::number(code)});
    raw->ping.reset();
    if (raw->socket)
      raw->socket->deleteLater();
    // Copied out because the removal on the next line can free the client. The signal comes last,
    // so its receivers already see the list without this client.
    const int id = raw->id;
    clients_.removeIf([raw](const std::shared_ptr<Client>& x) { return x.get() == raw; });
    Q_EMIT clientClosed(id, code);
  });
}

// Text that arrives during a stall is still logged and signalled; only its processing waits, until
// setStalled(false).
void RealtimeServer::received(Client* c, const QString& text) {
  frames_.append(Frame{c->id, QStringLiteral("in"), text});
  Q_EMIT frameReceived(c->id, text);
  if (stalled_) {
    c->held.append(text);
    return;
  }
  process(c, text);
}

void RealtimeServer::process(Client* c, const QString& text) {
  // One frame may carry several commands, one per line, such as a connect followed by a subscribe.
  // They are handled in order, and a line that is not a JSON object ends the frame there.
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed().toUtf8());
    if (!doc.isObject()) {
      // Not the protocol: what Centrifugo does with garbage.
      if (c->socket)
        c->socket->close(QWebSocketProtocol::CloseCode(3501), QStringLiteral("bad request"));
      return;
    }
    handle(c, doc.object());
    if (!c->socket)
      return;
  }
}

// During a stall the text is dropped, not queued. Pushes queued by piggyback() ride on the next
// reply that is sent, whichever client it goes to: a reply with one queued push becomes a single
// frame of two lines, logged as one entry.
void RealtimeServer::write(Client* c, QString text, bool reply) {
  if (!c->socket || stalled_)
    return;
  if (reply && !piggyback_.isEmpty()) {
    for (const QString& push : std::as_const(piggyback_))
      text += QLatin1Char('\n') + push;
    piggyback_.clear();
  }
  frames_.append(Frame{c->id, QStringLiteral("out"), text});
  c->socket->sendTextMessage(text);
}

void RealtimeServer::replyError(Client* c, qint64 id, int code, const QString& message) {
  write(c,
        compact(QJsonObject{{QStringLiteral("id"), id},
                            {QStringLiteral("error"),
                             QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}}),
        true);
}

// Finds the first rule for the command whose channel is empty (any channel) or equal, and uses it
// up by one. With times 2 the count goes to 1, then to 0 and the rule is removed; a rule that
// starts at 0 or below stays until cleared.
std::optional<RealtimeServer::Rejection> RealtimeServer::takeRejection(const QString& command, const QString& channel) {
  for (int i = 0; i < rejections_.size(); ++i) {
    Rejection& r = rejections_[i];
    if (r.command != command || (!r.channel.isEmpty() && r.channel != channel))
      continue;
    // Copied first, since removeAt() leaves the reference dangling.
    const Rejection out = r;
    if (r.times > 0 && --r.times == 0)
      rejections_.removeAt(i);
    return out;
  }
  return std::nullopt;
}

void RealtimeServer::handle(Client* c, const QJsonObject& cmd) {
  if (cmd.isEmpty())
    return; // a pong
  const qint64 id = qint64(cmd.value(QLatin1String("id")).toDouble());
  if (id <= 0)
    return; // a command without id expects no reply
  if (cmd.value(QLatin1String("connect")).isObject()) {
    const QJsonObject body = cmd.value(QLatin1String("connect")).toObject();
    if (c->connected) {
      replyError(c, id, 107, QStringLiteral("bad request"));
      return;
    }
    const QString token = body.value(QLatin1String("token")).toString();
    const std::optional<Issued> it = issued(token);
    // An unknown, wrong-kind or rejected token closes the socket. An expired one only gets error
    // 109 below, so the client may send connect again on the same socket with a new token.
    if (!it || it->kind != QLatin1String("connect") || rejectedTokens_.contains(token)) {
      c->socket->close(QWebSocketProtocol::CloseCode(3500), QStringLiteral("invalid token"));
      return;
    }
    if (expired(token, *it)) {
      replyError(c, id, 109, QStringLiteral("token expired"));
      return;
    }
    // Asked only after the token checks, so a connect that fails on its token does not use up a
    // rule.
    if (const auto r = takeRejection(QStringLiteral("connect"), {})) {
      replyError(c, id, r->code, r->message);
      return;
    }
    c->connected = true;
    c->userId = it->userId;
    c->workspaceId = it->workspaceId;
    QJsonObject result{{QStringLiteral("client"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {QStringLiteral("version"), QStringLiteral("0.0.0-sim")}};
    // The interval is in seconds for the client and in milliseconds for the timer: 25 becomes
    // 25000. It is read at connect, so a later change affects only clients that connect
    // afterwards. The client owns the timer, so the lambda's pointer to it does not outlive it.
    if (pingInterval_ > 0) {
      result.insert(QStringLiteral("ping"), pingInterval_);
      result.insert(QStringLiteral("pong"), true);
      c->ping = std::make_unique<QTimer>();
      connect(c->ping.get(), &QTimer::timeout, this, [this, c] { write(c, QStringLiteral("{}"), false); });
      c->ping->start(pingInterval_ * 1000);
    }
    write(c, compact(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("connect"), result}}), true);
    return;
  }
  // From here on a command needs a connected client; before that, anything but connect closes the
  // socket.
  if (!c->connected) {
    c->socket->close(QWebSocketProtocol::CloseCode(3501), QStringLiteral("bad request"));
    return;
  }
  if (cmd.value(QLatin1String("subscribe")).isObject()) {
    const QJsonObject body = cmd.value(QLatin1String("subscribe")).toObject();
    const QString channel = body.value(QLatin1String("channel")).toString();
    const QString token = body.value(QLatin1String("token")).toString();
    const std::optional<Issued> it = issued(token);
    // The token has to be issued for this very channel and for the user who connected, so another
    // user's token or one for another channel is refused.
    if (!it || it->kind != QLatin1String("subscribe") || it->channel != channel || it->userId != c->userId ||
        rejectedTokens_.contains(token)) {
      replyError(c, id, 103, QStringLiteral("permission denied"));
      return;
    }
    if (expired(token, *it)) {
      replyError(c, id, 109, QStringLiteral("token expired"));
      return;
    }
    // This comes before the duplicate check, so subscribing again to a channel already held can
    // also use up a rule.
    if (const auto r = takeRejection(QStringLiteral("subscribe"), channel)) {
      replyError(c, id, r->code, r->message);
      return;
    }
    if (c->channels.contains(channel)) {
      replyError(c, id, 105, QStringLiteral("already subscribed"));
      return;
    }
    c->channels.insert(channel);
    write(c, compact(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("subscribe"), QJsonObject{}}}), true);
    return;
  }
  // Leaving a channel that was not subscribed changes nothing and still gets a success reply.
  if (cmd.value(QLatin1String("unsubscribe")).isObject()) {
    c->channels.remove(cmd.value(QLatin1String("unsubscribe")).toObject().value(QLatin1String("channel")).toString());
    write(c, compact(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("unsubscribe"), QJsonObject{}}}), true);
    return;
  }
  replyError(c, id, 104, QStringLiteral("method not found"));
}

// Returns how many clients the push was written to, which is 0 during a stall. The offset is one
// counter for all channels, and it advances even when nobody receives the push.
int RealtimeServer::publish(const QString& channel, const QJsonValue& data) {
  const QString text = compact(
      QJsonObject{{QStringLiteral("push"),
                   QJsonObject{{QStringLiteral("channel"), channel},
                               {QStringLiteral("pub"), QJsonObject{{QStringLiteral("data"), data},
                                                                   {QStringLiteral("offset"), nextOffset_++}}}}}});
  int delivered = 0;
  // Works on a copy of the list, whose shared pointers keep each client alive if a disconnect
  // removes it from clients_ during the loop. The other loops that write or close do the same.
  const auto clients = clients_;
  for (const auto& c : clients)
    if (c->connected && c->channels.contains(channel) && c->socket && !stalled_) {
      write(c.get(), text, false);
      ++delivered;
    }
  return delivered;
}

// Only queues the push; write() attaches it to a reply. It carries no offset, and the receiving
// client's subscriptions are not checked.
void RealtimeServer::piggyback(const QString& channel, const QJsonValue& data) {
  piggyback_.append(compact(QJsonObject{
      {QStringLiteral("push"), QJsonObject{{QStringLiteral("channel"), channel},
                                           {QStringLiteral("pub"), QJsonObject{{QStringLiteral("data"), data}}}}}}));
}

void RealtimeServer::sendPings() {
  const auto clients = clients_;
  for (const auto& c : clients)
    if (c->connected)
      write(c.get(), QStringLiteral("{}"), false);
}

// The text goes out unparsed and unchanged, so it can be something that is not valid protocol.
void RealtimeServer::sendRaw(const QString& text) {
  const auto clients = clients_;
  for (const auto& c : clients)
    if (c->connected)
      write(c.get(), text, false);
}

// Aborts the connections without a closing handshake, including those of clients that have not
// sent connect yet.
void RealtimeServer::dropAll() {
  const auto clients = clients_;
  for (const auto& c : clients)
    if (c->socket)
      c->socket->abort();
}

void RealtimeServer::setStalled(bool stalled) {
  if (stalled_ == stalled)
    return;
  // Cleared before the replay below, because write() would drop the replies while the flag is set.
  stalled_ = stalled;
  if (stalled)
    return;
  const auto clients = clients_;
  for (const auto& c : clients) {
    // Takes the held texts out of the client before replaying them in order of arrival, so a later
    // stall starts with an empty list.
    const QList<QString> held = std::exchange(c->held, {});
    for (const QString& text : held)
      process(c.get(), text);
  }
}

void RealtimeServer::disconnectAll(int code, const QString& reason) {
  const QString text = compact(
      QJsonObject{{QStringLiteral("push"),
                   QJsonObject{{QStringLiteral("disconnect"),
                                QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("reason"), reason}}}}}});
  const auto clients = clients_;
  for (const auto& c : clients) {
    // The push tells the client the code and reason before the close frame repeats them. During a
    // stall the push is dropped, but the socket is closed all the same.
    write(c.get(), text, false);
    if (c->socket)
      c->socket->close(QWebSocketProtocol::CloseCode(code), reason);
  }
}

void RealtimeServer::reject(const Rejection& rule) { rejections_.append(rule); }
void RealtimeServer::rejectToken(const QString& token) { rejectedTokens_.insert(token); }
// Tokens marked by expireTokens() stay expired; only rules and rejected tokens are forgotten.
void RealtimeServer::clearRejections() {
  rejections_.clear();
  rejectedTokens_.clear();
}

// Marks the tokens present at this moment; one added to the data later is not affected.
void RealtimeServer::expireTokens() {
  for (const QString& token : sim_.data(QStringLiteral("realtime_tokens")).toObject().keys())
    expiredTokens_.insert(token);
}

void RealtimeServer::setPingInterval(int seconds) { pingInterval_ = seconds; }

// Applies to open sockets and to those accepted later. With 0, open sockets keep the size they
// have and new ones keep Qt's default.
void RealtimeServer::setOutgoingFrameSize(quint64 bytes) {
  outgoingFrameSize_ = bytes;
  for (const auto& c : std::as_const(clients_))
    if (c->socket && bytes > 0)
      c->socket->setOutgoingFrameSize(bytes);
}

// Includes texts that are still held by a stall, since they are logged on arrival.
QList<RealtimeServer::Frame> RealtimeServer::received() const {
  QList<Frame> out;
  for (const Frame& f : frames_)
    if (f.direction == QLatin1String("in"))
      out.append(f);
  return out;
}

int RealtimeServer::clientCount() const { return int(clients_.size()); }

QStringList RealtimeServer::subscriptions() const {
  QStringList out;
  for (const auto& c : clients_)
    for (const QString& ch : c->channels)
      out << QString::number(c->id) + QLatin1Char(':') + ch;
  // Sets have no fixed order, so sorting makes the result repeatable. The order is textual: client
  // 10 comes before client 2.
  out.sort();
  return out;
}

} // namespace sim
