#pragma once

#include "Services/Clock.h"
#include "Services/StopToken.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

class QWebSocket;

// The socket of one realtime connection, what it delivered that nobody has read yet, and
// the limits that keep a hostile or dead server from holding memory or the connection.
// Main thread only; create with std::make_shared.
class RealtimeSocket : public std::enable_shared_from_this<RealtimeSocket> {
public:
  // A publication carries one message record with its metadata, far below this; the
  // server's own queue towards one client is of this order, so nothing larger is sent
  // in good faith. Applies to a frame and to a whole message.
  static constexpr qint64 maxMessageBytes = qint64(1) << 20;
  // Text received but not read yet (the reader waits for a send or a credentials
  // request): sixteen of the largest messages.
  static constexpr qint64 maxPendingBytes = qint64(16) << 20;
  // From open() to the end of the WebSocket handshake.
  static constexpr double handshakeSeconds = 10;

  // Why the socket closed, when it was not the server's or the caller's doing.
  enum class Trouble { none, handshakeTimedOut, silent, tooBig, backlog };

  RealtimeSocket();
  ~RealtimeSocket();
  RealtimeSocket(const RealtimeSocket&) = delete;
  RealtimeSocket& operator=(const RealtimeSocket&) = delete;

  // Starts the handshake and the deadline that watches the link until stopWatching().
  void open(const QUrl& url);
  // Once open, the link counts as dead after this many seconds without a message.
  void setSilenceLimit(double seconds) { silenceLimit_ = seconds; }
  double silenceLimit() const { return silenceLimit_; }
  void stopWatching() { watch_.requestStop(); }

  bool send(const QString& text);
  void close(int code);

  bool isOpen() const { return opened_ && !closed_; }
  Trouble trouble() const { return trouble_; }
  QString failure() const;

  // True once the handshake is done; false when the socket closed first.
  static QCoro::Task<bool> waitOpen(std::shared_ptr<RealtimeSocket> s);
  // The next message's text; none once the socket closed and everything was read.
  static QCoro::Task<std::optional<QString>> readNext(std::shared_ptr<RealtimeSocket> s);

private:
  struct Later {
    void operator()(QWebSocket* s) const;
  };
  static QCoro::Task<void> watchLink(std::weak_ptr<RealtimeSocket> guard, StopToken stop);

  void received(QString text);
  void giveUp(Trouble why, const QString& text);
  void notify();

  std::unique_ptr<QWebSocket, Later> ws_;
  std::deque<QString> queue_;
  qint64 pendingBytes_ = 0;
  std::optional<WakeUp> waiter_;
  bool opened_ = false;
  bool closed_ = false;
  Trouble trouble_ = Trouble::none;
  QString error_;
  double lastHeard_ = 0;    // Clock::elapsed() of the open, the handshake or the last message
  double silenceLimit_ = 0; // set by the owner; 0: no limit
  StopSource watch_;
};
