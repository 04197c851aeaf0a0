#pragma once

#include "Core/Api/RecordFields.h"
#include "Core/Api/Records/Message.h"

#include <QList>
#include <QString>

#include <optional>

// One read of a conversation's thread. A delta holds only what changed since the cursor
// that was sent; the cursor is the server's and is sent back unchanged.
struct ThreadPage {
  QList<Message> messages;
  bool isDelta = false;
  std::optional<QString> cursor;
};

// What the backend does with a conversation after an operator's reply.
enum class PostSendAction { none, waitForCustomer, resolve };

QString rawValue(PostSendAction action);
// Exact and case-sensitive: "Resolve" gives none.
std::optional<PostSendAction> postSendAction(QStringView raw);
const std::array<PostSendAction, 3>& allPostSendActions();

// The backend's report on the post-send action of one sent message.
struct PostSendResult {
  std::optional<bool> changed;
  std::optional<QString> status;
  std::optional<QString> blocked; // "no_change": nothing to change

  static constexpr auto fields() {
    using P = PostSendResult;
    return std::tuple{JSON::optional("changed", &P::changed), JSON::optional("status", &P::status),
                      JSON::optional("blocked", &P::blocked)};
  }
  VANTIK_RECORD(PostSendResult)
};

// The part of the send-message answer that is read.
struct SendMessageResponse {
  std::optional<PostSendResult> postSend;

  static constexpr auto fields() { return std::tuple{JSON::optional("postSend", &SendMessageResponse::postSend)}; }
  VANTIK_RECORD_CODING(SendMessageResponse)
};
