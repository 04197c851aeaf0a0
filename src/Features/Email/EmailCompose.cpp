/*
 * Holds one mail draft and decides when it may go out. Changes to the fields, the files and the
 * sending flag all lead to canSendChanged, so a bound button reads canSend again. Files go through
 * the model, whose callback puts the outcome into files_. The send runs in a detached coroutine on
 * copies of the draft, with only a weak pointer back to this object.
 */
#include "EmailCompose.h"

#include "EmailLook.h"
#include "Model/Email/EmailModel.h"
#include "Services/Detach.h"
#include "Services/Text.h"

EmailCompose::EmailCompose(QObject* parent) : QObject(parent), files_(new OutgoingAttachmentList(this)) {
  connect(this, &EmailCompose::changed, this, &EmailCompose::canSendChanged);
  connect(this, &EmailCompose::sendingChanged, this, &EmailCompose::canSendChanged);
  // Rows count too: a file that finishes staging, or a failed one that is removed, can turn
  // canSend true without any field changing.
  connect(files_, &QAbstractItemModel::dataChanged, this, &EmailCompose::canSendChanged);
  connect(files_, &QAbstractItemModel::rowsInserted, this, &EmailCompose::canSendChanged);
  connect(files_, &QAbstractItemModel::rowsRemoved, this, &EmailCompose::canSendChanged);
}

void EmailCompose::setModel(EmailModel* model) {
  if (model == model_)
    return;
  model_ = model;
  emit modelChanged();
}

void EmailCompose::setError(const QString& text) {
  if (text == error_)
    return;
  error_ = text;
  emit errorChanged();
}

void EmailCompose::setSending(bool on) {
  if (on == sending_)
    return;
  sending_ = on;
  emit sendingChanged();
}

bool EmailCompose::canSend() const {
  // The subject and body are trimmed here just as send trims them, so a body of only blank lines
  // does not pass. The model is not part of the answer; send checks it separately.
  return !sending_ && EmailLook::addressesSendable(to_, cc_, bcc_) && !Text::trimSpacesAndTabs(subject_).isEmpty() &&
         !text_.trimmed().isEmpty() && EmailLook::allStaged(files_);
}

void EmailCompose::stage(const QString& path) {
  if (!model_)
    return;
  QPointer<EmailCompose> self(this);
  // An entry with `replacing` takes over the row of that id and keeps its position; one without is
  // added at the end.
  model_->stage(path, [self](std::optional<OutgoingAttachment> entry, std::optional<QUuid> replacing) {
    if (!self || !entry)
      return;
    QList<OutgoingAttachment> rows = self->files_->rows();
    if (replacing) {
      const auto it =
          std::find_if(rows.begin(), rows.end(), [&](const OutgoingAttachment& a) { return a.id == *replacing; });
      if (it == rows.end())
        return; // removed meanwhile
      *it = *entry;
    } else {
      rows.append(*entry);
    }
    self->files_->apply(rows);
  });
}

void EmailCompose::remove(const QString& id) {
  QList<OutgoingAttachment> rows = files_->rows();
  rows.removeIf([&](const OutgoingAttachment& a) { return a.id.toString(QUuid::WithoutBraces) == id; });
  files_->apply(rows);
}

void EmailCompose::send() {
  if (!canSend() || !model_)
    return;
  setSending(true);
  setError(QString());
  QList<StagedEmailAttachment> staged;
  // Dereferencing is sound because canSend has just required every row to be staged.
  for (const OutgoingAttachment& a : files_->rows())
    staged.append(*a.staged);
  // Not bound to the sheet: closing it does not stop the send.
  QPointer<EmailCompose> self(this);
  auto to = EmailAddress::parse(to_), cc = EmailAddress::parse(cc_), bcc = EmailAddress::parse(bcc_);
  const QString subject = Text::trimSpacesAndTabs(subject_), body = text_.trimmed();
  // The lambda takes copies, so typing after this point does not alter the mail under way.
  detach(model_.data(), QStringLiteral("email send"),
         [self, to, cc, bcc, subject, body, staged](QPointer<EmailModel> owner) -> QCoro::Task<void> {
           // The send goes on when the sheet closes; only its answer is the sheet's.
           auto task = guarded(self, owner->compose()->send(to, cc, bcc, subject, body, staged));
           const std::optional<QString> failure = co_await std::move(task);
           self->setSending(false);
           if (failure)
             self->setError(*failure);
           else
             emit self->sent();
         });
}
