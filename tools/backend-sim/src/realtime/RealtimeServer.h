#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class QTimer;

namespace sim {
class BackendSim;

// The realtime publish/subscribe server on the simulator's listener: the Centrifugo JSON
// protocol (newline-separated commands and replies, connect and subscribe with token
// checks, publications, empty-object pings and pongs, error replies, disconnects) at
// "/connection/websocket", plus what tests steer: publish, drop, stall, reject, expire.
class RealtimeServer : public QObject {
  Q_OBJECT
public:
  static constexpr const char* path = "/connection/websocket";

  explicit RealtimeServer(BackendSim& sim);
  ~RealtimeServer() override;
  // The server registered on a simulator, or null.
  static RealtimeServer* of(BackendSim& sim);

  // Channel names of a workspace, as the credential endpoints issue them.
  static QString inboxChannel(const QString& workspaceId);
  static QString presenceChannel(const QString& workspaceId);
  static QString userChannel(const QString& workspaceId, const QString& userId);
  static QString visitorsChannel(const QString& workspaceId);

  // Delivers to every client subscribed to the channel; returns how many got it.
  int publish(const QString& channel, const QJsonValue& data);
  // The next reply any client gets carries this publication in the same text message.
  void piggyback(const QString& channel, const QJsonValue& data);
  void sendPings();
  // Sends this text as it stands, as one message, to every connected client.
  void sendRaw(const QString& text);
  // Aborts every client socket without a close frame.
  void dropAll();
  // A stalled server reads nothing and writes nothing until it is released.
  void setStalled(bool stalled);
  // A disconnect push, then a close with the same code.
  void disconnectAll(int code, const QString& reason);

  struct Rejection {
    QString command; // "connect" or "subscribe"
    QString channel; // subscribe only; empty: every channel
    int code = 103;
    QString message = QStringLiteral("permission denied");
    int times = -1; // -1: until cleared
  };
  void reject(const Rejection& rule);
  void rejectToken(const QString& token);
  void clearRejections();
  // Every token issued so far counts as expired.
  void expireTokens();
  void setTokenTtl(qint64 seconds);  // 0: answers state no expiry
  void setPingInterval(int seconds); // 0: no server pings
  // The largest frame the server writes (0: the socket's default, for new clients);
  // longer messages go out in several frames.
  void setOutgoingFrameSize(quint64 bytes);
  // Overrides for the credential answers ("" keeps the real value).
  QString vendorOverride;
  QString socketUrlOverride;

  // Time for token expiry; in-process tests plug in their virtual clock.
  std::function<qint64()> nowMs;

  struct Frame {
    int client = 0;
    QString direction; // "in", "out" or "close" (then text is the close code the client sent)
    QString text;
  };
  QList<Frame> frames() const { return frames_; }
  QList<Frame> received() const; // direction "in" only
  void clearFrames() { frames_.clear(); }
  int clientCount() const;
  QStringList subscriptions() const; // of every open client, "<client>:<channel>"

Q_SIGNALS:
  void frameReceived(int client, const QString& text);
  void clientClosed(int client, int closeCode);

private:
  struct Client;
  // A token the credential endpoints issued (the collection "realtime_tokens").
  struct Issued {
    QString kind; // "connect" or "subscribe"
    QString userId;
    QString workspaceId;
    QString channel;
    std::optional<qint64> expiresAt;
  };
  std::optional<Issued> issued(const QString& token) const;
  void accept(QWebSocket* socket);
  void received(Client* c, const QString& text);
  void process(Client* c, const QString& text);
  void handle(Client* c, const QJsonObject& command);
  void write(Client* c, QString text, bool reply);
  void replyError(Client* c, qint64 id, int code, const QString& message);
  std::optional<Rejection> takeRejection(const QString& command, const QString& channel);
  bool expired(const QString& token, const Issued& t) const;

  BackendSim& sim_;
  QSet<QString> expiredTokens_;
  QSet<QString> rejectedTokens_;
  QList<Rejection> rejections_;
  QList<std::shared_ptr<Client>> clients_;
  QList<QString> piggyback_;
  QList<Frame> frames_;
  bool stalled_ = false;
  int pingInterval_ = 25;
  quint64 outgoingFrameSize_ = 0; // 0: the socket's default
  int nextClient_ = 1;
  qint64 nextOffset_ = 1;
};
} // namespace sim
