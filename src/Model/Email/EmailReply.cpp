/*
 * Keeps the reply being written and decides whether it can go. Changes to text, addresses, files
 * or sending lead to updateCanSend(), whose cached result send() tests before it hands the parsed
 * addresses to the model. A new mode or message count leads to fill(), which replaces the typed
 * addresses. On a change of thread, leave() must store the old reply before enter() overwrites the
 * fields with the next one.
 */
#include "Model/Email/EmailReply.h"

#include "Model/Email/EmailModel.h"
#include "Model/Email/ReplyRules.h"

#include <QPointer>

namespace {

QString joined(const QList<EmailAddress>& addresses) {
  return EmailModel::emailsOf(addresses).join(QStringLiteral(", "));
}

// True for an empty list, so a reply without files can go.
bool allStaged(const QList<OutgoingAttachment>& files) {
  return std::all_of(files.begin(), files.end(), [](const OutgoingAttachment& a) { return a.staged && !a.failed; });
}

} // namespace

EmailReply::EmailReply(EmailModel& model) : model_(model), attachments_(this) {
  // Files have no signal in this list, because setAttachments() calls updateCanSend() itself.
  for (const auto changed : {&EmailReply::textChanged, &EmailReply::toChanged, &EmailReply::ccChanged,
                             &EmailReply::bccChanged, &EmailReply::sendingChanged})
    connect(this, changed, this, &EmailReply::updateCanSend);
  // What was typed gives way to the proposal when the mode changes or a message comes in.
  connect(this, &EmailReply::modeChanged, this, &EmailReply::fill);
  connect(model_.reader(), &EmailReader::changed, this, &EmailReply::recount);
}

// The reader's changed signal also comes for list updates and selections. Comparing the count
// keeps those from wiping typed addresses: going from 3 messages to 4 proposes again, while a new
// star does not.
void EmailReply::recount() {
  const int count = model_.reader()->messageCount();
  if (count == messageCount_)
    return;
  messageCount_ = count;
  fill();
}

void EmailReply::updateCanSend() {
  const bool can =
      !sending_ && ReplyRules::sendable(to_, cc_, bcc_) && !text_.trimmed().isEmpty() && allStaged(attachments());
  if (can == canSend_)
    return;
  canSend_ = can;
  emit canSendChanged();
}

QVariantMap EmailReply::proposed(const QString& mode) const {
  // An unknown mode falls back to the current one.
  const ReplyRules::Recipients r = model_.replyRecipients(replyModeFromRaw(mode).value_or(mode_));
  return {{QStringLiteral("to"), joined(r.to)}, {QStringLiteral("cc"), joined(r.cc)}};
}

// Clears the blind copies as well, since none are proposed. The setters stay silent for equal
// values, but filled() is emitted each time.
void EmailReply::fill() {
  const ReplyRules::Recipients r = model_.replyRecipients(mode_);
  setTo(joined(r.to));
  setCc(joined(r.cc));
  setBcc(QString());
  emit filled();
}

void EmailReply::send() {
  if (canSend_)
    model_.sendReply(EmailAddress::parse(to_), EmailAddress::parse(cc_), EmailAddress::parse(bcc_));
}

void EmailReply::stage(const QString& path) {
  QPointer<EmailReply> self(this);
  // The answer may come after this object is gone, hence the guarded pointer. An entry without an
  // id is a new row for the reply open at that moment; one with an id replaces the row that has
  // this id.
  model_.stage(path, [self](std::optional<OutgoingAttachment> entry, std::optional<QUuid> id) {
    if (!self || !entry)
      return;
    if (!id) {
      QList<OutgoingAttachment> list = self->attachments();
      list.append(*entry);
      self->setAttachments(list);
    } else {
      self->staged(*entry, *id);
    }
  });
}

void EmailReply::staged(const OutgoingAttachment& entry, const QUuid& id) {
  QList<OutgoingAttachment> list = attachments();
  for (OutgoingAttachment& a : list)
    if (a.id == id) {
      a = entry;
      setAttachments(list);
      return;
    }
  // The file may belong to the reply of a thread left meanwhile.
  for (Draft& draft : drafts_)
    for (OutgoingAttachment& a : draft.attachments)
      if (a.id == id) {
        // Written straight into the stored draft, with no signal: enter() puts the files back
        // through setAttachments(), which then updates canSend. An id found nowhere, as after a
        // removal, is dropped.
        a = entry;
        return;
      }
}

void EmailReply::removeAttachment(const QString& id) {
  const QUuid uuid(id);
  QList<OutgoingAttachment> list = attachments();
  list.removeIf([&uuid](const OutgoingAttachment& a) { return a.id == uuid; });
  setAttachments(list);
}

// Addresses are not kept in the draft. With neither text nor files an older draft is dropped, and
// the mode with it.
void EmailReply::leave(const QString& threadId) {
  if (!text_.isEmpty() || !attachments().isEmpty())
    drafts_.insert(threadId, Draft{text_, attachments(), mode_});
  else
    drafts_.remove(threadId);
}

void EmailReply::enter(const QString& threadId) {
  const Draft draft = drafts_.take(threadId);
  // A failed text wins over the draft's text, while files and mode still come from the draft. Both
  // are taken out of their stores; without a draft the reply starts empty in reply mode.
  setText(failedTexts_.contains(threadId) ? failedTexts_.take(threadId) : draft.text);
  setAttachments(draft.attachments);
  setMode(draft.mode);
}

void EmailReply::sentElsewhere(const QString& threadId, const QString& text) {
  // The draft is trimmed before comparing, so "Thanks " matches a sent "Thanks". A draft with
  // different text stays.
  if (drafts_.contains(threadId) && drafts_.value(threadId).text.trimmed() == text)
    drafts_.remove(threadId); // what was left behind has been sent
}

void EmailReply::failedElsewhere(const QString& threadId, const QString& text) { failedTexts_.insert(threadId, text); }

void EmailReply::setMode(ReplyMode mode) {
  if (mode == mode_)
    return;
  mode_ = mode;
  emit modeChanged();
}

void EmailReply::setModeText(const QString& raw) {
  if (const std::optional<ReplyMode> m = replyModeFromRaw(raw))
    setMode(*m);
}

void EmailReply::setText(const QString& text) {
  if (text == text_)
    return;
  text_ = text;
  emit textChanged();
}

void EmailReply::setTo(const QString& to) {
  if (to == to_)
    return;
  to_ = to;
  emit toChanged();
}

void EmailReply::setCc(const QString& cc) {
  if (cc == cc_)
    return;
  cc_ = cc;
  emit ccChanged();
}

void EmailReply::setBcc(const QString& bcc) {
  if (bcc == bcc_)
    return;
  bcc_ = bcc;
  emit bccChanged();
}

void EmailReply::setAttachments(const QList<OutgoingAttachment>& list) {
  // Read once the list is whole again: its own signals come while it changes.
  if (attachments_.apply(list))
    updateCanSend();
}

void EmailReply::setSending(bool on) {
  if (on == sending_)
    return;
  sending_ = on;
  emit sendingChanged();
}
