#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Api/Records/Message.h"

#include <QList>
#include <QString>

#include <optional>

// An event of the workspace's inbox channel.
struct InboxEvent {
  QString type;
  std::optional<QString> conversationId{};
  std::optional<QString> messageId{};
  std::optional<QString> senderType{};
  std::optional<QString> kind{};
  std::optional<Message> message{}; // only for "message" events

  friend bool operator==(const InboxEvent& a, const InboxEvent& b) = default;
};

// One classified frame sent by the publish/subscribe server.
struct CentrifugoFrame {
  enum class Kind { reply, publication, ping, disconnect, other };

  Kind kind = Kind::other;
  qint64 id = 0;                      // reply
  std::optional<QString> error;       // reply; none when the command succeeded
  std::optional<double> pingInterval; // reply to connect: seconds between the server's pings, when stated
  std::optional<QString> channel;     // publication
  JSONValue data;                     // publication
  // A publication of a "message" event whose payload reads as one: that message, decoded from the
  // received text itself (the payload is not written back to JSON to be read again).
  std::optional<Message> message;
  // A publication read from received text: the inbox event its data reads as, if any (without
  // the message above), read from the text as well so that routing it never reads `data`.
  // Unset for frames made otherwise: their event is read from `data`.
  std::optional<std::optional<InboxEvent>> inboxEvent;

  static CentrifugoFrame reply(qint64 id, std::optional<QString> error = std::nullopt,
                               std::optional<double> pingInterval = std::nullopt);
  static CentrifugoFrame publication(std::optional<QString> channel, JSONValue data);
  static CentrifugoFrame ping() { return of(Kind::ping); }
  static CentrifugoFrame disconnect() { return of(Kind::disconnect); }
  static CentrifugoFrame other() { return of(Kind::other); }
  static CentrifugoFrame of(Kind kind) {
    CentrifugoFrame f;
    f.kind = kind;
    return f;
  }

  // Same case and equal payloads; the payload of another case does not count.
  friend bool operator==(const CentrifugoFrame& a, const CentrifugoFrame& b);
};

// An event of the signed-in user's own channel: colleague messages and read marks.
struct TeamEvent {
  QString kind; // "team_message" or "team_read"
  std::optional<QString> messageId{};
  std::optional<QString> senderId{};
  std::optional<QString> recipientId{};
  std::optional<QString> peerId{};

  friend bool operator==(const TeamEvent& a, const TeamEvent& b) = default;

  static std::optional<TeamEvent> parse(const JSONValue& data);
};

// The text layer of the Centrifugo JSON protocol. Pure functions: malformed input gives
// a fallback (a frame of kind other, a skipped line, no event), never an error.
namespace CentrifugoProtocol {
QString connect(qint64 id, const QString& token, const QString& name);
QString subscribe(qint64 id, const QString& channel, const QString& token);
// The frames of one received text, in order; lines that are not JSON are skipped.
QList<CentrifugoFrame> parse(const QString& text);
std::optional<InboxEvent> event(const JSONValue& data);
// As above for a received publication, with the message it already holds.
std::optional<InboxEvent> event(const CentrifugoFrame& publication);
std::optional<Message> message(const JSONValue& value);
} // namespace CentrifugoProtocol
