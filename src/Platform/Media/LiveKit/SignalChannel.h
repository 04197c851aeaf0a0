#pragma once

#include "Platform/Media/LiveKit/SignalMessages.h"
#include "Services/StopToken.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QWebSocket;

// The room's signalling socket: LiveKit's protobuf messages over one WebSocket, the token in
// the Authorization header (never in the URL, so it is never written to a log), the connect
// time-out, and the ping with its time-out once the server has asked for it. Main thread.
// The channel never reconnects by itself: it reports its end once, and its owner decides
// (and lets it go with deleteLater(), as the end may be reported from inside the socket).
class SignalChannel : public QObject {
  Q_OBJECT
public:
  // Far above any room message (descriptions are a few kB).
  static constexpr qint64 maxMessageBytes = qint64(4) << 20;

  enum class End {
    refused,  // the handshake failed (the server refused or could not be reached)
    timedOut, // no handshake within the connect time-out
    silent,   // no pong within the ping time-out
    closed,   // the server closed the socket, or it broke
    left      // close() was called
  };

  explicit SignalChannel(QObject* parent = nullptr);
  ~SignalChannel() override;

  // Opens `url` (query included) with `token`; opened() or ended() follows.
  void open(const QUrl& url, const QString& token, double connectTimeoutSeconds);
  bool isOpen() const { return open_; }
  bool send(const livekit::SignalRequest& request);
  // Pings every `interval` seconds; no pong within `timeout` seconds ends the channel.
  void startPinging(int intervalSeconds, int timeoutSeconds);
  // Closes without reporting a loss (ended(left)).
  void close();
  // The last measured round trip, in ms.
  qint64 rtt() const { return rtt_; }
  QString errorText() const { return error_; }

Q_SIGNALS:
  void opened();
  void received(const livekit::SignalResponse& message);
  void ended(SignalChannel::End end);

private:
  void finish(End end);
  void onBinary(const QByteArray& bytes);

  struct Later {
    void operator()(QWebSocket* s) const;
  };
  std::unique_ptr<QWebSocket, Later> ws_;
  bool open_ = false;
  bool ended_ = false;
  QString error_;
  qint64 rtt_ = 0;
  double lastPong_ = 0; // Clock::elapsed()
  StopSource timers_;
};
