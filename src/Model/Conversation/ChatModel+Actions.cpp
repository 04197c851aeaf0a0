// Conversation actions: one at a time through a guarded runner; the local record changes
// only after the server has accepted the request.
#include "ChatModel.h"
#include "Core/Api/ApiClient.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Detach.h"
#include "Services/Log.h"

// Runs one request and, if it succeeds, applies `change` to the record. The busy flag is the
// guard: it is set here, before the task is detached, so a second call made before the task gets
// going is already refused.
void ChatModel::run(Action action, Change change) {
  if (busy_)
    return; // a second action while one runs leaves no trace
  setBusy(true);
  // The action holds the model until it ends.
  detach(shared_from_this(), QStringLiteral("conversation action"),
         [action = std::move(action), change = std::move(change)](std::weak_ptr<ChatModel> weak) {
           return runAction(weak.lock(), action, change);
         });
}

// A failed action logs, raises an error notice and leaves the record untouched. Both the failure
// and the success path clear the busy flag; without that, later actions would be refused by run().
QCoro::Task<void> ChatModel::runAction(std::shared_ptr<ChatModel> self, Action action, Change change) {
  if (!self)
    co_return;
  co_await NextTurn{};
  try {
    auto acting = action();
    co_await std::move(acting);
  } catch (const std::exception& e) {
    Log::failure(QStringLiteral("conversation action"), errorDescription(e));
    self->setNotice(Notice::error(ErrorText::of(e, self->strings())));
    self->setBusy(false);
    co_return;
  }
  // Applied to the record as it is now, so what realtime changed meanwhile stays.
  if (self->conversation_) {
    // A copy is edited and handed to update(), which compares it with the current record. Editing
    // conversation_ in place would leave no difference to find and no conversationChanged signal.
    Conversation c = *self->conversation_;
    change(c);
    self->update(c);
  }
  // The busy flag is still set here, so an action started directly from onChanged is dropped by
  // run().
  if (self->onChanged)
    self->onChanged();
  self->setBusy(false);
}

// PATCH of one field of the conversation, through the transport.
void ChatModel::updateRequest(const QString& key, const QJsonValue& value, Change change) {
  if (!conversation_ || !inputs_.connected() || !inputs_.client)
    return;
  // The client pointer and the finished request are taken now, by value, so the task does not read
  // inputs_ or the record again when it runs.
  ApiClient* client = inputs_.client;
  ApiClient::Exchange request;
  request.method = QStringLiteral("PATCH");
  request.path = QStringLiteral("/api/conversations/") + ApiClient::percentEncode(conversation_->id);
  // The body holds the workspace and the one changed field, for example workspace_id plus status
  // "resolved".
  request.body = Body{{QStringLiteral("workspace_id"), inputs_.workspaceId}, {key, value}};
  run(
      [client, request]() -> QCoro::Task<void> {
        // The inner coroutine takes its values as parameters, which are copied into its own frame.
        // Captures would live in the closure and be gone if that closure ended before the request
        // did.
        return [](ApiClient* client, ApiClient::Exchange request) -> QCoro::Task<void> {
          auto exchanging = client->exchange(request);
          co_await std::move(exchanging);
        }(client, request);
      },
      std::move(change));
}

void ChatModel::toggleStatus() {
  if (!conversation_)
    return;
  const QString& current = conversation_->status;
  // "resolved" and "closed" both reopen to "open"; any other status, "pending" for instance,
  // becomes "resolved".
  const QString next = current == QLatin1String("resolved") || current == QLatin1String("closed")
                           ? QStringLiteral("open")
                           : QStringLiteral("resolved");
  updateRequest(QStringLiteral("status"), next, [next](Conversation& c) { c.status = next; });
}

void ChatModel::setStatus(const QString& status) {
  // Choosing the status already set sends no request.
  if (!conversation_ || conversation_->status == status)
    return;
  updateRequest(QStringLiteral("status"), status, [status](Conversation& c) { c.status = status; });
}

void ChatModel::setPriority(const QString& priority) {
  updateRequest(QStringLiteral("priority"), priority, [priority](Conversation& c) { c.priority = priority; });
}

void ChatModel::transfer(const QString& userId) {
  updateRequest(QStringLiteral("assigned_to"), userId, [userId](Conversation& c) { c.assignedTo = userId; });
}

void ChatModel::unassign() {
  // An explicit JSON null is sent for the field, while the local record drops its assignee.
  updateRequest(QStringLiteral("assigned_to"), jsonNull, [](Conversation& c) { c.assignedTo.reset(); });
}

void ChatModel::assignToMe() {
  if (!conversation_ || !inputs_.connected() || inputs_.userId.isEmpty())
    return;
  LumoraAPI* api = inputs_.api;
  const QString id = conversation_->id;
  const QString workspaceId = inputs_.workspaceId;
  const QString me = inputs_.userId;
  // Decided once, before the request, so the local change below matches the call that was made
  // even if the AI state changes while it runs.
  const bool takeOver = conversation_->aiStateValue() == QLatin1String("ai_managed");
  auto call = [api, id, workspaceId, takeOver]() -> QCoro::Task<void> {
    return [](LumoraAPI* api, QString id, QString workspaceId, bool takeOver) -> QCoro::Task<void> {
      if (takeOver) {
        auto taking = api->takeOver(id, workspaceId);
        co_await std::move(taking);
      } else {
        auto claiming = api->claim(id, workspaceId);
        co_await std::move(claiming);
      }
    }(api, id, workspaceId, takeOver);
  };
  if (takeOver) {
    // Only the AI state leaves the metadata: the channel and the source stay.
    run(call, [me](Conversation& c) {
      c.assignedTo = me;
      c.aiState = QStringLiteral("human_active");
      // Both spellings of the key are removed. Metadata of ai_state and channel keeps channel;
      // metadata with nothing else left, or that is not an object, becomes none.
      if (c.metadata && c.metadata->isObject()) {
        QJsonObject meta = c.metadata->json().toObject();
        meta.remove(QStringLiteral("ai_state"));
        meta.remove(QStringLiteral("aiState"));
        c.metadata = meta.isEmpty() ? std::nullopt : std::optional<JSONValue>(JSONValue::fromJson(meta));
      } else {
        c.metadata.reset();
      }
    });
  } else {
    run(call, [me](Conversation& c) { c.assignedTo = me; });
  }
}

void ChatModel::toggleSpam() {
  if (!conversation_ || !inputs_.connected())
    return;
  LumoraAPI* api = inputs_.api;
  const QString id = conversation_->id;
  const QString workspaceId = inputs_.workspaceId;
  // An unset spam flag counts as not spam, so the first toggle marks the conversation. The
  // direction and the notice text are fixed here and stay in step with the request.
  const bool mark = conversation_->isSpam != true;
  const QString text = strings().get(mark ? QStringLiteral("markedSpamTitle") : QStringLiteral("removedFromSpam"));
  QPointer<ChatModel> self(this);
  run(
      [api, id, workspaceId, mark]() -> QCoro::Task<void> {
        return [](LumoraAPI* api, QString id, QString workspaceId, bool mark) -> QCoro::Task<void> {
          if (mark) {
            auto marking = api->markSpam(id, workspaceId);
            co_await std::move(marking);
          } else {
            auto unmarking = api->unmarkSpam(id, workspaceId);
            co_await std::move(unmarking);
          }
        }(api, id, workspaceId, mark);
      },
      [self, mark, text](Conversation& c) {
        // Reached after the server accepted the request, so the success notice does not appear for
        // a failed one.
        c.isSpam = mark;
        if (self)
          self->setNotice(Notice::success(text));
      });
}
