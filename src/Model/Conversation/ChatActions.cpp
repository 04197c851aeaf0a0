// Conversation actions: one at a time through a guarded runner; the local record changes
// only after the server has accepted the request.
#include "ChatActions.h"

#include "ChatModel.h"
#include "Core/Api/ApiClient.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Detach.h"
#include "Services/Log.h"

// Turns the user's choices on the open conversation into server requests and keeps the plain
// values the views bind to. Each request is passed to run() as two closures: one sends it, the
// other edits a copy of the record. run() drops the call while busy_ is set; otherwise runAction()
// sends, applies the edit on success, signals the model's change and clears busy_. updateRules()
// stands apart from this path: it derives a fresh Rules from the record and the inputs, and
// signals when the result differs from the stored one.
ChatActions::ChatActions(ChatModel& model) : QObject(&model), model_(model) {}

// A flag, not a count: one setBusy(false) clears it however many times it was set. The value is
// stored before the signal, so a slot that reads busy() sees the new state.
void ChatActions::setBusy(bool on) {
  if (busy_ == on)
    return;
  busy_ = on;
  emit busyChanged();
}

void ChatActions::run(Action action, Change change) {
  if (busy_)
    return; // a second action while one runs leaves no trace
  // Set before the task is detached, so a second click in the same turn is already turned away.
  setBusy(true);
  // The action holds the model until it ends.
  detach(model_.shared_from_this(), QStringLiteral("conversation action"),
         [action = std::move(action), change = std::move(change)](std::weak_ptr<ChatModel> weak) {
           return runAction(weak.lock(), action, change);
         });
}

// Static, with everything passed by value: the shared pointer and both closures live in the
// coroutine's own frame across the awaits.
QCoro::Task<void> ChatActions::runAction(std::shared_ptr<ChatModel> self, Action action, Change change) {
  co_await NextTurn{};
  try {
    // Called inside the try, so an exception thrown while the request is being built ends in the
    // same notice as one thrown while it runs.
    auto acting = action();
    co_await std::move(acting);
  } catch (const std::exception& e) {
    Log::failure(QStringLiteral("conversation action"), errorDescription(e));
    self->setNotice(Notice::error(ErrorText::of(e, self->strings())));
    // A failed action leaves the record as it was and emits no changed(); busy must still be
    // cleared here, or all later actions would be dropped.
    self->actions()->setBusy(false);
    co_return;
  }
  // Applied to the record as it is now, so what realtime changed meanwhile stays.
  if (self->conversation()) {
    Conversation c = *self->conversation();
    change(c);
    self->update(c);
  }
  emit self->changed();
  // Cleared last, so a slot connected directly to changed() still finds the runner busy, and an
  // action it starts is ignored.
  self->actions()->setBusy(false);
}

// PATCH of one field of the conversation, through the transport.
void ChatActions::updateRequest(const QString& key, const QJsonValue& value, Change change) {
  if (!model_.conversation() || !model_.inputs().connected() || !model_.inputs().client)
    return;
  ApiClient* client = model_.inputs().client;
  ApiClient::Exchange request;
  request.method = QStringLiteral("PATCH");
  // The id is encoded so that a reserved character in it cannot alter the path.
  request.path = QStringLiteral("/api/conversations/") + ApiClient::percentEncode(model_.conversation()->id);
  request.body = Body{{QStringLiteral("workspace_id"), model_.inputs().workspaceId.value_or(QString())}, {key, value}};
  run(
      [client, request]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and takes parameters instead: a coroutine copies its
        // parameters into its frame, whereas captures stay in the closure object, which may be
        // gone when the coroutine resumes.
        return [](ApiClient* client, ApiClient::Exchange request) -> QCoro::Task<void> {
          auto exchanging = client->exchange(request);
          co_await std::move(exchanging);
        }(client, request);
      },
      std::move(change));
}

void ChatActions::toggleStatus() {
  if (!model_.conversation())
    return;
  const QString& current = model_.conversation()->status;
  // "resolved" and "closed" both reopen; any other status becomes "resolved". A closed
  // conversation toggled twice therefore ends as resolved, not closed.
  const QString next = current == QLatin1String("resolved") || current == QLatin1String("closed")
                           ? QStringLiteral("open")
                           : QStringLiteral("resolved");
  updateRequest(QStringLiteral("status"), next, [next](Conversation& c) { c.status = next; });
}

void ChatActions::setStatus(const QString& status) {
  if (!model_.conversation() || model_.conversation()->status == status)
    return;
  updateRequest(QStringLiteral("status"), status, [status](Conversation& c) { c.status = status; });
}

void ChatActions::setPriority(const QString& priority) {
  updateRequest(QStringLiteral("priority"), priority, [priority](Conversation& c) { c.priority = priority; });
}

void ChatActions::transfer(const QString& userId) {
  updateRequest(QStringLiteral("assigned_to"), userId, [userId](Conversation& c) { c.assignedTo = userId; });
}

void ChatActions::unassign() {
  // Sends JSON null rather than an empty string, and clears the local field to match.
  updateRequest(QStringLiteral("assigned_to"), jsonNull, [](Conversation& c) { c.assignedTo.reset(); });
}

void ChatActions::assignToMe() {
  if (!model_.conversation() || !model_.inputs().connected() || model_.inputs().userId.isEmpty())
    return;
  LumoraAPI* api = model_.inputs().api;
  const QString id = model_.conversation()->id;
  const QString workspaceId = model_.inputs().workspaceId.value_or(QString());
  const QString me = model_.inputs().userId;
  // Read once, before the request, so the call that is sent and the change applied afterwards
  // agree even if the AI state moves in between.
  const bool takeOver = model_.conversation()->aiStateValue() == QLatin1String("ai_managed");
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
      if (c.metadata && c.metadata->isObject()) {
        QJsonObject meta = c.metadata->json().toObject();
        // Both spellings of the key are removed. Metadata holding "ai_state" and "channel" keeps
        // "channel"; metadata holding just "aiState" ends up empty and is stored as no metadata at
        // all.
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

void ChatActions::toggleSpam() {
  if (!model_.conversation() || !model_.inputs().connected())
    return;
  LumoraAPI* api = model_.inputs().api;
  const QString id = model_.conversation()->id;
  const QString workspaceId = model_.inputs().workspaceId.value_or(QString());
  // Anything other than true counts as not spam, so the toggle then marks it.
  const bool mark = model_.conversation()->isSpam != true;
  const QString text =
      model_.strings().get(mark ? QStringLiteral("markedSpamTitle") : QStringLiteral("removedFromSpam"));
  ChatModel* self = &model_; // the change runs while the model holds the action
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
        c.isSpam = mark;
        // Set inside the change, so the success notice appears after the server has accepted and
        // not on failure.
        self->setNotice(Notice::success(text));
      });
}

void ChatActions::updateRules() {
  const ChatInputs& inputs = model_.inputs();
  // Starts from defaults, so without a conversation all values but the avatar fall back to false
  // or empty.
  Rules rules;
  if (inputs.userAvatar)
    rules.userAvatar = inputs.userAvatar().value_or(QString());
  if (model_.conversation()) {
    const Conversation& c = *model_.conversation();
    const bool ai = model_.aiMode();
    rules.closed = c.status == QLatin1String("resolved") || c.status == QLatin1String("closed");
    rules.spam = c.isSpam == true;
    rules.status = c.status;
    rules.priority = c.priority.value_or(QString());
    rules.assignedTo = c.assignedTo.value_or(QString());
    const bool callable = !rules.closed && !ai;
    rules.voiceCallable = callable && inputs.callAllowed && inputs.callAllowed(QStringLiteral("voice"));
    rules.videoCallable = callable && inputs.callAllowed && inputs.callAllowed(QStringLiteral("video"));
    // In an open conversation without AI assigned to "u1", user "u2" gets true and "u1" gets
    // false; with AI mode on, both get true. An unassigned one differs from any user id and so
    // also gives true.
    rules.canTakeOver = !rules.closed && !inputs.userId.isEmpty() && (ai || c.assignedTo != inputs.userId);
    if (inputs.assigneeName) {
      // An empty assignee is turned into no value, so the name lookup sees one form of "nobody".
      const std::optional<QString> assignee =
          c.assignedTo && !c.assignedTo->isEmpty() ? c.assignedTo : std::optional<QString>();
      rules.assigneeLine = inputs.assigneeName(assignee, QStringLiteral("assignedToYou"));
      rules.assigneeName = inputs.assigneeName(assignee, QStringLiteral("you"));
    }
  }
  // The defaulted comparison covers each field of Rules, so a field added there takes part without
  // a change here. Equal rules emit nothing, which spares the bindings a needless update.
  if (rules == rules_)
    return;
  rules_ = std::move(rules);
  emit rulesChanged();
}

// Goes straight to the callback in the inputs, outside run(): it neither checks nor sets busy.
void ChatActions::startCall(const QString& channel) {
  if (model_.conversation() && model_.inputs().startCall)
    model_.inputs().startCall(*model_.conversation(), channel);
}
