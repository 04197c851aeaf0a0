// The details beside the thread: the visitor's network profile, internal notes, tags with
// optimistic saves that reach the server in order, and the saved replies.
#include "ChatModel.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Text.h"

#include <QJsonDocument>

#include <algorithm>
#include <limits>

void ChatModel::failureNotice(const std::exception& error) {
  setNotice(Notice::error(ErrorText::of(error, strings())));
}

void ChatModel::setNotes(QList<ConversationNote> notes) {
  if (notes == notes_)
    return;
  notes_ = std::move(notes);
  emit notesChanged();
}

void ChatModel::setProfile(std::optional<VisitorProfile> profile) {
  if (profile == profile_)
    return;
  profile_ = std::move(profile);
  emit profileChanged();
}

QCoro::Task<void> ChatModel::loadDetails() {
  if (!inputs_.connected())
    co_return;
  QPointer<ChatModel> self(this);
  // Both requests are in flight together; the notes are applied first.
  auto profile = inputs_.api->visitorProfile(inputs_.workspaceId, id_);
  auto notes = loadNotes();
  co_await std::move(notes);
  auto profiling = guarded(self, std::move(profile));
  const std::optional<VisitorProfile> found = co_await std::move(profiling);
  setProfile(found);
}

QCoro::Task<void> ChatModel::loadNotes() {
  if (!inputs_.connected())
    co_return;
  QPointer<ChatModel> self(this);
  QList<ConversationNote> notes;
  try {
    auto reading = guarded(self, inputs_.api->notes(id_, inputs_.workspaceId));
    notes = co_await std::move(reading);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    Log::failure(QStringLiteral("notes"), errorDescription(e));
    co_return;
  }
  // Oldest first; notes without a date count as the earliest and keep the server's order.
  std::stable_sort(notes.begin(), notes.end(), [](const ConversationNote& a, const ConversationNote& b) {
    const qint64 ta = a.createdAt ? a.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 tb = b.createdAt ? b.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    return ta < tb;
  });
  setNotes(std::move(notes));
}

QCoro::Task<bool> ChatModel::addNote(QString text) {
  const QString body = text.trimmed();
  if (body.isEmpty() || !inputs_.connected())
    co_return false;
  std::shared_ptr<ChatModel> self = shared_from_this();
  try {
    auto adding = inputs_.api->addNote(id_, inputs_.workspaceId, body);
    co_await std::move(adding);
  } catch (const std::exception& e) {
    self->failureNotice(e);
    co_return false;
  }
  auto reloading = self->loadNotes();
  co_await std::move(reloading);
  co_return true;
}

void ChatModel::deleteNote(const QString& noteId) {
  if (!inputs_.connected())
    return;
  // The deletion holds the model until it ends.
  detach(shared_from_this(), QStringLiteral("delete note"), [noteId](std::weak_ptr<ChatModel> weak) {
    return [](std::shared_ptr<ChatModel> self, QString noteId) -> QCoro::Task<void> {
      if (!self)
        co_return;
      try {
        auto request = self->inputs_.api->deleteNote(self->id_, self->inputs_.workspaceId, noteId);
        co_await std::move(request);
      } catch (const std::exception& e) {
        self->failureNotice(e);
        co_return;
      }
      auto reloading = self->loadNotes();
      co_await std::move(reloading);
    }(weak.lock(), noteId);
  });
}

void ChatModel::setTags(const QStringList& tags) {
  if (!conversation_ || !inputs_.connected())
    return;
  const QStringList previous = conversation_->tags.value_or(QStringList());
  Conversation c = *conversation_;
  c.tags = tags;
  setConversation(c);
  QPointer<ChatModel> self(this);
  const QString id = id_;
  const QString workspaceId = inputs_.workspaceId;
  // Each save waits for the one before it, so the server ends with the last list chosen.
  tagsSaving_.enqueue(
      [self, id, workspaceId, tags, previous] { return saveTags(self, id, workspaceId, tags, previous); });
}

QCoro::Task<void> ChatModel::saveTags(QPointer<ChatModel> weak, QString conversationId, QString workspaceId,
                                      QStringList tags, QStringList previous) {
  if (!weak)
    co_return; // the conversation went away before this save's turn
  std::shared_ptr<ChatModel> self = weak->shared_from_this();
  try {
    auto saving = self->inputs_.api->setTags(conversationId, workspaceId, tags);
    co_await std::move(saving);
  } catch (const std::exception& e) {
    // Back to the list before this save, unless a later change replaced it already.
    if (self->conversation_ && self->conversation_->tags == tags) {
      Conversation c = *self->conversation_;
      c.tags = previous;
      self->setConversation(c);
    }
    self->failureNotice(e);
    co_return;
  }
  if (self->onChanged)
    self->onChanged();
}

void ChatModel::addTag(const QString& tag) {
  const QString trimmed = Text::trimBlanks(tag);
  if (trimmed.isEmpty())
    return;
  QStringList current = conversation_ ? conversation_->tags.value_or(QStringList()) : QStringList();
  const bool present = std::any_of(current.begin(), current.end(),
                                   [&](const QString& t) { return t.compare(trimmed, Qt::CaseInsensitive) == 0; });
  if (!present)
    current.append(trimmed);
  setTags(current);
}

QCoro::Task<QList<CannedResponse>> ChatModel::cannedResponses(QString query) {
  if (!inputs_.connected())
    co_return QList<CannedResponse>();
  auto asking = inputs_.api->cannedResponses(inputs_.workspaceId, strings().language().rawValue(), query);
  co_return co_await std::move(asking);
}

void ChatModel::useCanned(const CannedResponse& reply) {
  composer_.setDraft(reply.body);
  if (!inputs_.connected())
    return;
  // The count is the server's business; the draft is already filled, so a failure is only logged.
  detach(this, QStringLiteral("saved reply use"),
         [api = inputs_.api, replyId = reply.id, workspaceId = inputs_.workspaceId](QPointer<ChatModel>) {
           return api->trackCannedUse(replyId, workspaceId);
         });
}

void ChatModel::useCannedReply(const QVariant& reply) {
  const std::optional<CannedResponse> parsed =
      JSON::tryDecode<CannedResponse>(QJsonDocument::fromVariant(reply).toJson());
  if (parsed)
    useCanned(*parsed);
}
