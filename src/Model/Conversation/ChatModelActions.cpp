// Conversation actions: one at a time through a guarded runner; the local record changes
// only after the server has accepted the request.
#include "ChatModel.h"
#include "Core/Api/ApiClient.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/AppModel.h"
#include "Services/Log.h"

// Turns each action on the conversation into one server request plus a matching edit of the local
// record. The public methods capture the ids they need and build an `Action` (starts the request)
// and a `Change` (edits the record), and `run` lets the pair through only while `busy_` is clear.
// `runAction` then awaits the request and applies the change to the record as it stands at that
// moment, so a failed request leaves the record as it was and shows a notice. Status, priority and
// assignee go through `updateRequest`; claiming, taking over and spam have API calls of their own.
void ChatModel::run(Action action, Change change) {
  if (busy_)
    return; // a second action while one runs leaves no trace
  setBusy(true);
  runAction(shared_from_this(), std::move(action), std::move(change));
}

// The arguments are taken by value because `run` returns while this is still waiting: they live in
// the coroutine's frame, and `self` keeps the model alive until the end. Both ways out must clear
// `busy_`, or no later action would start.
QCoro::Task<void> ChatModel::runAction(std::shared_ptr<ChatModel> self, Action action, Change change) {
  co_await NextTurn{};
  try {
    auto acting = action();
    co_await std::move(acting);
  } catch (const std::exception& e) {
    Log::failure(QStringLiteral("conversation action"), errorDescription(e));
    self->setNotice(ChatNotice::error(ErrorText::of(e, self->strings())));
    self->setBusy(false);
    co_return;
  }
  // Applied to the record as it is now, so what realtime changed meanwhile stays.
  if (self->conversation_) {
    Conversation c = *self->conversation_;
    change(c);
    self->update(c);
  }
  // Called while `busy_` is still set, so an action started straight from this callback is dropped
  // by `run`.
  if (self->onChanged)
    self->onChanged();
  self->setBusy(false);
}

// PATCH of one field of the conversation, through the transport.
void ChatModel::updateRequest(const QString& key, const QJsonValue& value, Change change) {
  if (!conversation_ || !app_ || !app_->workspace()->isOpen())
    return;
  // The request starts after this call has returned, so the application model is held weakly and
  // checked again before use.
  QPointer<AppModel> app = app_;
  ApiClient::Exchange request;
  request.method = QStringLiteral("PATCH");
  request.path = QStringLiteral("/api/conversations/") + ApiClient::percentEncode(conversation_->id);
  // One field per request: resolving sends the workspace id and "status": "resolved", while
  // `unassign` sends "assigned_to" with an explicit null.
  request.body = Body{{QStringLiteral("workspace_id"), app_->workspace()->id()}, {key, value}};
  run(
      [app, request]() -> QCoro::Task<void> {
        if (!app)
          throw ApiError::transport(QStringLiteral("the application model is gone"));
        // The inner lambda captures nothing and takes its values as parameters, which are copied
        // into the coroutine frame; captures would stay in the lambda object and could be gone
        // after a suspension. The outer lambda is no coroutine, so its throw leaves `action()`
        // directly, inside the `try` of `runAction`.
        return [](QPointer<AppModel> app, ApiClient::Exchange request) -> QCoro::Task<void> {
          auto exchanging = app->client().exchange(request);
          co_await std::move(exchanging);
        }(app, request);
      },
      std::move(change));
}

// "resolved" and "closed" both go back to "open"; every other status becomes "resolved", so this
// never produces "closed".
void ChatModel::toggleStatus() {
  if (!conversation_)
    return;
  const QString& current = conversation_->status;
  const QString next = current == QLatin1String("resolved") || current == QLatin1String("closed")
                           ? QStringLiteral("open")
                           : QStringLiteral("resolved");
  updateRequest(QStringLiteral("status"), next, [next](Conversation& c) { c.status = next; });
}

void ChatModel::setStatus(const QString& status) {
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
  updateRequest(QStringLiteral("assigned_to"), jsonNull, [](Conversation& c) { c.assignedTo.reset(); });
}

void ChatModel::assignToMe() {
  if (!conversation_ || !app_ || !app_->workspace()->isOpen() || !app_->session()->user())
    return;
  QPointer<AppModel> app = app_;
  const QString id = conversation_->id;
  const QString workspaceId = app_->workspace()->id();
  const QString me = app_->session()->userId();
  // Decided once, before the request, so the call sent and the later edit of the record belong to
  // the same case: a take-over for "ai_managed", a plain claim otherwise.
  const bool takeOver = conversation_->aiStateValue() == QLatin1String("ai_managed");
  auto call = [app, id, workspaceId, takeOver]() -> QCoro::Task<void> {
    return [](QPointer<AppModel> app, QString id, QString workspaceId, bool takeOver) -> QCoro::Task<void> {
      if (!app)
        throw ApiError::transport(QStringLiteral("the application model is gone"));
      if (takeOver) {
        auto taking = app->api().takeOver(id, workspaceId);
        co_await std::move(taking);
      } else {
        auto claiming = app->api().claim(id, workspaceId);
        co_await std::move(claiming);
      }
    }(app, id, workspaceId, takeOver);
  };
  if (takeOver) {
    // Only the AI state leaves the metadata: the channel and the source stay.
    run(call, [me](Conversation& c) {
      c.assignedTo = me;
      c.aiState = QStringLiteral("human_active");
      if (c.metadata && c.metadata->isObject()) {
        // Both spellings of the key are removed. An object with "ai_state" and "channel" keeps
        // "channel"; one with only "ai_state" ends up empty and is stored as no metadata at all.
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
  if (!conversation_ || !app_ || !app_->workspace()->isOpen())
    return;
  QPointer<AppModel> app = app_;
  const QString id = conversation_->id;
  const QString workspaceId = app_->workspace()->id();
  // Only a value of true leads to unmarking; anything else marks the conversation as spam. The
  // notice text is picked from the same value, so the two agree.
  const bool mark = conversation_->isSpam != true;
  const QString text = strings().get(mark ? QStringLiteral("markedSpamTitle") : QStringLiteral("removedFromSpam"));
  QPointer<ChatModel> self(this);
  run(
      [app, id, workspaceId, mark]() -> QCoro::Task<void> {
        return [](QPointer<AppModel> app, QString id, QString workspaceId, bool mark) -> QCoro::Task<void> {
          if (!app)
            throw ApiError::transport(QStringLiteral("the application model is gone"));
          if (mark) {
            auto marking = app->api().markSpam(id, workspaceId);
            co_await std::move(marking);
          } else {
            auto unmarking = app->api().unmarkSpam(id, workspaceId);
            co_await std::move(unmarking);
          }
        }(app, id, workspaceId, mark);
      },
      [self, mark, text](Conversation& c) {
        // The success notice is set inside the change, so it appears only after the server has
        // accepted the request.
        c.isSpam = mark;
        if (self)
          self->setNotice(ChatNotice::success(text));
      });
}
