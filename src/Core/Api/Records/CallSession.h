#pragma once

#include "Core/Api/RecordFields.h"

// One call of the call center, identified by id. Also made in code by the call desk,
// which may replace its metadata (the spam marker).
struct CallSession {
  QString id;
  std::optional<QString> workspaceId;
  std::optional<QString> state;
  std::optional<QString> callType; // exactly "video" is a video call
  std::optional<QString> visitorName;
  std::optional<QString> visitorEmail;
  std::optional<QString> visitorPhone;
  std::optional<QString> subject;
  std::optional<QString> pageUrl;
  std::optional<QString> pageTitle;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> endedAt;
  std::optional<qint64> durationSeconds;
  std::optional<QString> endReason;
  std::optional<QString> visitorSessionId;
  std::optional<QString> contactId;
  std::optional<QString> assignedAgentId;
  std::optional<QString> transferFromAgentId;
  std::optional<QString> transferReason;
  std::optional<JSONValue> metadata;

  // A "spam" key in the metadata object holding anything but null marks the call.
  bool isSpam() const;

  static constexpr auto fields() {
    using S = CallSession;
    return std::tuple{JSON::required("id", &S::id),
                      JSON::optional("workspaceId", &S::workspaceId),
                      JSON::optional("state", &S::state),
                      JSON::optional("callType", &S::callType),
                      JSON::optional("visitorName", &S::visitorName),
                      JSON::optional("visitorEmail", &S::visitorEmail),
                      JSON::optional("visitorPhone", &S::visitorPhone),
                      JSON::optional("subject", &S::subject),
                      JSON::optional("pageUrl", &S::pageUrl),
                      JSON::optional("pageTitle", &S::pageTitle),
                      JSON::optional("createdAt", &S::createdAt),
                      JSON::optional("endedAt", &S::endedAt),
                      JSON::lenient<LenientValue::Integer>("durationSeconds", &S::durationSeconds),
                      JSON::optional("endReason", &S::endReason),
                      JSON::optional("visitorSessionId", &S::visitorSessionId),
                      JSON::optional("contactId", &S::contactId),
                      JSON::optional("assignedAgentId", &S::assignedAgentId),
                      JSON::optional("transferFromAgentId", &S::transferFromAgentId),
                      JSON::optional("transferReason", &S::transferReason),
                      JSON::optional("metadata", &S::metadata)};
  }
  VANTIK_RECORD(CallSession)
};

// One call waiting in the call center's queue, identified by id.
struct QueueEntry {
  QString id;
  QString callSessionId;
  std::optional<QString> state;
  std::optional<QString> channel;
  std::optional<qint64> priority; // higher first; none counts as 0
  std::optional<QDateTime> createdAt;
  std::optional<QString> visitorSessionId;
  std::optional<QString> contactId;
  std::optional<QString> conversationId;
  std::optional<QString> offeredToUserId;
  std::optional<QString> assignedAgentId;
  std::optional<CallSession> callSession;

  // channel exactly "video", or else a session whose callType is exactly "video".
  bool isVideo() const;

  static constexpr auto fields() {
    using Q = QueueEntry;
    return std::tuple{JSON::required("id", &Q::id),
                      JSON::required("callSessionId", &Q::callSessionId),
                      JSON::optional("state", &Q::state),
                      JSON::optional("channel", &Q::channel),
                      JSON::lenient<LenientValue::Integer>("priority", &Q::priority),
                      JSON::optional("createdAt", &Q::createdAt),
                      JSON::optional("visitorSessionId", &Q::visitorSessionId),
                      JSON::optional("contactId", &Q::contactId),
                      JSON::optional("conversationId", &Q::conversationId),
                      JSON::optional("offeredToUserId", &Q::offeredToUserId),
                      JSON::optional("assignedAgentId", &Q::assignedAgentId),
                      JSON::optional("callSession", &Q::callSession)};
  }
  VANTIK_RECORD(QueueEntry)
};

// An invitation, sent from a conversation, for the visitor to join a call.
struct CallInvitation {
  QString id;
  std::optional<QString> status;  // "joined", "declined", "expired", "cancelled"; else open
  std::optional<QString> channel; // "audio" or "video"
  std::optional<QString> callSessionId;
  std::optional<QString> conversationId;
  std::optional<QDateTime> expiresAt;

  static constexpr auto fields() {
    using I = CallInvitation;
    return std::tuple{JSON::required("id", &I::id),
                      JSON::optional("status", &I::status),
                      JSON::optional("channel", &I::channel),
                      JSON::optional("callSessionId", &I::callSessionId),
                      JSON::optional("conversationId", &I::conversationId),
                      JSON::optional("expiresAt", &I::expiresAt)};
  }
  VANTIK_RECORD(CallInvitation)
};
