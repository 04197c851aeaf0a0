// The details beside the thread: the visitor's network profile, internal notes, tags with
// optimistic saves that reach the server in order, and the saved replies.
#include "ChatModel.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/AppModel.h"
#include "Services/Log.h"
#include "Services/Text.h"

#include <QJsonDocument>

#include <algorithm>
#include <limits>

// Loads and edits what is shown beside the thread, and fills the draft from saved replies. Notes
// follow the server: adding or deleting one sends the request and then reads the whole list again
// through `loadNotes`. Tags go the other way: `setTags` changes the local record first and queues
// the save, and `saveTags` puts the old list back if that fails. Failed changes to notes and tags
// end in `failureNotice`, whereas a failed read of the notes is only logged.
void ChatModel::failureNotice(const std::exception& error) {
  setNotice(ChatNotice::error(ErrorText::of(error, strings())));
}

void ChatModel::setNotes(QList<ConversationNote> notes) {
  // An equal list sends no signal, so a reload that brings nothing new does not make the bound
  // views refresh.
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
  if (!app_ || !app_->workspace()->isOpen())
    co_return;
  // This coroutine does not keep the model alive, so the weak pointer is checked after the waits
  // and before the profile is stored.
  QPointer<ChatModel> self(this);
  QPointer<AppModel> app = app_;
  // Both requests are in flight together; the notes are applied first.
  auto profile = app_->api().visitorProfile(app_->workspace()->id(), id_);
  auto notes = loadNotes();
  co_await std::move(notes);
  const std::optional<VisitorProfile> found = co_await std::move(profile);
  if (self)
    setProfile(found);
}

QCoro::Task<void> ChatModel::loadNotes() {
  if (!app_ || !app_->workspace()->isOpen())
    co_return;
  QPointer<ChatModel> self(this);
  QList<ConversationNote> notes;
  try {
    auto reading = app_->api().notes(id_, app_->workspace()->id());
    notes = co_await std::move(reading);
  } catch (const std::exception& e) {
    // The notes already on show stay as they are when the read fails.
    Log::failure(QStringLiteral("notes"), errorDescription(e));
    co_return;
  }
  if (!self)
    co_return;
  // Oldest first; notes without a date count as the earliest and keep the server's order.
  std::stable_sort(notes.begin(), notes.end(), [](const ConversationNote& a, const ConversationNote& b) {
    // With creation times none, 5, none, 3 the order becomes none, none, 3, 5. The stable sort is
    // what keeps the two undated notes in the order they arrived.
    const qint64 ta = a.createdAt ? a.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 tb = b.createdAt ? b.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    return ta < tb;
  });
  setNotes(std::move(notes));
}

// False means blank text, no open workspace or a refused request. True means the server took the
// note, even if the reload after it failed, because `loadNotes` handles that error itself.
QCoro::Task<bool> ChatModel::addNote(QString text) {
  const QString body = text.trimmed();
  if (body.isEmpty() || !app_ || !app_->workspace()->isOpen())
    co_return false;
  std::shared_ptr<ChatModel> self = shared_from_this();
  try {
    auto adding = app_->api().addNote(id_, app_->workspace()->id(), body);
    co_await std::move(adding);
  } catch (const std::exception& e) {
    self->failureNotice(e);
    co_return false;
  }
  auto reloading = self->loadNotes();
  co_await std::move(reloading);
  co_return true;
}

// For callers that can't await: the result is dropped, and the shared pointer passed as a
// parameter keeps the model alive until the note is saved and the list reloaded.
void ChatModel::addNoteNow(const QString& text) {
  auto adding = [](std::shared_ptr<ChatModel> self, QString text) -> QCoro::Task<void> {
    auto task = self->addNote(text);
    co_await std::move(task);
  };
  adding(shared_from_this(), text);
}

void ChatModel::deleteNote(const QString& noteId) {
  if (!app_ || !app_->workspace()->isOpen())
    return;
  auto deleting = [](std::shared_ptr<ChatModel> self, QString workspaceId, QString noteId) -> QCoro::Task<void> {
    try {
      // Thrown inside the `try`, so a missing application model reaches the user as a notice, just
      // like a failed request.
      if (!self->app_)
        throw ApiError::transport(QStringLiteral("the application model is gone"));
      auto request = self->app_->api().deleteNote(self->id_, workspaceId, noteId);
      co_await std::move(request);
    } catch (const std::exception& e) {
      self->failureNotice(e);
      co_return;
    }
    auto reloading = self->loadNotes();
    co_await std::move(reloading);
  };
  deleting(shared_from_this(), app_->workspace()->id(), noteId);
}

void ChatModel::setTags(const QStringList& tags) {
  if (!conversation_ || !app_ || !app_->workspace()->isOpen())
    return;
  // Taken before the record changes. Choosing [a, b] and then [a, b, c] on top of [a] queues two
  // saves, with [a] and [a, b] as their previous lists. If the first fails, the record already
  // holds [a, b, c], which differs from [a, b], so the newer choice stays.
  const QStringList previous = conversation_->tags.value_or(QStringList());
  Conversation c = *conversation_;
  c.tags = tags;
  setConversation(c);
  QPointer<ChatModel> self(this);
  const QString id = id_;
  // Fixed at the moment of choosing, so a save that waits in the queue still goes to the workspace
  // the tags were chosen in.
  const QString workspaceId = app_->workspace()->id();
  // Each save waits for the one before it, so the server ends with the last list chosen.
  tagsSaving_.enqueue(
      [self, id, workspaceId, tags, previous] { return saveTags(self, id, workspaceId, tags, previous); });
}

QCoro::Task<void> ChatModel::saveTags(QPointer<ChatModel> weak, QString conversationId, QString workspaceId,
                                      QStringList tags, QStringList previous) {
  if (!weak || !weak->app_)
    co_return; // the conversation went away before this save's turn
  // Waiting saves hold the model only weakly; from its turn on, a save owns it until the request
  // and any rollback are done.
  std::shared_ptr<ChatModel> self = weak->shared_from_this();
  try {
    auto saving = self->app_->api().setTags(conversationId, workspaceId, tags);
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
  // Case is ignored: adding "vip" to a list with "VIP" appends nothing and keeps the existing
  // spelling.
  const bool present = std::any_of(current.begin(), current.end(),
                                   [&](const QString& t) { return t.compare(trimmed, Qt::CaseInsensitive) == 0; });
  if (!present)
    current.append(trimmed);
  setTags(current);
}

// Without an open workspace the result is an empty list. A failed request is not caught here, so
// the caller has to handle the exception.
QCoro::Task<QList<CannedResponse>> ChatModel::cannedResponses(QString query) {
  if (!app_ || !app_->workspace()->isOpen())
    co_return QList<CannedResponse>();
  auto asking = app_->api().cannedResponses(app_->workspace()->id(), strings().language().rawValue(), query);
  co_return co_await std::move(asking);
}

void ChatModel::useCanned(const CannedResponse& reply) {
  // The draft is filled before the workspace check, so the reply can be used even when its use
  // can't be reported.
  setDraft(reply.body);
  if (!app_ || !app_->workspace()->isOpen())
    return;
  auto tracking = [](QPointer<AppModel> app, QString replyId, QString workspaceId) -> QCoro::Task<void> {
    try {
      auto request = app->api().trackCannedUse(replyId, workspaceId);
      co_await std::move(request);
    } catch (const std::exception&) {
      // The count is the server's business; the draft is already filled.
    }
  };
  tracking(app_, reply.id, app_->workspace()->id());
}

void ChatModel::useCannedReply(const QVariant& reply) {
  // The value goes through JSON so the same decoder as for other records can read it; if it
  // doesn't decode, the draft is left alone.
  const std::optional<CannedResponse> parsed =
      JSON::tryDecode<CannedResponse>(QJsonDocument::fromVariant(reply).toJson());
  if (parsed)
    useCanned(*parsed);
}
