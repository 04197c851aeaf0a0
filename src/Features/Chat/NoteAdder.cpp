#include "NoteAdder.h"

#include "ChatModel.h"

NoteAdder::NoteAdder(QObject* parent) : QObject(parent) {}

void NoteAdder::add(const QString& text) {
  if (adding_ || !chat_)
    return;
  setAdding(true);
  run(QPointer<NoteAdder>(this), chat_, text);
}

QCoro::Task<void> NoteAdder::run(QPointer<NoteAdder> self, QPointer<ChatModel> chat, QString text) {
  bool added = false;
  if (chat) {
    try {
      auto adding = chat->details()->addNote(text);
      added = co_await std::move(adding);
    } catch (...) {
      added = false; // the conversation closed under the request
    }
  }
  if (!self)
    co_return;
  self->setAdding(false);
  emit self->finished(added);
}

void NoteAdder::setAdding(bool on) {
  if (on == adding_)
    return;
  adding_ = on;
  emit addingChanged();
}
