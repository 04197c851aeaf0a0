/*
 * Runs the reconnecting loop and turns what the server sends into callbacks. start() detaches
 * run(), which awaits connectOnce() again and again; an attempt fetches credentials, opens a
 * socket and passes the received texts to handleText(), where the connect reply triggers the inbox
 * subscription and the inbox reply the optional ones. Publications go through route() to the
 * callbacks. An attempt ends in an Outcome or an exception, from which run() picks the wait and
 * the next intent. socket_ holds the current attempt's socket, so that stop() and
 * subscribeVisitors() can reach it while the loop is suspended.
 */
#include "Core/Realtime/InboxRealtime.h"

#include "Core/Api/ApiError.h"
#include "Core/Realtime/RealtimeSocket.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QWebSocketProtocol>

#include <algorithm>
#include <array>

namespace {

// Seconds to wait after consecutive failures; the last entry repeats, so the waits run 1, 2, 4, 8,
// 15, 30, 30 and so on, before jitter.
constexpr std::array<double, 6> kBackoff{1, 2, 4, 8, 15, 30};

// A socket failure, without the URL or anything sent on it.
struct SocketError : std::exception {
  // bytes is built from the member, as the parameter of the same name has been moved from by then.
  // It is stored because what() returns a pointer that must outlive the call.
  explicit SocketError(QString text) : text(std::move(text)), bytes(this->text.toUtf8()) {}
  const char* what() const noexcept override { return bytes.constData(); }
  QString text;
  QByteArray bytes;
};

void log(const QString& line) { Log::write(QStringLiteral("[realtime] ") + line); }

double nowSeconds() { return double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0; }

// Both overloads also check that the optionals are set; the code below dereferences URL, channel
// and token on the strength of this.
bool usable(const RealtimeConnect& c) { return c.vendor == QLatin1String("centrifugo") && c.wsUrl && c.token; }
bool usable(const RealtimeSubscribe& s) { return s.vendor == QLatin1String("centrifugo") && s.channel && s.token; }

bool is(const CentrifugoFrame& frame, InboxRealtime::Command command) { return frame.id == qint64(command); }

// More than `limit` non-empty lines, counted without parsing them.
bool moreLinesThan(QStringView text, qsizetype limit) {
  // A line counts at its first character, so blank lines cost nothing: "a\n\nb\n" has two lines
  // and exceeds a limit of 1 but not of 2. The scan stops as soon as the limit is passed.
  qsizetype lines = 0;
  bool inLine = false;
  for (const QChar ch : text) {
    if (ch == QLatin1Char('\n')) {
      inLine = false;
    } else if (!inLine) {
      inLine = true;
      if (++lines > limit)
        return true;
    }
  }
  return false;
}

} // namespace

// Per-connection state, dropped when the connection ends.
struct InboxRealtime::Connection {
  std::shared_ptr<RealtimeSocket> socket;
  RealtimeConnect connect;
  RealtimeSubscribe inbox;
  // presence and user stay empty when their token could not be had; the connection then works
  // without that channel.
  std::optional<RealtimeSubscribe> presence;
  std::optional<RealtimeSubscribe> user;
  std::optional<double> refreshAt; // seconds since 1970
  std::optional<StopSource> timer;
  // Set once the inbox is joined. It goes into the Outcome, where it makes run() start the
  // back-off from the beginning.
  bool established = false;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    cancelTimer();
    if (socket)
      socket->stopWatching();
  }

  void cancelTimer() {
    if (timer)
      timer->requestStop();
  }
  // Every way out after the socket was opened.
  void end(int code = QWebSocketProtocol::CloseCodeNormal) {
    // The timer is stopped first, so that refreshTimer() does not later close a socket that has
    // already ended.
    cancelTimer();
    socket->stopWatching();
    socket->close(code);
  }
  void send(const QString& text) {
    if (!socket->send(text)) {
      // Read before end(), so that nothing the closing causes can become the reported reason.
      const QString why = socket->failure();
      end();
      throw SocketError(QStringLiteral("send failed: ") + why);
    }
  }
};

// start() and run() call shared_from_this(), which needs an object already owned by a shared_ptr.
std::shared_ptr<InboxRealtime> InboxRealtime::create(std::shared_ptr<RealtimeCredentialsSource> api,
                                                     QString workspaceId, std::function<bool()> allowed) {
  return std::make_shared<InboxRealtime>(Passkey{}, std::move(api), std::move(workspaceId), std::move(allowed));
}

InboxRealtime::InboxRealtime(Passkey, std::shared_ptr<RealtimeCredentialsSource> api, QString workspaceId,
                             std::function<bool()> allowed)
    : api_(std::move(api)), workspaceId_(std::move(workspaceId)), allowed_(std::move(allowed)) {}

// Closes the socket without calling setConnected(), so no callback runs during destruction.
InboxRealtime::~InboxRealtime() {
  if (loop_)
    loop_->requestStop();
  if (socket_)
    socket_->close(QWebSocketProtocol::CloseCodeNormal);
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
  // From 0.8 up to just under 1.2: a wait of 30 seconds becomes 24 to 36, which spreads out
  // clients that lost the server together.
  return 0.8 + QRandomGenerator::global()->generateDouble() * 0.4;
}

QCoro::Task<void> InboxRealtime::later(std::weak_ptr<InboxRealtime> guard, StopToken stop,
                                       QCoro::Task<void> (InboxRealtime::*step)(StopToken)) {
  co_await NextTurn{};
  // Locked only after the turn has passed, so a step that is still waiting to begin does not keep
  // the object alive.
  const std::shared_ptr<InboxRealtime> self = guard.lock();
  if (!self)
    co_return;
  auto task = ((*self).*step)(stop);
  co_await std::move(task);
}

// A second call while the loop is set does nothing. After stop(), a new StopSource is made, so an
// earlier loop that is still unwinding keeps seeing its own stopped token.
void InboxRealtime::start() {
  if (loop_)
    return;
  loop_.emplace();
  detach(shared_from_this(), QStringLiteral("realtime"), [stop = loop_->token()](std::weak_ptr<InboxRealtime> guard) {
    return later(std::move(guard), stop, &InboxRealtime::run);
  });
}

void InboxRealtime::stop() {
  if (loop_) {
    loop_->requestStop();
    loop_.reset();
  }
  if (socket_) {
    socket_->close(QWebSocketProtocol::CloseCodeNormal);
    socket_.reset();
  }
  // Reported here at once, not when run() gets round to noticing the stop; its own
  // setConnected(false) then changes nothing.
  setConnected(false);
}

void InboxRealtime::setWantsVisitors(bool wants) {
  const bool was = wantsVisitors_;
  wantsVisitors_ = wants;
  // Asks only when the wish turns from off to on over a joined inbox that has not been asked yet.
  // Before the inbox is joined the wish is just stored, and handleText() acts on it after the
  // inbox reply.
  if (was || !wants || !isConnected_ || (socket_ && visitorsAskedOn_.lock() == socket_))
    return;
  const StopToken stop = loop_ ? loop_->token() : StopToken();
  detach(shared_from_this(), QStringLiteral("realtime"), [stop](std::weak_ptr<InboxRealtime> guard) {
    return later(std::move(guard), stop, &InboxRealtime::subscribeVisitors);
  });
}

void InboxRealtime::setConnected(bool connected) {
  // The team channel cannot outlast the connection, so its loss is reported first, and before the
  // early return below.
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
  // Counts the attempts in a row that did not get as far as joining the inbox, as an index into
  // kBackoff.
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
      auto attempting = connectOnce(intent, stop);
      const Outcome o = co_await std::move(attempting);
      // Reset before the wait is chosen, so a joined connection that drops is retried after about
      // 1 second, whatever failures came before it.
      if (o.established)
        attempt = 0;
      if (o.useBackoff) {
        wait = kBackoff[std::min<size_t>(attempt, kBackoff.size() - 1)];
        ++attempt;
      } else {
        // A fixed delay leaves attempt alone: 0 for a token refresh, 300 when connecting is not
        // possible now.
        wait = o.delay;
      }
      intent = o.refresh ? QStringLiteral("refresh") : QStringLiteral("reconnect");
    } catch (const Cancelled&) {
      cancelled = true;
    } catch (const std::exception& e) {
      // The handler only picks the wait; the sleep comes after it, because co_await is not allowed
      // inside a catch block.
      log(QStringLiteral("failed: ") + errorDescription(e));
      wait = kBackoff[std::min<size_t>(attempt, kBackoff.size() - 1)];
      ++attempt;
      intent = QStringLiteral("reconnect");
    }
    if (cancelled) {
      setConnected(false);
      co_return;
    }
    // Dropped before the loss is reported, so that subscribeVisitors() finds no socket between two
    // connections.
    socket_.reset();
    setConnected(false);
    if (stop.stopRequested()) {
      setConnected(false);
      co_return;
    }
    auto nap = Clock::shared().sleep(std::max(0.0, wait * nextJitter()), stop);
    co_await std::move(nap);
  }
}

QCoro::Task<InboxRealtime::Outcome> InboxRealtime::connectOnce(QString intent, StopToken stop) {
  // Neither failure nor back-off: run() asks again after 300 seconds times the jitter, so in 240
  // to 360 seconds.
  const Outcome notNow{false, false, 300, false};
  if (!allowed_ || !allowed_())
    co_return notNow;

  Connection c;
  auto connecting = api_->realtimeConnect(workspaceId_, intent, stop);
  c.connect = co_await std::move(connecting);
  stop.throwIfStopped();
  if (!usable(c.connect))
    co_return notNow;
  const QUrl url(*c.connect.wsUrl, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty())
    co_return notNow;
  if (!isAcceptableSocketUrl(url)) {
    // Scheme and host only: the rest of the URL may carry credentials.
    log(QStringLiteral("refused socket URL %1://%2").arg(url.scheme(), url.host()));
    co_return notNow;
  }
  auto inbox = api_->realtimeInboxSubscribe(workspaceId_, stop);
  c.inbox = co_await std::move(inbox);
  stop.throwIfStopped();
  if (!usable(c.inbox))
    co_return notNow;
  // Presence and the user channel are extras: a failed or unusable token is left out and the
  // attempt goes on, unlike connect and inbox above. Cancelled is passed on, since a stop has to
  // end the whole attempt.
  try {
    auto presence = api_->realtimePresenceSubscribe(workspaceId_, stop);
    RealtimeSubscribe p = co_await std::move(presence);
    if (usable(p))
      c.presence = std::move(p);
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    log(QStringLiteral("presence token: ") + errorDescription(e));
  }
  stop.throwIfStopped();
  try {
    auto user = api_->realtimeUserSubscribe(workspaceId_, stop);
    RealtimeSubscribe u = co_await std::move(user);
    if (usable(u))
      c.user = std::move(u);
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    log(QStringLiteral("team token: ") + errorDescription(e));
  }
  stop.throwIfStopped();

  // All channels share one socket, so the token that expires first decides when the connection is
  // renewed.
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
  // expiresAt is in milliseconds; renewal is due 120 seconds earlier. An expiry of 1000000000
  // gives 1000000 seconds and a refreshAt of 999880.
  if (earliest)
    c.refreshAt = double(*earliest) / 1000.0 - 120.0;

  c.socket = std::make_shared<RealtimeSocket>();
  // Published before opening, so that stop() can close a socket that is still in its handshake.
  socket_ = c.socket;
  // 35 seconds until the connect reply states the server's own interval.
  c.socket->setSilenceLimit(defaultPingInterval + pingMargin);
  c.socket->open(url);
  auto opening = RealtimeSocket::waitOpen(c.socket);
  const bool opened = co_await std::move(opening);
  // Tested before `opened`: stop() closes the socket, which would otherwise look like a failed
  // connection and be logged as one.
  if (stop.stopRequested()) {
    c.end();
    throw Cancelled();
  }
  if (!opened) {
    const QString why = c.socket->failure();
    c.end();
    throw SocketError(QStringLiteral("could not connect: ") + why);
  }
  // Only the connect command goes out here; the subscriptions wait for its reply in handleText().
  c.send(CentrifugoProtocol::connect(qint64(Command::connect), *c.connect.token, QString::fromLatin1(clientName)));
  if (c.refreshAt) {
    c.timer.emplace();
    detach(c.socket, QStringLiteral("realtime"),
           [refreshAt = *c.refreshAt, timer = c.timer->token()](std::weak_ptr<RealtimeSocket> socket) {
             return refreshTimer(std::move(socket), refreshAt, timer);
           });
  }
  if (stop.stopRequested()) {
    c.end();
    throw Cancelled();
  }
  c.established = false;

  for (;;) {
    auto reading = RealtimeSocket::readNext(c.socket);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text) {
      // No text means the socket has ended. Too much data counts as a failed attempt even after
      // the inbox was joined, so the back-off keeps growing and the same flood is not fetched
      // again every second.
      switch (c.socket->trouble()) {
      case RealtimeSocket::Trouble::tooBig:
        log(QStringLiteral("message too big"));
        c.end(QWebSocketProtocol::CloseCodeTooMuchData);
        co_return Outcome{false, false, 0, true};
      case RealtimeSocket::Trouble::backlog:
        log(QStringLiteral("too many messages waiting"));
        c.end(QWebSocketProtocol::CloseCodeTooMuchData);
        co_return Outcome{false, false, 0, true};
      case RealtimeSocket::Trouble::silent:
        log(c.socket->failure());
        break;
      case RealtimeSocket::Trouble::none:
      case RealtimeSocket::Trouble::handshakeTimedOut:
        break;
      }
      // refreshTimer() renews by closing the socket, which reaches this loop as an ordinary end.
      // It is told apart by time: an end later than 1 second before refreshAt counts as a refresh
      // and reconnects without delay, under the intent "refresh".
      if (c.timer && c.refreshAt && *c.refreshAt - nowSeconds() <= 1.0 && !c.timer->stopRequested()) {
        log(QStringLiteral("refreshing tokens"));
        c.end();
        co_return Outcome{c.established, true, 0, false};
      }
      log(QStringLiteral("closed"));
      c.end();
      co_return Outcome{c.established, false, 0, true};
    }
    auto handling = handleText(c, *text, stop);
    const std::optional<Outcome> ended = co_await std::move(handling);
    if (ended)
      co_return *ended;
    if (stop.stopRequested()) {
      c.end();
      throw Cancelled();
    }
  }
}

QCoro::Task<std::optional<InboxRealtime::Outcome>> InboxRealtime::handleText(Connection& c, const QString& text,
                                                                             StopToken stop) {
  // Ends the connection as a failed attempt, whatever was joined before.
  const Outcome protocolError{false, false, 0, true};
  // Checked on the raw text, so an oversized batch is turned away before the cost of parsing it.
  if (moreLinesThan(text, maxFramesPerMessage)) {
    log(QStringLiteral("too many frames in one message"));
    c.end(QWebSocketProtocol::CloseCodeTooMuchData);
    co_return protocolError;
  }
  const QList<CentrifugoFrame> frames = CentrifugoProtocol::parse(text);
  for (const CentrifugoFrame& frame : frames) {
    switch (frame.kind) {
    case CentrifugoFrame::Kind::ping:
      // An empty object is the protocol's pong; a server that expects one drops clients that stay
      // quiet.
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
      // Only the optional channels may be refused. An error for connect, inbox or an unknown id
      // ends the connection as a failed attempt.
      if (frame.error) {
        if (is(frame, Command::user)) {
          log(QStringLiteral("team channel error ") + *frame.error);
        } else if (is(frame, Command::presence)) {
          log(QStringLiteral("presence error ") + *frame.error);
        } else if (visitorsCommand_ && frame.id == *visitorsCommand_) {
          log(QStringLiteral("visitors error ") + *frame.error);
        } else {
          log(QStringLiteral("error ") + *frame.error);
          c.end();
          co_return protocolError;
        }
        break;
      }
      if (is(frame, Command::user)) {
        log(QStringLiteral("joined team channel"));
        if (!teamChannelJoined_) {
          teamChannelJoined_ = true;
          if (onTeamChannelChanged)
            onTeamChannelChanged(true);
        }
      } else if (is(frame, Command::presence)) {
        log(QStringLiteral("joined ") + (c.presence ? *c.presence->channel : QString()));
        if (onPresenceJoined)
          onPresenceJoined();
      } else if (visitorsCommand_ && frame.id == *visitorsCommand_) {
        log(QStringLiteral("visitors joined"));
      } else if (is(frame, Command::inbox)) {
        // Must come before the visitors step, because subscribeVisitors() returns at once while
        // isConnected_ is false.
        setConnected(true);
        log(QStringLiteral("subscribed ") + *c.inbox.channel);
        if (c.presence)
          c.send(CentrifugoProtocol::subscribe(qint64(Command::presence), *c.presence->channel, *c.presence->token));
        if (c.user)
          c.send(CentrifugoProtocol::subscribe(qint64(Command::user), *c.user->channel, *c.user->token));
        if (wantsVisitors_) {
          // Awaited in place: later frames of this text, and texts queued in the socket, wait
          // until the visitors token has arrived or failed.
          auto visitors = subscribeVisitors(stop);
          co_await std::move(visitors);
          if (stop.stopRequested()) {
            c.end();
            throw Cancelled();
          }
        }
        c.established = true;
      } else if (is(frame, Command::connect)) {
        // The server is now known to answer, so its stated ping interval replaces the default: 20
        // seconds allows 30 of silence.
        c.socket->setSilenceLimit(frame.pingInterval.value_or(defaultPingInterval) + pingMargin);
        c.send(CentrifugoProtocol::subscribe(qint64(Command::inbox), *c.inbox.channel, *c.inbox.token));
      }
      break;
    }
  }
  co_return std::nullopt;
}

void InboxRealtime::route(const CentrifugoFrame& frame) {
  const std::optional<QString>& channel = frame.channel;
  // The channel name picks the reader, by suffix first and then by ":user:". Anything else,
  // including a publication without a channel, is tried as an inbox event.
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
  const std::optional<InboxEvent> e = CentrifugoProtocol::event(frame);
  if (!e)
    return;
  // A message id is delivered once, also across reconnects, as seen_ belongs to the object and not
  // to the connection. Events of other types, or without an id, are not filtered.
  if (e->type == QLatin1String("message") && e->messageId) {
    if (seen_.contains(*e->messageId))
      return;
    seen_.insert(*e->messageId);
    // The 501st distinct id empties the set, which bounds its memory; ids from before that count
    // as new again.
    if (seen_.size() > duplicateWindow)
      seen_.clear();
  }
  if (onEvent)
    onEvent(*e);
}

QCoro::Task<void> InboxRealtime::subscribeVisitors(StopToken stop) {
  std::shared_ptr<InboxRealtime> self = shared_from_this();
  // Kept locally because socket_ may be reset or replaced during the await; the command must go to
  // the connection it was meant for.
  const std::shared_ptr<RealtimeSocket> socket = socket_;
  if (!socket || !isConnected_ || stop.stopRequested())
    co_return;
  // Marked before the await, so that switching the wish off and on meanwhile does not ask twice.
  visitorsAskedOn_ = socket;
  bool sent = false;
  try {
    auto asking = api_->realtimeVisitorsSubscribe(workspaceId_, stop);
    const RealtimeSubscribe v = co_await std::move(asking);
    if (stop.stopRequested() || !usable(v)) {
      visitorsAskedOn_.reset();
      co_return;
    }
    // Stored before sending, so that handleText() can match the reply. Ids start at 11 and keep
    // rising over reconnects, clear of the fixed commands 1 to 4.
    visitorsCommand_ = ++nextCommand_;
    if (!socket->send(CentrifugoProtocol::subscribe(*visitorsCommand_, *v.channel, *v.token)))
      throw SocketError(QStringLiteral("send failed: ") + socket->failure());
    sent = true;
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    log(QStringLiteral("visitors token: ") + errorDescription(e));
  }
  // Nothing went out, so the mark is lifted and the next switch from off to on may ask again on
  // this connection.
  if (!sent)
    visitorsAskedOn_.reset();
}

QCoro::Task<void> InboxRealtime::refreshTimer(std::weak_ptr<RealtimeSocket> socket, double refreshAt, StopToken stop) {
  double wait = refreshAt - nowSeconds();
  // A renewal already due or at most 10 seconds away waits 180 instead of closing the fresh
  // connection at once: a wait of 5 becomes 180. From a day upwards no timer runs.
  if (wait <= 10)
    wait = 180;
  else if (wait >= 86400)
    co_return;
  auto nap = Clock::shared().sleep(wait, stop);
  co_await std::move(nap);
  if (stop.stopRequested())
    co_return;
  // Closing is the whole of the renewal here; the reader in connectOnce() sees the end and asks
  // for new credentials.
  if (const std::shared_ptr<RealtimeSocket> s = socket.lock())
    s->close(QWebSocketProtocol::CloseCodeGoingAway);
}
