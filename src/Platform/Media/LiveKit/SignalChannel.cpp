/*
 * Runs one signalling connection from handshake to end. The socket's signals drive it: connected
 * opens the channel, binary messages go through onBinary(), and errors or a disconnect lead to
 * finish(). Two coroutines, one for the connect time-out and one for the pings, share the stop
 * source timers_ and reach the channel through a QPointer, as it may be gone when they wake. The
 * flag ended_ lets the end be reported once, whichever path gets there first.
 */
#include "Platform/Media/LiveKit/SignalChannel.h"

#include "Core/Config/TrustedCa.h"
#include "Services/Clock.h"
#include "Services/Detach.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>

// The channel may be destroyed while the socket is still emitting a signal, so the socket is
// deleted from the event loop and not on the spot.
void SignalChannel::Later::operator()(QWebSocket* s) const { s->deleteLater(); }

SignalChannel::SignalChannel(QObject* parent)
    : QObject(parent), ws_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest)) {
  ws_->setSslConfiguration(TrustedCa::configuration()); // the same authorities as the API
  ws_->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
  ws_->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
  QWebSocket* ws = ws_.get();
  connect(ws, &QWebSocket::connected, this, [this] {
    open_ = true;
    lastPong_ = Clock::shared().elapsed();
    Q_EMIT opened();
  });
  connect(ws, &QWebSocket::binaryMessageReceived, this, &SignalChannel::onBinary);
  connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
          [this](QAbstractSocket::SocketError) {
            // The first error text is kept, as a later one may only be a consequence of it.
            if (error_.isEmpty())
              error_ = ws_->errorString();
            // A refused handshake leaves the socket "connecting": it ends here.
            if (!open_)
              finish(End::refused);
            else if (ws_->state() == QAbstractSocket::UnconnectedState)
              finish(End::closed);
          });
  connect(ws, &QWebSocket::disconnected, this, [this] { finish(open_ ? End::closed : End::refused); });
}

SignalChannel::~SignalChannel() {
  timers_.requestStop();
  // Cut the signals before abort(): the disconnect it causes must not call back into a channel
  // that is being destroyed.
  ws_->disconnect(this);
  ws_->abort();
}

void SignalChannel::open(const QUrl& url, const QString& token, double connectTimeoutSeconds) {
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  ws_->open(request);
  detach(this, QStringLiteral("media room"),
         [stop = timers_.token(), connectTimeoutSeconds](QPointer<SignalChannel> self) -> QCoro::Task<void> {
           auto sleeping = Clock::shared().sleep(connectTimeoutSeconds, stop);
           const bool ranOut = co_await std::move(sleeping);
           // The timer is not stopped when the handshake succeeds, so open_ is tested when it runs
           // out.
           if (ranOut && self && !self->open_)
             self->finish(End::timedOut);
         });
}

bool SignalChannel::send(const livekit::SignalRequest& request) {
  if (!open_ || ended_)
    return false;
  const QByteArray bytes = livekit::encode(request);
  if (bytes.isEmpty())
    return false;
  return ws_->sendBinaryMessage(bytes) == bytes.size();
}

void SignalChannel::startPinging(int intervalSeconds, int timeoutSeconds) {
  if (intervalSeconds <= 0 || timeoutSeconds <= 0)
    return;
  // Count the silence from now: the last pong time dates from the handshake until a pong arrives.
  lastPong_ = Clock::shared().elapsed();
  detach(this, QStringLiteral("media room"),
         [stop = timers_.token(), intervalSeconds, timeoutSeconds](QPointer<SignalChannel> self) -> QCoro::Task<void> {
           // Checks the time-out at least every second, pings every interval.
           double nextPing = 0;
           for (;;) {
             if (!self || self->ended_ || stop.stopRequested())
               co_return;
             const double now = Clock::shared().elapsed();
             if (now - self->lastPong_ > timeoutSeconds) {
               self->error_ = QStringLiteral("no pong within %1 s").arg(timeoutSeconds);
               self->finish(End::silent);
               co_return;
             }
             // nextPing starts at 0, so the first pass pings at once. Both forms of ping go out
             // with the same time stamp, and onBinary() takes the answer to either.
             if (now >= nextPing) {
               nextPing = now + intervalSeconds;
               const qint64 ms = QDateTime::currentMSecsSinceEpoch();
               livekit::SignalRequest legacy;
               legacy.kind = livekit::SignalRequest::Kind::ping;
               legacy.ping = ms;
               self->send(legacy);
               livekit::SignalRequest ping;
               ping.kind = livekit::SignalRequest::Kind::pingReq;
               ping.pingReq = livekit::Ping{ms, self->rtt_};
               self->send(ping);
             }
             // With a 10 s interval the loop sleeps 1 s at a time, so silence is noticed within
             // about a second; the 0.05 s floor keeps it from spinning when a ping is nearly due.
             const double wait = qMin(1.0, qMax(0.05, nextPing - now));
             auto sleeping = Clock::shared().sleep(wait, stop);
             co_await std::move(sleeping);
           }
         });
}

void SignalChannel::close() {
  if (ended_)
    return;
  // Set before the socket closes, so that its disconnected signal finds the channel ended and
  // finish() does nothing.
  ended_ = true;
  timers_.requestStop();
  ws_->close(QWebSocketProtocol::CloseCodeNormal);
  Q_EMIT ended(End::left);
}

void SignalChannel::finish(End end) {
  if (ended_)
    return;
  ended_ = true;
  open_ = false;
  timers_.requestStop();
  // The state is settled and the signals are cut before abort(), which could otherwise re-enter
  // here. The report comes last, when a slot already sees a closed channel.
  ws_->disconnect(this);
  ws_->abort();
  Q_EMIT ended(end);
}

void SignalChannel::onBinary(const QByteArray& bytes) {
  std::optional<livekit::SignalResponse> message = livekit::decode(bytes);
  if (!message)
    return; // unreadable (a field past its bound): dropped
  using K = livekit::SignalResponse::Kind;
  // Pongs are used up here and not passed on. The time-out runs on the elapsed clock, while the
  // round trip uses the wall clock, because that is the stamp the ping carried: sent at 1000, back
  // at 1045, gives 45 ms. The lower bound of 0 covers a wall clock set back in between.
  if (message->kind == K::pong || message->kind == K::pongResp) {
    lastPong_ = Clock::shared().elapsed();
    const qint64 sent = message->kind == K::pongResp ? message->lastPingTimestamp : message->pong;
    if (sent > 0)
      rtt_ = qMax<qint64>(0, QDateTime::currentMSecsSinceEpoch() - sent);
    return;
  }
  Q_EMIT received(*message);
}
