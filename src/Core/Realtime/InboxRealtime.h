#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Core/Realtime/RealtimeCredentialsSource.h"
#include "Services/StopToken.h"

#include <QSet>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class RealtimeSocket;

// The one live connection of the open workspace to the publish/subscribe server: fresh
// credentials for every connection, connect and subscribe in a fixed order, pongs, token
// renewal shortly before the earliest expiry, and one reconnecting loop with back-off.
// Main thread only. Create with create(); the running loop keeps the object alive until
// stop() ends it.
class InboxRealtime : public std::enable_shared_from_this<InboxRealtime> {
  struct Passkey {};

public:
  static std::shared_ptr<InboxRealtime> create(std::shared_ptr<RealtimeCredentialsSource> api, QString workspaceId,
                                               std::function<bool()> allowed);
  InboxRealtime(Passkey, std::shared_ptr<RealtimeCredentialsSource> api, QString workspaceId,
                std::function<bool()> allowed);
  ~InboxRealtime();
  InboxRealtime(const InboxRealtime&) = delete;
  InboxRealtime& operator=(const InboxRealtime&) = delete;

  void start();
  // Ends the loop, closes the socket with 1000 and reports the loss of the connection.
  void stop();

  bool wantsVisitors() const { return wantsVisitors_; }
  void setWantsVisitors(bool wants);
  bool isConnected() const { return isConnected_; }
  bool teamChannelJoined() const { return teamChannelJoined_; }

  // Set before start(); each is called synchronously on the main thread.
  std::function<void(const InboxEvent&)> onEvent;
  std::function<void(bool)> onConnectionChanged;
  std::function<void()> onPresenceJoined;
  std::function<void(const JSONValue&)> onVisitorEvent;
  std::function<void(const TeamEvent&)> onTeamEvent;
  std::function<void(bool)> onTeamChannelChanged;

  // The factor every wait between connections is multiplied by, in 0.8 to 1.2.
  std::function<double()> jitter;

  // The token goes over this socket: only TLS, or plain text to this machine.
  static bool isAcceptableSocketUrl(const QUrl& url);

  static constexpr const char* clientName = "vantik-macos";
  static constexpr int duplicateWindow = 500;

  // The fixed command ids; visitors subscriptions take the ids after visitorsBase.
  enum class Command : qint64 { connect = 1, inbox = 2, presence = 3, user = 4, visitorsBase = 10 };

  // The link counts as dead when nothing arrives for the server's ping interval (as its
  // connect reply states it, else the protocol's default) plus a margin for a late ping.
  static constexpr double defaultPingInterval = 25;
  static constexpr double pingMargin = 10;
  // Lines in one message: a server batches far fewer; more is a protocol error.
  static constexpr int maxFramesPerMessage = 1000;

private:
  struct Connection;
  struct Outcome {
    bool established = false;
    bool refresh = false;
    double delay = 0;
    bool useBackoff = false;
  };

  // Runs `step` on the next turn of the event loop, unless the object is gone by then.
  static QCoro::Task<void> later(std::weak_ptr<InboxRealtime> guard, StopToken stop,
                                 QCoro::Task<void> (InboxRealtime::*step)(StopToken));
  QCoro::Task<void> run(StopToken stop);
  QCoro::Task<Outcome> connectOnce(QString intent, StopToken stop);
  QCoro::Task<std::optional<Outcome>> handleText(Connection& c, const QString& text, StopToken stop);
  QCoro::Task<void> subscribeVisitors(StopToken stop);
  static QCoro::Task<void> refreshTimer(std::weak_ptr<RealtimeSocket> socket, double refreshAt, StopToken stop);
  void route(const CentrifugoFrame& frame);
  void setConnected(bool connected);
  double nextJitter();

  std::shared_ptr<RealtimeCredentialsSource> api_;
  QString workspaceId_;
  std::function<bool()> allowed_;
  QSet<QString> seen_;
  std::optional<StopSource> loop_;
  std::shared_ptr<RealtimeSocket> socket_;
  qint64 nextCommand_ = qint64(Command::visitorsBase);
  std::optional<qint64> visitorsCommand_;
  // The connection the visitors channel was asked for: a second ask on it would be refused as
  // already subscribed (turning the wish off sends nothing, so the channel stays).
  std::weak_ptr<RealtimeSocket> visitorsAskedOn_;
  bool isConnected_ = false;
  bool teamChannelJoined_ = false;
  bool wantsVisitors_ = false;
};
