// The details beside the thread: the visitor's network profile, internal notes, tags with
// optimistic saves that reach the server in order, and the saved replies.
#include "ChatDetails.h"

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

// Keeps the notes and the visitor profile for the side panel, and carries the edits to notes and
// tags and the use of saved replies. Notes follow the server: adding or deleting sends the
// request, then reloads the whole list through loadNotes(). Tags go the other way: setTags()
// changes the model's record at once and queues a save, and saveTags() restores the old list if
// that save fails. Work that must finish holds the model by shared pointer, while loads and queued
// saves hold it weakly.
ChatDetails::ChatDetails(ChatModel& model) : QObject(&model), model_(model) {}

void ChatDetails::setNotes(QList<ConversationNote> notes) {
  if (notes == notes_)
    return;
  notes_ = std::move(notes);
  emit notesChanged();
}

// An empty profile is a valid value: it clears the one shown, and the signal fires if there was
// one.
void ChatDetails::setProfile(std::optional<VisitorProfile> profile) {
  if (profile == profile_)
    return;
  profile_ = std::move(profile);
  emit profileChanged();
}

QCoro::Task<void> ChatDetails::load() {
  const ChatInputs& inputs = model_.inputs();
  if (!inputs.connected())
    co_return;
  std::weak_ptr<ChatModel> weak = model_.weak_from_this();
  // Both requests are in flight together; the notes are applied first.
  auto profile = inputs.api->visitorProfile(inputs.workspaceId.value_or(QString()), model_.id());
  // loadNotes() handles its own request errors, so a failed notes request does not keep the
  // profile from being applied.
  auto notes = loadNotes();
  co_await std::move(notes);
  auto profiling = guarded(weak, std::move(profile));
  // There is no try here: an exception from this await leaves load() and reaches its caller, with
  // the notes already in place.
  const std::optional<VisitorProfile> found = co_await std::move(profiling);
  setProfile(found);
}

QCoro::Task<void> ChatDetails::loadNotes() {
  const ChatInputs& inputs = model_.inputs();
  if (!inputs.connected())
    co_return;
  std::weak_ptr<ChatModel> weak = model_.weak_from_this();
  QList<ConversationNote> notes;
  try {
    auto reading = guarded(weak, inputs.api->notes(model_.id(), inputs.workspaceId.value_or(QString())));
    notes = co_await std::move(reading);
  } catch (const Cancelled&) {
    // Cancellation ends quietly and is kept apart from real failures, which are logged. Either way
    // the notes already shown stay.
    co_return;
  } catch (const std::exception& e) {
    Log::failure(QStringLiteral("notes"), errorDescription(e));
    co_return;
  }
  // Oldest first; notes without a date count as the earliest and keep the server's order.
  std::stable_sort(notes.begin(), notes.end(), [](const ConversationNote& a, const ConversationNote& b) {
    // The smallest possible number stands in for a missing date: times 200, none, 100 sort as
    // none, 100, 200. Two undated notes compare as equal, so the stable sort leaves them in the
    // order received.
    const qint64 ta = a.createdAt ? a.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 tb = b.createdAt ? b.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    return ta < tb;
  });
  setNotes(std::move(notes));
}

// Takes the text by value because the coroutine outlives the call. False means blank text, no
// connection or a failed request, the last with a notice; true means the note was accepted, even
// if the reload after it fails.
QCoro::Task<bool> ChatDetails::addNote(QString text) {
  const QString body = text.trimmed();
  if (body.isEmpty() || !model_.inputs().connected())
    co_return false;
  // Keeps the model alive across both awaits, and this object with it; the code below goes through
  // self for that reason.
  std::shared_ptr<ChatModel> self = model_.shared_from_this();
  try {
    auto adding = self->inputs().api->addNote(self->id(), self->inputs().workspaceId.value_or(QString()), body);
    co_await std::move(adding);
  } catch (const std::exception& e) {
    self->failureNotice(e);
    co_return false;
  }
  auto reloading = self->details()->loadNotes();
  co_await std::move(reloading);
  co_return true;
}

void ChatDetails::deleteNote(const QString& noteId) {
  if (!model_.inputs().connected())
    return;
  // The deletion holds the model until it ends.
  detach(model_.shared_from_this(), QStringLiteral("delete note"), [noteId](std::weak_ptr<ChatModel> weak) {
    // The model and the note id are parameters rather than captures, so they live in the
    // coroutine's frame until the deletion and the reload are over.
    return [](std::shared_ptr<ChatModel> self, QString noteId) -> QCoro::Task<void> {
      try {
        auto request =
            self->inputs().api->deleteNote(self->id(), self->inputs().workspaceId.value_or(QString()), noteId);
        co_await std::move(request);
      } catch (const std::exception& e) {
        self->failureNotice(e);
        // The note was not removed from the list beforehand, so a failure has nothing to restore.
        co_return;
      }
      auto reloading = self->details()->loadNotes();
      co_await std::move(reloading);
    }(weak.lock(), noteId);
  });
}

void ChatDetails::setTags(const QStringList& tags) {
  if (!model_.conversation() || !model_.inputs().connected())
    return;
  // Taken before the record is changed; it is what saveTags() returns to on failure.
  const QStringList previous = model_.conversation()->tags.value_or(QStringList());
  Conversation c = *model_.conversation();
  c.tags = tags;
  model_.update(c);
  // Weak, so that saves waiting in the queue do not keep a conversation alive after it has been
  // left.
  std::weak_ptr<ChatModel> weak = model_.weak_from_this();
  // The ids are captured now, so a save whose turn comes later still targets the conversation and
  // workspace the tags were chosen in.
  const QString id = model_.id();
  const QString workspaceId = model_.inputs().workspaceId.value_or(QString());
  // Each save waits for the one before it, so the server ends with the last list chosen.
  tagsSaving_.enqueue(
      [weak, id, workspaceId, tags, previous] { return saveTags(weak, id, workspaceId, tags, previous); });
}

QCoro::Task<void> ChatDetails::saveTags(std::weak_ptr<ChatModel> weak, QString conversationId, QString workspaceId,
                                        QStringList tags, QStringList previous) {
  // Locked when the save's turn comes and held until it ends, so self is valid after the await.
  std::shared_ptr<ChatModel> self = weak.lock();
  if (!self)
    co_return; // the conversation went away before this save's turn
  try {
    auto saving = self->inputs().api->setTags(conversationId, workspaceId, tags);
    co_await std::move(saving);
  } catch (const std::exception& e) {
    // Back to the list before this save, unless a later change replaced it already.
    if (self->conversation() && self->conversation()->tags == tags) {
      // Starts from the current record, so just the tags go back. If [a] became [a, b] and then
      // [a, b, c], a failure of the first save finds [a, b, c], not its own [a, b], and leaves it
      // alone.
      Conversation c = *self->conversation();
      c.tags = previous;
      self->update(c);
    }
    // The user is told of the failure whether or not the tags were put back.
    self->failureNotice(e);
    co_return;
  }
  emit self->changed();
}

void ChatDetails::addTag(const QString& tag) {
  const QString trimmed = Text::trimBlanks(tag);
  if (trimmed.isEmpty())
    return;
  const std::optional<Conversation>& conversation = model_.conversation();
  QStringList current = conversation ? conversation->tags.value_or(QStringList()) : QStringList();
  // Case is ignored: adding "vip" where "VIP" exists keeps "VIP" and adds nothing. setTags() is
  // still called, with the list unchanged.
  const bool present = std::any_of(current.begin(), current.end(),
                                   [&](const QString& t) { return t.compare(trimmed, Qt::CaseInsensitive) == 0; });
  if (!present)
    current.append(trimmed);
  setTags(current);
}

QCoro::Task<QList<CannedResponse>> ChatDetails::cannedResponses(QString query) {
  const ChatInputs& inputs = model_.inputs();
  if (!inputs.connected())
    co_return QList<CannedResponse>();
  // The language comes from the model's current strings, so the replies are requested for the
  // language the interface is using.
  auto asking = inputs.api->cannedResponses(inputs.workspaceId.value_or(QString()),
                                            model_.strings().language().rawValue(), query);
  co_return co_await std::move(asking);
}

void ChatDetails::useCanned(const CannedResponse& reply) {
  // Comes before the connection check, so the reply fills the draft even when its use cannot be
  // counted.
  model_.composer()->setDraft(reply.body);
  const ChatInputs& inputs = model_.inputs();
  if (!inputs.connected())
    return;
  // The count is the server's business; the draft is already filled, so a failure is only logged.
  detach(model_.shared_from_this(), QStringLiteral("saved reply use"),
         [api = inputs.api, replyId = reply.id, workspaceId = inputs.workspaceId.value_or(QString())](
             std::weak_ptr<ChatModel>) { return api->trackCannedUse(replyId, workspaceId); });
}

void ChatDetails::useCannedReply(const QVariant& reply) {
  // The value from QML goes through JSON into the typed record, the reverse of how notesValue()
  // hands records out. A value that does not decode is ignored.
  const std::optional<CannedResponse> parsed =
      JSON::tryDecode<CannedResponse>(QJsonDocument::fromVariant(reply).toJson());
  if (parsed)
    useCanned(*parsed);
}

// Not a coroutine itself: it passes on the task from the inputs, or one that finishes with an
// empty list, so callers can await the result in both cases.
QCoro::Task<QList<WorkspaceMember>> ChatDetails::members() const {
  if (!model_.inputs().members)
    return []() -> QCoro::Task<QList<WorkspaceMember>> { co_return QList<WorkspaceMember>(); }();
  return model_.inputs().members();
}

// Converted anew on each read, so views see plain maps keyed by the records' JSON names; changing
// such a map does not touch notes_.
QVariantList ChatDetails::notesValue() const {
  QVariantList out;
  out.reserve(notes_.size());
  for (const ConversationNote& n : notes_)
    out.append(JSON::encode(n).toVariant());
  return out;
}

// Without a profile this is an invalid QVariant, which QML reads as undefined.
QVariant ChatDetails::profileValue() const { return profile_ ? JSON::encode(*profile_).toVariant() : QVariant(); }
