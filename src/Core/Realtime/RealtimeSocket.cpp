/*
 * Wraps QWebSocket so that a coroutine can await it. The socket's signals only update state
 * (opened_, closed_, queue_, trouble_) and call notify(), which wakes the one waiter; waitOpen()
 * and readNext() then look at that state again. Beside them watchLink() runs detached from open()
 * and gives up on a handshake or a link that stays silent too long. Once closed_ is set it stays
 * set, so an object serves a single connection.
 */
#include "Core/Realtime/RealtimeSocket.h"

#include "Core/Config/TrustedCa.h"
#include "Services/Detach.h"

#include <QStringDecoder>
#include <QWebSocket>

namespace {

// Invalid UTF-8 becomes an empty text, which is still queued and still counts as a sign of life.
QString utf8OrEmpty(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  return decoder.hasError() ? QString() : text;
}

} // namespace

// Deleted from the event loop, since the last owner may let go while one of the socket's own
// signals is being delivered.
void RealtimeSocket::Later::operator()(QWebSocket* s) const { s->deleteLater(); }

RealtimeSocket::RealtimeSocket() : ws_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest)) {
  ws_->setSslConfiguration(TrustedCa::configuration()); // the same authorities as the API
  // Past either limit the socket closes with 1009 before reading the payload into memory.
  ws_->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
  ws_->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
  QWebSocket* ws = ws_.get();
  QObject::connect(ws, &QWebSocket::connected, ws, [this] {
    opened_ = true;
    lastHeard_ = Clock::shared().elapsed();
    notify();
  });
  QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [this](const QString& text) { received(text); });
  QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws,
                   [this](const QByteArray& bytes) { received(utf8OrEmpty(bytes)); });
  QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), ws,
                   [this](QAbstractSocket::SocketError) {
                     // The first error is kept, as later ones tend to be consequences of it.
                     if (error_.isEmpty())
                       error_ = ws_->errorString();
                     // A refused handshake leaves the socket "connecting" for ever: count it as closed.
                     if (!opened_ || ws_->state() == QAbstractSocket::UnconnectedState) {
                       closed_ = true;
                       watch_.requestStop();
                     }
                     notify();
                   });
  QObject::connect(ws, &QWebSocket::disconnected, ws, [this] {
    // A reason already recorded, such as backlog, which closes with the same code, is not
    // overwritten.
    if (trouble_ == Trouble::none && ws_->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
      trouble_ = Trouble::tooBig;
    closed_ = true;
    watch_.requestStop();
    notify();
  });
}

RealtimeSocket::~RealtimeSocket() {
  watch_.requestStop();
  // The handlers capture `this`, while the socket lives on until deleteLater() takes effect.
  ws_->disconnect();
}

void RealtimeSocket::open(const QUrl& url) {
  // The handshake limit counts from here, as nothing has been heard yet.
  lastHeard_ = Clock::shared().elapsed();
  ws_->open(url);
  detach(shared_from_this(), QStringLiteral("realtime"),
         [stop = watch_.token()](std::weak_ptr<RealtimeSocket> guard) { return watchLink(std::move(guard), stop); });
}

// Sleeps until the limit could first be reached, then reckons again from lastHeard_. With a limit
// of 35 and a message at 100, it wakes at 135; if another came at 120, it sleeps 20 more. The
// strong reference is released before each sleep, so the watch does not keep the socket alive.
QCoro::Task<void> RealtimeSocket::watchLink(std::weak_ptr<RealtimeSocket> guard, StopToken stop) {
  for (;;) {
    double wait = 0;
    {
      const std::shared_ptr<RealtimeSocket> s = guard.lock();
      if (!s || s->closed_ || stop.stopRequested())
        co_return;
      const double limit = s->opened_ ? s->silenceLimit_ : handshakeSeconds;
      // A limit of zero or less ends the watch for this connection.
      if (limit <= 0)
        co_return;
      wait = s->lastHeard_ + limit - Clock::shared().elapsed();
      if (wait <= 0) {
        if (s->opened_)
          s->giveUp(Trouble::silent, QStringLiteral("nothing heard for %1 s").arg(limit));
        else
          s->giveUp(Trouble::handshakeTimedOut, QStringLiteral("handshake timed out"));
        co_return;
      }
    }
    auto nap = Clock::shared().sleep(wait, stop);
    co_await std::move(nap);
  }
}

void RealtimeSocket::received(QString text) {
  if (closed_)
    return;
  lastHeard_ = Clock::shared().elapsed();
  // Counts UTF-16 units of two bytes, so "hello" takes 10; readNext() subtracts by the same
  // formula.
  const qint64 bytes = qint64(text.size()) * qint64(sizeof(QChar));
  if (pendingBytes_ + bytes > maxPendingBytes) {
    // The reader is far behind: drop what waits and end the connection.
    queue_.clear();
    pendingBytes_ = 0;
    trouble_ = Trouble::backlog;
    closed_ = true;
    close(QWebSocketProtocol::CloseCodeTooMuchData);
    notify();
    return;
  }
  pendingBytes_ += bytes;
  queue_.push_back(std::move(text));
  notify();
}

void RealtimeSocket::giveUp(Trouble why, const QString& text) {
  trouble_ = why;
  if (error_.isEmpty())
    error_ = text;
  // Set together with trouble_ before abort(), so the disconnected handler finds the reason in
  // place.
  closed_ = true;
  watch_.requestStop();
  ws_->abort(); // the link is dead: no close handshake to wait for
  notify();
}

// Resumes the waiting reader from the event loop, never inside the socket's signal.
void RealtimeSocket::notify() {
  if (!waiter_)
    return;
  WakeUp w = *waiter_;
  // Cleared before posting, so that further signals do not fire the same wake-up again.
  waiter_.reset();
  postToMain([w] { w.fire(); });
}

bool RealtimeSocket::send(const QString& text) {
  if (closed_ || ws_->state() != QAbstractSocket::ConnectedState)
    return false;
  // The result is in UTF-8 bytes, not characters: "é" must report 2. Anything less counts as a
  // failed send.
  return ws_->sendTextMessage(text) >= text.toUtf8().size();
}

void RealtimeSocket::close(int code) {
  if (ws_->state() != QAbstractSocket::UnconnectedState)
    ws_->close(QWebSocketProtocol::CloseCode(code));
}

QString RealtimeSocket::failure() const { return error_.isEmpty() ? QStringLiteral("connection closed") : error_; }

QCoro::Task<bool> RealtimeSocket::waitOpen(std::shared_ptr<RealtimeSocket> s) {
  while (!s->opened_ && !s->closed_) {
    WakeUp w;
    // There is one waiter slot, so only one coroutine may wait on a socket at a time, here or in
    // readNext().
    s->waiter_ = w;
    co_await w;
  }
  co_return s->opened_ && !s->closed_;
}

QCoro::Task<std::optional<QString>> RealtimeSocket::readNext(std::shared_ptr<RealtimeSocket> s) {
  // The queue is looked at before closed_, so texts that arrived before an ordinary close are
  // still delivered; only then does the reader get nullopt.
  while (s->queue_.empty()) {
    if (s->closed_)
      co_return std::nullopt;
    WakeUp w;
    s->waiter_ = w;
    co_await w;
  }
  QString text = std::move(s->queue_.front());
  s->queue_.pop_front();
  s->pendingBytes_ -= qint64(text.size()) * qint64(sizeof(QChar));
  co_return text;
}
