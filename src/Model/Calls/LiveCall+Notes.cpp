/*
 * Keeps two lists, notes_ from the server and outbox_ for notes written here, and shows them
 * joined. Changes go through setNotes() and setOutbox(), which refresh the model only when the
 * joined list differs. startNotes() repeats loadNotes(); addNote() and retryNote() start
 * deliver(), which sends one note, reloads and takes it out of the outbox.
 */
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/Calls/CallNotesModel.h"
#include "Model/Calls/LiveCall.h"
#include "Model/Common/Changed.h"

#include <QUuid>

#include <algorithm>

// The call's notes: the call-center call's notes for a desk call, the conversation's internal
// notes otherwise; polled every 5 s, and written through an outbox in which a note stays,
// going or failed, until the reloaded list holds it.

std::optional<QList<CallWindowNote>> LiveCall::shownNotes() const {
  // No value means nothing was loaded or written yet, unlike an empty list, which is a loaded call
  // without notes. Three loaded notes and one being sent give four rows.
  if (notes_)
    return *notes_ + outbox_;
  if (outbox_.isEmpty())
    return std::nullopt;
  return outbox_;
}

void LiveCall::shownNotesMayHaveChanged() {
  std::optional<QList<CallWindowNote>> shown = shownNotes();
  if (shown == lastShown_)
    return;
  // Stored before the signal, so a handler that leads back here compares with the new list.
  lastShown_ = shown;
  notesModel_->apply(shown.value_or(QList<CallWindowNote>()));
  emit shownNotesChanged();
}

void LiveCall::setNotes(std::optional<QList<CallWindowNote>> notes) {
  if (!assignChanged(notes_, std::move(notes)))
    return;
  emit notesChanged();
  shownNotesMayHaveChanged();
}

void LiveCall::setOutbox(QList<CallWindowNote> outbox) {
  if (!assignChanged(outbox_, std::move(outbox)))
    return;
  emit outboxChanged();
  shownNotesMayHaveChanged();
}

void LiveCall::setNoteDraft(const QString& text) {
  if (assignChanged(noteDraft_, text))
    emit noteDraftChanged();
}

void LiveCall::setNoteError(std::optional<QString> text) {
  if (assignChanged(noteError_, std::move(text)))
    emit noteErrorChanged();
}

void LiveCall::startNotes() {
  // A second start replaces the running poll instead of adding another.
  cancelTask(notesTask_);
  notesTask_ = CallTask::start([weak = weak_from_this()](StopToken stop) -> QCoro::Task<void> {
    for (;;) {
      if (stop.stopRequested())
        co_return;
      // Locked anew for each round and released before the sleep, so a waiting poll does not keep
      // the call alive.
      if (auto self = weak.lock()) {
        auto loading = self->loadNotes();
        co_await std::move(loading);
      }
      if (!co_await Clock::shared().sleep(kNotesPoll, stop))
        co_return;
    }
  });
}

QCoro::Task<void> LiveCall::loadNotes() {
  auto self = shared_from_this();
  QPointer<QObject> app = inputs_.owner;
  // The API may be used only while its owner lives; without it the notes stay as they are.
  if (!app)
    co_return;
  QList<CallWindowNote> loaded;
  std::exception_ptr failure;
  try {
    if (desk_) {
      auto asking = inputs_.api->callNotes(workspaceId_, desk_->callId);
      const QList<CallNote> notes = co_await std::move(asking);
      for (const CallNote& n : notes)
        loaded.append(CallWindowNote{n.id, n.note, n.authorName, n.createdAt, CallWindowNote::Sending::no});
    } else if (conversation_) {
      auto asking = inputs_.api->notes(conversation_->id, workspaceId_);
      const QList<ConversationNote> notes = co_await std::move(asking);
      for (const ConversationNote& n : notes) {
        // The first one present wins: full name, email, then the member name looked up by id. The
        // lookup belongs to the application, which may have gone during the await, so app is
        // tested again.
        std::optional<QString> author;
        if (n.author && n.author->fullName)
          author = n.author->fullName;
        else if (n.author && n.author->email)
          author = n.author->email;
        else if (n.authorId && app)
          author = inputs_.memberName(*n.authorId);
        loaded.append(CallWindowNote{n.id, n.body, author, n.createdAt, CallWindowNote::Sending::no});
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled&) {
      co_return;
    } catch (const std::exception& e) {
      log_.failure(QStringLiteral("call notes"), describe(e));
    }
    // A failed first load shows an empty list; a later failure keeps the notes already loaded.
    if (!notes_)
      setNotes(QList<CallWindowNote>());
    co_return;
  }
  // Stable: notes without a time first, equal times in the server's order.
  std::stable_sort(loaded.begin(), loaded.end(), [](const CallWindowNote& a, const CallWindowNote& b) {
    // Two notes without a time count as equal, which the sort needs for a consistent order. Times
    // 10:05, none, 10:01 come out as none, 10:01, 10:05.
    if (!a.at || !b.at)
      return !a.at && b.at;
    return *a.at < *b.at;
  });
  setNotes(loaded);
}

void LiveCall::addNote() {
  // Blanks and line breaks off both ends.
  const QString text = noteDraft_.trimmed();
  if (text.isEmpty())
    return;
  setNoteDraft(QString());
  QPointer<QObject> app = inputs_.owner;
  CallWindowNote note;
  // This id is how deliver(), retryNote() and discardNote() find the note in the outbox.
  note.id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  note.text = text;
  note.author = app ? inputs_.myName() : QString();
  note.at = Clock::shared().now();
  note.sending = CallWindowNote::Sending::going;
  QList<CallWindowNote> outbox = outbox_;
  outbox.append(note);
  setOutbox(outbox);
  // The task holds the call itself, not a weak pointer, so the call lives until the delivery ends.
  CallTask::start([self = shared_from_this(), note](StopToken) { return self->deliver(note); });
}

QCoro::Task<void> LiveCall::deliver(CallWindowNote note) {
  auto self = shared_from_this();
  setNoteError(std::nullopt);
  QPointer<QObject> app = inputs_.owner;
  std::exception_ptr failure;
  try {
    // Takes the quiet way out below: no log line and no error text.
    if (!app)
      throw Cancelled();
    if (desk_) {
      auto sending = inputs_.api->addCallNote(workspaceId_, desk_->callId, note.text);
      co_await std::move(sending);
    } else if (conversation_) {
      auto sending = inputs_.api->addNote(conversation_->id, workspaceId_, note.text);
      co_await std::move(sending);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // Reloaded before the note leaves the outbox, so its row does not vanish while the list is
    // being fetched.
    auto reloading = loadNotes();
    co_await std::move(reloading);
    // Read only after the awaits, since other notes may have been added or changed meanwhile.
    QList<CallWindowNote> outbox = outbox_;
    outbox.removeIf([&](const CallWindowNote& n) { return n.id == note.id; });
    setOutbox(outbox);
    co_return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    log_.failure(QStringLiteral("call note"), describe(e));
    QList<CallWindowNote> outbox = outbox_;
    auto it = std::find_if(outbox.begin(), outbox.end(), [&](const CallWindowNote& n) { return n.id == note.id; });
    if (it != outbox.end())
      it->sending = CallWindowNote::Sending::failed;
    setOutbox(outbox);
    if (app)
      setNoteError(ErrorText::of(e, inputs_.strings()));
  }
}

void LiveCall::retryNote(const QString& id) {
  QList<CallWindowNote> outbox = outbox_;
  auto it = std::find_if(outbox.begin(), outbox.end(), [&](const CallWindowNote& n) { return n.id == id; });
  // Only a failed note is sent again; a second tap finds it going and does nothing, so it is not
  // posted twice.
  if (it == outbox.end() || it->sending != CallWindowNote::Sending::failed)
    return;
  it->sending = CallWindowNote::Sending::going;
  const CallWindowNote note = *it;
  setOutbox(outbox);
  CallTask::start([self = shared_from_this(), note](StopToken) { return self->deliver(note); });
}

void LiveCall::discardNote(const QString& id) {
  QList<CallWindowNote> outbox = outbox_;
  // A note still going stays, because its request is already under way.
  outbox.removeIf([&](const CallWindowNote& n) { return n.id == id && n.sending == CallWindowNote::Sending::failed; });
  setOutbox(outbox);
  const bool anyFailed = std::any_of(outbox_.begin(), outbox_.end(), [](const CallWindowNote& n) {
    return n.sending == CallWindowNote::Sending::failed;
  });
  // The error text stays while another failed note remains: with two failed, discarding the first
  // keeps it and discarding the second clears it.
  if (!anyFailed)
    setNoteError(std::nullopt);
}
