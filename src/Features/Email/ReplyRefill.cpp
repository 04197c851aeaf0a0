#include "ReplyRefill.h"

void ReplyRefill::setModel(EmailModel* model) {
  if (model == model_)
    return;
  for (const QMetaObject::Connection& c : links_)
    disconnect(c);
  links_.clear();
  model_ = model;
  if (model_) {
    // The count the rows were filled for, read now: the box fills itself when it shows.
    count_ = model_->messageCount();
    links_.append(connect(model_, &EmailModel::replyModeChanged, this, &ReplyRefill::refill));
    links_.append(connect(model_, &EmailModel::selectedChanged, this, &ReplyRefill::recount));
  }
  emit modelChanged();
}

void ReplyRefill::recount() {
  const int count = model_ ? model_->messageCount() : 0;
  if (count == count_)
    return;
  count_ = count;
  emit refill();
}
