/*
 * Turns a reply into a JSON row of the local store and back, and lets the user send or discard it
 * later. keepReply() and dropReply() stand on either side of a send; loadUnsent() fills unsent_,
 * the one field that the unsent properties, retryUnsent() and discardUnsent() work from. The store
 * comes from a callable in the inputs, and when either is missing the storage tasks simply end and
 * mail can still be sent. The JSON keys written in keepReply() must match those read in
 * loadUnsent().
 */
#include "Model/Email/EmailModel.h"

#include "Core/Api/LumoraAPI.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Detach.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Replies kept in the local store from the moment they are sent until the server has them,
// one per thread: a reply that failed, or that a quit or a crash cut off, comes back as not
// sent when its thread opens, and goes again only when the user asks.

namespace {

// Part of the key for writing, reading and dropping; with a different value, rows already stored
// would no longer be found.
const QString kKind = QStringLiteral("email");

QJsonArray strings(const QStringList& list) { return QJsonArray::fromStringList(list); }

// Tolerates damaged data: a value that is not an array gives an empty list, and an element that is
// not a string becomes an empty one.
QStringList strings(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& v : value.toArray())
    out.append(v.toString());
  return out;
}

} // namespace

QString EmailModel::unsentText() const { return unsent_ ? unsent_->text : QString(); }

QDateTime EmailModel::unsentAt() const { return unsent_ ? unsent_->at : QDateTime(); }

void EmailModel::setUnsent(const std::optional<KeptReply>& reply) {
  // Going from nothing to nothing is silent; setting a reply signals even if it equals the one
  // held.
  if (!reply && !unsent_)
    return;
  unsent_ = reply;
  emit unsentChanged();
}

// An error from the write passes to sendReplyTask() ahead of its request, so that mail is not
// sent. The local shared_ptr keeps the store alive during the await, and self is not used
// afterwards.
QCoro::Task<void> EmailModel::keepReply(QPointer<EmailModel> self, KeptReply reply) {
  std::shared_ptr<LocalStore> store = self && self->inputs_.store ? self->inputs_.store() : nullptr;
  if (!store)
    co_return;
  QJsonArray files;
  for (const StagedEmailAttachment& a : reply.attachments)
    files.append(QJsonObject{{QStringLiteral("storageKey"), a.storageKey},
                             {QStringLiteral("filename"), a.filename},
                             {QStringLiteral("contentType"), a.contentType},
                             {QStringLiteral("sizeBytes"), a.sizeBytes ? QJsonValue(*a.sizeBytes) : QJsonValue()}});
  // Both text and body are stored, so a forward can go again with its quoted part intact, without
  // loading the original thread first.
  const QJsonObject mail{{QStringLiteral("text"), reply.text},       {QStringLiteral("to"), strings(reply.to)},
                         {QStringLiteral("cc"), strings(reply.cc)},  {QStringLiteral("bcc"), strings(reply.bcc)},
                         {QStringLiteral("subject"), reply.subject}, {QStringLiteral("body"), reply.body},
                         {QStringLiteral("forward"), reply.forward}, {QStringLiteral("attachments"), files}};
  UnsentMessage m;
  m.kind = kKind;
  m.threadId = reply.threadId;
  m.clientId = reply.threadId; // one per thread: a new try replaces the last
  m.body = QString::fromUtf8(QJsonDocument(mail).toJson(QJsonDocument::Compact));
  m.createdAt = reply.at;
  auto write = store->keepUnsent(std::move(m));
  co_await std::move(write);
}

QCoro::Task<void> EmailModel::dropReply(QPointer<EmailModel> self, QString threadId) {
  std::shared_ptr<LocalStore> store = self && self->inputs_.store ? self->inputs_.store() : nullptr;
  if (!store)
    co_return;
  // The thread id is enough to find the row, because keepReply() uses it as both threadId and
  // clientId.
  auto drop = store->dropUnsent(kKind, threadId);
  co_await std::move(drop);
}

QCoro::Task<void> EmailModel::loadUnsent(QPointer<EmailModel> self, QString threadId) {
  std::shared_ptr<LocalStore> store = self && self->inputs_.store ? self->inputs_.store() : nullptr;
  if (!store)
    co_return;
  auto read = guarded(self, store->unsent(kKind, threadId));
  const QList<UnsentMessage> kept = co_await std::move(read);
  // The sending() check matters because a reply is stored before it goes: without it, a reply on
  // its way could be shown as not sent.
  if (self->closed() || self->reader_.selectedId() != threadId || kept.isEmpty() || self->reply_.sending())
    co_return;
  const UnsentMessage& m = kept.last();
  // Text that is not valid JSON yields an empty object, hence no recipients, and the check at the
  // end discards it.
  const QJsonObject mail = QJsonDocument::fromJson(m.body.toUtf8()).object();
  KeptReply reply;
  reply.threadId = threadId;
  reply.text = mail.value(QStringLiteral("text")).toString();
  reply.to = strings(mail.value(QStringLiteral("to")));
  reply.cc = strings(mail.value(QStringLiteral("cc")));
  reply.bcc = strings(mail.value(QStringLiteral("bcc")));
  reply.subject = mail.value(QStringLiteral("subject")).toString();
  reply.body = mail.value(QStringLiteral("body")).toString();
  reply.forward = mail.value(QStringLiteral("forward")).toBool();
  for (const QJsonValue& v : mail.value(QStringLiteral("attachments")).toArray()) {
    const QJsonObject a = v.toObject();
    StagedEmailAttachment staged;
    staged.storageKey = a.value(QStringLiteral("storageKey")).toString();
    staged.filename = a.value(QStringLiteral("filename")).toString();
    staged.contentType = a.value(QStringLiteral("contentType")).toString();
    // An unknown size was stored as null; it stays unset here instead of turning into 0.
    if (a.value(QStringLiteral("sizeBytes")).isDouble())
      staged.sizeBytes = a.value(QStringLiteral("sizeBytes")).toInteger();
    reply.attachments.append(staged);
  }
  reply.at = m.createdAt;
  // A row without a recipient or a body could not be sent, so it is not offered; it is left in the
  // store.
  if (reply.to.isEmpty() || reply.body.trimmed().isEmpty())
    co_return;
  self->setUnsent(reply);
}

void EmailModel::retryUnsent() {
  if (!unsent_ || reply_.sending() || !ready())
    return;
  // Set before detaching, so a second click finds sending() true and stops.
  reply_.setSending(true);
  // The task gets a copy because select() may clear unsent_ meanwhile. The field itself is kept
  // until the send succeeds, so a failure leaves the reply ready for another try.
  const KeptReply reply = *unsent_;
  detach(this, QStringLiteral("email reply"), [reply](QPointer<EmailModel> self) { return resend(self, reply); });
}

// Sends the stored fields as they are. It does not call keepReply(), since the row is already in
// the store and stays there unless the request succeeds.
QCoro::Task<void> EmailModel::resend(QPointer<EmailModel> self, KeptReply reply) {
  const std::optional<QString> thread = reply.forward ? std::nullopt : std::optional<QString>(reply.threadId);
  try {
    auto request =
        guarded(self, self->inputs_.api->sendEmail(*self->inputs_.workspaceId, thread, reply.to, reply.cc, reply.bcc,
                                                   reply.subject, reply.body, reply.attachments, self->lifeToken()));
    co_await std::move(request);
    auto drop = guarded(self, dropReply(self, reply.threadId));
    co_await std::move(drop);
    if (self->unsent_ && self->unsent_->threadId == reply.threadId)
      self->setUnsent(std::nullopt);
    self->setNotice(Notice::success(self->inputs_.strings.get(QStringLiteral("emailSent"))));
    // Released before the reload, unlike in sendReplyTask(), so the thread's loading does not hold
    // back the next reply.
    self->reply_.setSending(false);
    if (self->reader_.selectedId() == reply.threadId) {
      auto reload = guarded(self, openThread(self, reply.threadId, false));
      co_await std::move(reload);
    }
    self->kickPoller();
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    if (!self || self->closed())
      co_return;
    self->log(QStringLiteral("email reply"), e);
    self->setNotice(Notice::error(sendFailure(e, self->inputs_.strings)));
    self->reply_.setSending(false);
  }
}

void EmailModel::discardUnsent() {
  if (!unsent_)
    return;
  // The id is copied first because setUnsent() empties the field it lives in.
  const QString thread = unsent_->threadId;
  setUnsent(std::nullopt);
  detach(this, QStringLiteral("email reply"), [thread](QPointer<EmailModel> self) { return dropReply(self, thread); });
}
