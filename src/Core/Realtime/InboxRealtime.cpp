#include "Core/Realtime/InboxRealtime.h"

#include "Core/Api/ApiError.h"
#include "Core/Config/TrustedCa.h"
#include "Services/Clock.h"
#include "Services/Log.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QWebSocket>

#include <algorithm>
#include <array>
#include <deque>

namespace {

constexpr std::array<double, 6> kBackoff{1, 2, 4, 8, 15, 30};

// A socket failure, without the URL or anything sent on it.
struct SocketError : std::exception {
  explicit SocketError(QString text) : text(std::move(text)), bytes(this->text.toUtf8()) {}
  const char* what() const noexcept override { return bytes.constData(); }
  QString text;
  QByteArray bytes;
};

void log(const QString& line) { Log::write(QStringLiteral("[realtime] ") + line); }

double nowSeconds() { return double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0; }

bool usable(const RealtimeConnect& c) { return c.vendor == QLatin1String("centrifugo") && c.wsUrl && c.token; }
bool usable(const RealtimeSubscribe& s) { return s.vendor == QLatin1String("centrifugo") && s.channel && s.token; }

QString utf8OrEmpty(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  return decoder.hasError() ? QString() : text;
}

} // namespace

// The socket of one connection and what it has delivered but nobody has read yet.
struct RealtimeSocket {
  struct Item {
    QString text;
  };
  struct Later {
    void operator()(QWebSocket* s) const { s->deleteLater(); }
  };

  RealtimeSocket() : ws(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest)) {
    ws->setSslConfiguration(TrustedCa::configuration()); // the same authorities as the API
    QObject::connect(ws.get(), &QWebSocket::connected, ws.get(), [this] {
      opened = true;
      notify();
    });
    QObject::connect(ws.get(), &QWebSocket::textMessageReceived, ws.get(), [this](const QString& text) {
      queue.push_back(Item{text});
      notify();
    });
    QObject::connect(ws.get(), &QWebSocket::binaryMessageReceived, ws.get(), [this](const QByteArray& bytes) {
      queue.push_back(Item{utf8OrEmpty(bytes)});
      notify();
    });
    QObject::connect(ws.get(), QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), ws.get(),
                     [this](QAbstractSocket::SocketError) {
                       if (error.isEmpty())
                         error = ws->errorString();
                       // A refused handshake leaves the socket "connecting" for ever: count it as closed.
                       if (!opened || ws->state() == QAbstractSocket::UnconnectedState)
                         closed = true;
                       notify();
                     });
    QObject::connect(ws.get(), &QWebSocket::disconnected, ws.get(), [this] {
      closed = true;
      notify();
    });
  }
  ~RealtimeSocket() { ws->disconnect(); }

  // Resumes the waiting reader from the event loop, never inside the socket's signal.
  void notify() {
    if (!waiter)
      return;
    WakeUp w = *waiter;
    waiter.reset();
    postToMain([w] { w.fire(); });
  }

  bool send(const QString& text) {
    if (closed || ws->state() != QAbstractSocket::ConnectedState)
      return false;
    return ws->sendTextMessage(text) >= text.toUtf8().size();
  }

  void close(int code) {
    if (ws->state() != QAbstractSocket::UnconnectedState)
      ws->close(QWebSocketProtocol::CloseCode(code));
  }

  QString failure() const { return error.isEmpty() ? QStringLiteral("connection closed") : error; }

  std::unique_ptr<QWebSocket, Later> ws;
  std::deque<Item> queue;
  std::optional<WakeUp> waiter;
  bool opened = false;
  bool closed = false;
  QString error;
};

// Per-connection state, dropped when the connection ends.
struct InboxRealtime::Connection {
  std::shared_ptr<RealtimeSocket> socket;
  RealtimeConnect connect;
  RealtimeSubscribe inbox;
  std::optional<RealtimeSubscribe> presence;
  std::optional<RealtimeSubscribe> user;
  std::optional<double> refreshAt; // seconds since 1970
  std::optional<StopSource> timer;
  bool established = false;

  void cancelTimer() {
    if (timer)
      timer->requestStop();
  }
  // Every way out after the socket was opened.
  void end() {
    cancelTimer();
    socket->close(1000);
  }
  void send(const QString& text) {
    if (!socket->send(text)) {
      const QString why = socket->failure();
      end();
      throw SocketError(QStringLiteral("send failed: ") + why);
    }
  }
};

namespace {

QCoro::Task<bool> waitOpen(std::shared_ptr<RealtimeSocket> s) {
  while (!s->opened && !s->closed) {
    WakeUp w;
    s->waiter = w;
    co_await w;
  }
  co_return s->opened && !s->closed;
}

QCoro::Task<std::optional<QString>> readNext(std::shared_ptr<RealtimeSocket> s) {
  while (s->queue.empty()) {
    if (s->closed)
      co_return std::nullopt;
    WakeUp w;
    s->waiter = w;
    co_await w;
  }
  QString text = std::move(s->queue.front().text);
  s->queue.pop_front();
  co_return text;
}

QCoro::Task<void> launch(std::weak_ptr<InboxRealtime> weak, StopToken stop,
                         QCoro::Task<void> (*body)(std::shared_ptr<InboxRealtime>, StopToken)) {
  co_await NextTurn{};
  std::shared_ptr<InboxRealtime> self = weak.lock();
  if (!self)
    co_return;
  co_await body(std::move(self), stop);
}

} // namespace

std::shared_ptr<InboxRealtime> InboxRealtime::create(std::shared_ptr<RealtimeCredentialsSource> api,
                                                     QString workspaceId, std::function<bool()> allowed) {
  return std::make_shared<InboxRealtime>(Passkey{}, std::move(api), std::move(workspaceId), std::move(allowed));
}

InboxRealtime::InboxRealtime(Passkey, std::shared_ptr<RealtimeCredentialsSource> api, QString workspaceId,
                             std::function<bool()> allowed)
    : api_(std::move(api)), workspaceId_(std::move(workspaceId)), allowed_(std::move(allowed)) {}

InboxRealtime::~InboxRealtime() {
  if (loop_)
    loop_->requestStop();
  if (socket_)
    socket_->close(1000);
}

bool InboxRealtime::isAcceptableSocketUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty())
    return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("wss"))
    return true;
  if (scheme != QLatin1String("ws"))
    return false;
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

double InboxRealtime::nextJitter() {
  if (jitter)
    return jitter();
  return 0.8 + QRandomGenerator::global()->generateDouble() * 0.4;
}

void InboxRealtime::start() {
  if (loop_)
    return;
  loop_.emplace();
  launch(weak_from_this(), loop_->token(),
         [](std::shared_ptr<InboxRealtime> self, StopToken stop) { return self->run(stop); });
}

void InboxRealtime::stop() {
  if (loop_) {
    loop_->requestStop();
    loop_.reset();
  }
  if (socket_) {
    socket_->close(1000);
    socket_.reset();
  }
  setConnected(false);
}

void InboxRealtime::setWantsVisitors(bool wants) {
  const bool was = wantsVisitors_;
  wantsVisitors_ = wants;
  if (was || !wants || !isConnected_)
    return;
  launch(weak_from_this(), {},
         [](std::shared_ptr<InboxRealtime> self, StopToken) { return self->subscribeVisitors(); });
}

void InboxRealtime::setConnected(bool connected) {
  if (!connected && teamChannelJoined_) {
    teamChannelJoined_ = false;
    if (onTeamChannelChanged)
      onTeamChannelChanged(false);
  }
  if (connected == isConnected_)
    return;
  isConnected_ = connected;
  if (onConnectionChanged)
    onConnectionChanged(connected);
}

QCoro::Task<void> InboxRealtime::run(StopToken stop) {
  std::shared_ptr<InboxRealtime> self = shared_from_this(); // alive until the loop ends
  size_t attempt = 0;
  QString intent = QStringLiteral("initial");
  for (;;) {
    if (stop.stopRequested()) {
      setConnected(false);
      co_return;
    }
    double wait = 0;
    bool cancelled = false;
    try {
      const Outcome o = co_await connectOnce(intent, stop);
      if (o.established)
        attempt = 0;
      if (o.useBackoff) {
        wait = kBackoff[std::min<size_t>(attempt, kBackoff.size() - 1)];
        ++attempt;
      } else {
        wait = o.delay;
      }
      intent = o.refresh ? QStringLiteral("refresh") : QStringLiteral("reconnect");
    } catch (const Cancelled&) {
      cancelled = true;
    } catch (const std::exception& e) {
      log(QStringLiteral("failed: ") + errorDescription(e));
      wait = kBackoff[std::min<size_t>(attempt, kBackoff.size() - 1)];
      ++attempt;
      intent = QStringLiteral("reconnect");
    }
    if (cancelled) {
      setConnected(false);
      co_return;
    }
    socket_.reset();
    setConnected(false);
    if (stop.stopRequested()) {
      setConnected(false);
      co_return;
    }
    co_await Clock::shared().sleep(std::max(0.0, wait * nextJitter()), stop);
  }
}

QCoro::Task<InboxRealtime::Outcome> InboxRealtime::connectOnce(QString intent, StopToken stop) {
  const Outcome later{false, false, 300, false};
  if (!allowed_ || !allowed_())
    co_return later;

  Connection c;
  c.connect = co_await api_->realtimeConnect(workspaceId_, intent);
  stop.throwIfStopped();
  if (!usable(c.connect))
    co_return later;
  const QUrl url(*c.connect.wsUrl, QUrl::StrictMode);
  if (!isAcceptableSocketUrl(url))
    co_return later;
  c.inbox = co_await api_->realtimeInboxSubscribe(workspaceId_);
  stop.throwIfStopped();
  if (!usable(c.inbox))
    co_return later;
  try {
    RealtimeSubscribe p = co_await api_->realtimePresenceSubscribe(workspaceId_);
    if (usable(p))
      c.presence = std::move(p);
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    log(QStringLiteral("presence token: ") + errorDescription(e));
  }
  stop.throwIfStopped();
  try {
    RealtimeSubscribe u = co_await api_->realtimeUserSubscribe(workspaceId_);
    if (usable(u))
      c.user = std::move(u);
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    log(QStringLiteral("team token: ") + errorDescription(e));
  }
  stop.throwIfStopped();

  std::optional<qint64> earliest;
  const auto consider = [&earliest](const std::optional<qint64>& at) {
    if (at && (!earliest || *at < *earliest))
      earliest = at;
  };
  consider(c.connect.expiresAt);
  consider(c.inbox.expiresAt);
  if (c.presence)
    consider(c.presence->expiresAt);
  if (c.user)
    consider(c.user->expiresAt);
  if (earliest)
    c.refreshAt = double(*earliest) / 1000.0 - 120.0;

  c.socket = std::make_shared<RealtimeSocket>();
  socket_ = c.socket;
  c.socket->ws->open(url);
  const bool opened = co_await waitOpen(c.socket);
  if (stop.stopRequested()) {
    c.end();
    throw Cancelled();
  }
  if (!opened) {
    const QString why = c.socket->failure();
    c.end();
    throw SocketError(QStringLiteral("could not connect: ") + why);
  }
  c.send(CentrifugoProtocol::connect(1, *c.connect.token, QString::fromLatin1(clientName)));
  if (c.refreshAt) {
    c.timer.emplace();
    refreshTimer(c.socket, *c.refreshAt, c.timer->token());
  }
  if (stop.stopRequested()) {
    c.end();
    throw Cancelled();
  }
  c.established = false;

  for (;;) {
    const std::optional<QString> text = co_await readNext(c.socket);
    if (!text) {
      if (c.timer && c.refreshAt && *c.refreshAt - nowSeconds() <= 1.0 && !c.timer->stopRequested()) {
        log(QStringLiteral("refreshing tokens"));
        c.end();
        co_return Outcome{c.established, true, 0, false};
      }
      log(QStringLiteral("closed"));
      c.end();
      co_return Outcome{c.established, false, 0, true};
    }
    if (const std::optional<Outcome> ended = co_await handleText(c, *text, stop))
      co_return *ended;
    if (stop.stopRequested()) {
      c.end();
      throw Cancelled();
    }
  }
}

QCoro::Task<std::optional<InboxRealtime::Outcome>> InboxRealtime::handleText(Connection& c, const QString& text,
                                                                             StopToken stop) {
  // A named list: the frames must outlive the waits inside the loop.
  const QList<CentrifugoFrame> frames = CentrifugoProtocol::parse(text);
  for (const CentrifugoFrame& frame : frames) {
    switch (frame.kind) {
    case CentrifugoFrame::Kind::ping:
      c.send(QStringLiteral("{}"));
      break;
    case CentrifugoFrame::Kind::disconnect:
      log(QStringLiteral("server disconnect"));
      c.end();
      co_return Outcome{c.established, false, 0, true};
    case CentrifugoFrame::Kind::other:
      break;
    case CentrifugoFrame::Kind::publication:
      route(frame);
      break;
    case CentrifugoFrame::Kind::reply:
      if (frame.error) {
        if (frame.id == 4) {
          log(QStringLiteral("team channel error ") + *frame.error);
        } else if (frame.id == 3) {
          log(QStringLiteral("presence error ") + *frame.error);
        } else if (visitorsCommand_ && frame.id == *visitorsCommand_) {
          log(QStringLiteral("visitors error ") + *frame.error);
        } else {
          log(QStringLiteral("error ") + *frame.error);
          c.end();
          co_return Outcome{c.established, false, 0, true};
        }
        break;
      }
      if (frame.id == 4) {
        log(QStringLiteral("joined team channel"));
        if (!teamChannelJoined_) {
          teamChannelJoined_ = true;
          if (onTeamChannelChanged)
            onTeamChannelChanged(true);
        }
      } else if (frame.id == 3) {
        log(QStringLiteral("joined ") + (c.presence ? *c.presence->channel : QString()));
        if (onPresenceJoined)
          onPresenceJoined();
      } else if (visitorsCommand_ && frame.id == *visitorsCommand_) {
        log(QStringLiteral("visitors joined"));
      } else if (frame.id == 2) {
        setConnected(true);
        log(QStringLiteral("subscribed ") + *c.inbox.channel);
        if (c.presence)
          c.send(CentrifugoProtocol::subscribe(3, *c.presence->channel, *c.presence->token));
        if (c.user)
          c.send(CentrifugoProtocol::subscribe(4, *c.user->channel, *c.user->token));
        if (wantsVisitors_)
          co_await subscribeVisitors();
        c.established = true;
      } else if (frame.id == 1) {
        c.send(CentrifugoProtocol::subscribe(2, *c.inbox.channel, *c.inbox.token));
      }
      break;
    }
  }
  Q_UNUSED(stop);
  co_return std::nullopt;
}

void InboxRealtime::route(const CentrifugoFrame& frame) {
  const std::optional<QString>& channel = frame.channel;
  if (channel && channel->endsWith(QLatin1String(":visitors"))) {
    if (onVisitorEvent)
      onVisitorEvent(frame.data);
    return;
  }
  if (channel && channel->contains(QLatin1String(":user:"))) {
    if (const std::optional<TeamEvent> e = TeamEvent::parse(frame.data); e && onTeamEvent)
      onTeamEvent(*e);
    return;
  }
  const std::optional<InboxEvent> e = CentrifugoProtocol::event(frame.data);
  if (!e)
    return;
  if (e->type == QLatin1String("message") && e->messageId) {
    if (seen_.contains(*e->messageId))
      return;
    seen_.insert(*e->messageId);
    if (seen_.size() > duplicateWindow)
      seen_.clear();
  }
  if (onEvent)
    onEvent(*e);
}

QCoro::Task<void> InboxRealtime::subscribeVisitors() {
  std::shared_ptr<InboxRealtime> self = shared_from_this();
  const std::shared_ptr<RealtimeSocket> socket = socket_;
  if (!socket || !isConnected_)
    co_return;
  try {
    const RealtimeSubscribe v = co_await api_->realtimeVisitorsSubscribe(workspaceId_);
    if (!usable(v))
      co_return;
    visitorsCommand_ = ++nextCommand_;
    if (!socket->send(CentrifugoProtocol::subscribe(*visitorsCommand_, *v.channel, *v.token)))
      throw SocketError(QStringLiteral("send failed: ") + socket->failure());
  } catch (const std::exception& e) {
    log(QStringLiteral("visitors token: ") + errorDescription(e));
  }
}

QCoro::Task<void> InboxRealtime::refreshTimer(std::weak_ptr<RealtimeSocket> socket, double refreshAt, StopToken stop) {
  double wait = refreshAt - nowSeconds();
  if (wait <= 10)
    wait = 180;
  else if (wait >= 86400)
    co_return;
  co_await Clock::shared().sleep(wait, stop);
  if (stop.stopRequested())
    co_return;
  if (const std::shared_ptr<RealtimeSocket> s = socket.lock())
    s->close(1001);
}
