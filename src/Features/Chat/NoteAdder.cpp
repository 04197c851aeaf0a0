/*
 * Runs one add-note request from the button to the finished signal. run() lowers the adding flag
 * before it emits finished, so a handler of that signal can start the next note at once.
 */
#include "NoteAdder.h"

#include "ChatModel.h"
#include "Services/Detach.h"

NoteAdder::NoteAdder(QObject* parent) : QObject(parent) {}

void NoteAdder::add(const QString& text) {
  if (adding_ || !chat_)
    return;
  setAdding(true);
  // The chat is captured now, so the note goes there even if chat_ changes before the coroutine
  // ends.
  detach(this, QStringLiteral("add note"),
         [chat = chat_, text](QPointer<NoteAdder> self) { return run(self, chat, text); });
}

namespace {
QCoro::Task<bool> addedNote(QPointer<ChatModel> chat, QString text) {
  if (!chat)
    co_return false;
  try {
    auto adding = chat->details()->addNote(text);
    co_return co_await std::move(adding);
  } catch (...) {
    co_return false; // the conversation closed under the request
  }
}
} // namespace

QCoro::Task<void> NoteAdder::run(QPointer<NoteAdder> self, QPointer<ChatModel> chat, QString text) {
  auto adding = guarded(self, addedNote(chat, text));
  const bool added = co_await std::move(adding);
  self->setAdding(false);
  emit self->finished(added);
}

void NoteAdder::setAdding(bool on) {
  if (on == adding_)
    return;
  adding_ = on;
  emit addingChanged();
}
