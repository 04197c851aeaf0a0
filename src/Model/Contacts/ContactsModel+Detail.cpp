// The selection half: one contact's record, conversations and calls, loaded together and
// applied in that order; opening its latest conversation in the inbox.
#include "ContactsModel.h"

#include "ContactActions.h"
#include "ContactShown.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace {

// Awaits a child request that is no longer wanted, so it ends before the load goes on.
template <class T> QCoro::Task<void> drain(QCoro::Task<T>& task) {
  // Whether the request ends with a value, a stop or an error, the outcome is dropped: the caller
  // has already settled how the load ends.
  try {
    auto waiting = std::move(task);
    co_await std::move(waiting);
  } catch (...) {
  }
}

// A contact's answer as read on a worker thread: the record with its QML form and whether it
// equals the record held when the load began, or the failure to throw where it is awaited.
struct ContactRead {
  std::optional<Contact> contact;
  // Left empty when `same` is set, since the form already held can stay.
  QVariantMap value;
  bool same = false;
  std::exception_ptr failure;
};

// Comparing a record of megabytes with the held one takes milliseconds: done here too.
ContactRead readContact(const ApiClient::Answer& answer, const QString& id, const std::optional<Contact>& held) {
  try {
    std::optional<Contact> contact = LumoraAPI::contactFrom(answer, id);
    // With no record held the comparison is false, so a first record counts as different.
    const bool same = contact && contact == held;
    QVariantMap value = contact && !same ? ContactsModel::contactValue(*contact) : QVariantMap();
    return {std::move(contact), std::move(value), same, {}};
  } catch (...) {
    return {std::nullopt, {}, false, std::current_exception()};
  }
}

// An absent date becomes an invalid QVariant, which QML sees as undefined.
QVariant dateValue(const std::optional<QDateTime>& d) { return d ? QVariant(*d) : QVariant(); }

// The encoded contact with its dates as dates, not texts.
QVariantMap withDates(QVariantMap encoded, const Contact& contact) {
  encoded.insert(QStringLiteral("createdAt"), dateValue(contact.createdAt));
  encoded.insert(QStringLiteral("updatedAt"), dateValue(contact.updatedAt));
  return encoded;
}

} // namespace

// Shows the list's own copy of the contact at once and loads the full record behind it. Picking
// the contact already selected, or an id the list does not hold, changes nothing. Passing none
// does not deselect; clearSelection() does that.
void ContactsModel::select(const std::optional<QString>& id) {
  if (!id || id == selectedId_)
    return;
  const auto it = std::find_if(all_.cbegin(), all_.cend(), [&](const ContactItem& i) { return i.contact.id == *id; });
  if (it == all_.cend())
    return;
  // A copy, because the load outlives this call and the list may change in the meantime.
  const ContactItem item = *it;
  if (detailTask_)
    detailTask_->requestStop();
  // A stop request alone cannot take back an answer that has already arrived. With the number
  // raised from 4 to 5, the load started as 4 finds itself outdated and leaves the model alone.
  ++detailGeneration_;
  setSelectedId(id);
  setRecord(item, item.contact);
  // None stands for "not loaded yet" and differs from an empty list, which means the contact has
  // no conversations.
  setChats(std::nullopt);
  setCalls(std::nullopt);
  setCallsError(std::nullopt);
  setDetailError(std::nullopt);
  setDetailLoading(true);
  detailTask_.emplace();
  detach(this, QStringLiteral("contact detail"),
         [item, generation = detailGeneration_, stop = detailTask_->token()](QPointer<ContactsModel> self) {
           return loadDetail(self, item, generation, stop);
         });
}

// Loads once more for the given item. Unlike select() it keeps the selection and the shown record,
// conversations and calls in place until the answers replace them.
void ContactsModel::startDetail(const ContactItem& item) {
  if (detailTask_)
    detailTask_->requestStop();
  ++detailGeneration_;
  setDetailLoading(true);
  detailTask_.emplace();
  detach(this, QStringLiteral("contact detail"),
         [item, generation = detailGeneration_, stop = detailTask_->token()](QPointer<ContactsModel> self) {
           return loadDetail(self, item, generation, stop);
         });
}

void ContactsModel::clearSelection() {
  if (detailTask_)
    detailTask_->requestStop();
  // A load still under way becomes outdated by this and cannot bring its contact back after the
  // fields are cleared.
  ++detailGeneration_;
  setSelectedId(std::nullopt);
  setRecord(std::nullopt, std::nullopt);
  setChats(std::nullopt);
  setCalls(std::nullopt);
  setCallsError(std::nullopt);
  setDetailError(std::nullopt);
  setDetailLoading(false);
}

// Applies the record, then the conversations, then the calls. A failure of the first two ends the
// load with an error; a failure of the calls is shown only with the calls. The model may be gone
// or on another contact after any co_await, so current() is asked again before results are written
// to it. At the start `self` must still be alive.
QCoro::Task<void> ContactsModel::loadDetail(QPointer<ContactsModel> self, ContactItem item, int generation,
                                            StopToken stop) {
  if (!self->inputs_.api || !self->inputs_.workspaceId)
    co_return;
  const QString ws = *self->inputs_.workspaceId;
  const QString id = item.contact.id;
  // Record and revision are noted together: the worker compares the answer with this copy, and the
  // revision tells afterwards whether the model still holds it.
  const std::optional<Contact> held = self->detail_;
  const quint64 heldRevision = self->detailRevision_;
  // The three requests run together; the ones not yet waited for stop when one fails.
  StopSource children;
  // An outside stop reaches the requests through `children`, which can also be stopped on its own
  // when one of them fails.
  const StopCallback link = stop.onStop([children]() mutable { children.requestStop(); });
  LumoraAPI& api = *self->inputs_.api;
  auto record = api.contactAnswer(id, children.token());
  auto chats = api.contactConversations(id, children.token());
  auto calls = api.contactCallHistory(ws, id, children.token());
  const auto current = [&] { return self && generation == self->detailGeneration_; };

  std::exception_ptr failure;
  // A task that has been moved into an await cannot be awaited again. This is set before the
  // await, so the cleanup below leaves the conversations alone even when they were what failed.
  bool chatsTaken = false;
  try {
    const ApiClient::Answer answer = co_await std::move(record);
    // A record of megabytes is decoded off the GUI thread.
    auto reading = guarded(self, QtConcurrent::run(readContact, answer, id, held));
    const ContactRead read = co_await std::move(reading);
    // Rethrowing here gives a decoding failure the same handling as a failed request.
    if (read.failure)
      std::rethrow_exception(read.failure);
    if (current()) {
      const bool unchanged = self->detailRevision_ == heldRevision;
      // An answer without a contact leaves the list's own version as the record.
      if (!read.contact)
        self->setDetail(item.contact);
      else if (!read.same || !unchanged)
        self->setDetail(*read.contact, read.same ? ContactsModel::contactValue(*read.contact) : read.value,
                        !read.same && unchanged);
    }
  } catch (...) {
    // The exception is only stored here, because co_await is not allowed inside a catch handler
    // and the other requests still have to be awaited.
    failure = std::current_exception();
  }
  if (!failure && current()) {
    chatsTaken = true;
    try {
      const QList<ContactConversation> list = co_await std::move(chats);
      if (current())
        self->setChats(list);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Also taken without a failure, when another contact was picked or the model is gone; the
  // requests are then ended and nothing is reported.
  if (failure || !current()) {
    children.requestStop();
    if (!chatsTaken) {
      auto ending = drain(chats);
      co_await std::move(ending);
    }
    auto endingCalls = drain(calls);
    co_await std::move(endingCalls);
    // A stopped request is no error to show, so Cancelled is swallowed.
    if (failure && current()) {
      try {
        std::rethrow_exception(failure);
      } catch (const Cancelled&) {
      } catch (const std::exception& e) {
        self->failDetail(e);
      }
    }
    co_return;
  }

  std::optional<QString> callsFailure;
  QList<ContactCall> history;
  // The record and the conversations are on screen by now. A failure here leaves them there, and
  // the calls become an empty list with an error text beside it.
  try {
    history = co_await std::move(calls);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (!current())
      co_return;
    // Told apart from a contact without calls: logged, and the calls panel says so.
    Log::failure(QStringLiteral("contact calls"), errorDescription(e));
    callsFailure = self->strings().get(QStringLiteral("contactCallsFailed")) + QStringLiteral(" \u2014 ") +
                   ErrorText::of(e, self->strings());
  }
  if (!current())
    co_return;
  // The error is set before the calls, so a view told of an empty list can already tell a failure
  // from a contact without calls.
  self->setCallsError(callsFailure);
  self->setCalls(history);
  self->setDetailLoading(false);
}

// Leaves in place whatever parts of the contact are already shown; only the error and the loading
// flag change.
void ContactsModel::failDetail(const std::exception& e) {
  Log::failure(QStringLiteral("contact detail"), errorDescription(e));
  setDetailError(strings().get(QStringLiteral("contactLoadFailed")) + QStringLiteral(" \u2014 ") +
                 ErrorText::of(e, strings()));
  setDetailLoading(false);
}

// Takes the first entry as the latest, so it relies on the list coming newest first. Before the
// conversations are loaded, or when there are none, it does nothing.
void ContactsModel::openLatest() {
  if (!inputs_.openConversation || !chats_ || chats_->isEmpty())
    return;
  inputs_.openConversation(chats_->first().id);
}

void ContactsModel::openConversation(const QString& conversationId) {
  if (inputs_.openConversation && !conversationId.isEmpty())
    inputs_.openConversation(conversationId);
}

void ContactsModel::copy(const QString& text) {
  if (inputs_.clipboard)
    inputs_.clipboard(text);
}

// Reads the whole record instead of its QML form, whose texts are cut. An unknown fact or an
// absent value leaves the clipboard as it was.
void ContactsModel::copyFact(const QString& factId) {
  if (!detail_)
    return;
  std::optional<QString> value;
  if (factId == QLatin1String("email"))
    value = detail_->email;
  else if (factId == QLatin1String("phone"))
    value = detail_->phone;
  else if (factId == QLatin1String("code"))
    value = detail_->visitorCode ? detail_->visitorCode : detail_->metaString(u"anon_code");
  if (value)
    copy(*value);
}

// Searches the full list, so it also serves a row that is not selected. An unknown id gives an
// empty map; a known contact has both keys, with an invalid value for what is missing.
QVariantMap ContactsModel::reachOf(const QString& contactId) const {
  const auto it =
      std::find_if(all_.cbegin(), all_.cend(), [&](const ContactItem& i) { return i.contact.id == contactId; });
  if (it == all_.cend())
    return {};
  const auto value = [](const std::optional<QString>& s) { return s ? QVariant(*s) : QVariant(); };
  return {{QStringLiteral("email"), value(it->contact.email)}, {QStringLiteral("phone"), value(it->contact.phone)}};
}

bool ContactsModel::writeEmail() const {
  return detail_ && detail_->email && ContactActions::openMail(*detail_->email);
}

// --- Observable fields ---

void ContactsModel::setSelectedId(std::optional<QString> id) {
  if (id == selectedId_)
    return;
  selectedId_ = std::move(id);
  emit selectedIdChanged();
}

// The record is passed back as it is and compares equal, so only the item side can change.
void ContactsModel::setShown(std::optional<ContactItem> item) { setRecord(std::move(item), detail_); }

void ContactsModel::setDetail(std::optional<Contact> contact, std::optional<QVariantMap> contactMap, bool differs) {
  setRecord(shown_, std::move(contact), std::move(contactMap), differs);
}

// Changes item and record together with their QML forms and signals only after all of them are in
// place, so a listener does not meet a new item beside the old record. `contactMap` is a ready
// form of the record. `contactDiffers` says that the caller has already found a difference, which
// spares comparing two large records here.
void ContactsModel::setRecord(std::optional<ContactItem> item, std::optional<Contact> contact,
                              std::optional<QVariantMap> contactMap, bool contactDiffers) {
  const bool itemChanged = item != shown_;
  const bool contactChanged = contactDiffers || contact != detail_;
  if (!itemChanged && !contactChanged)
    return;
  const bool had = hasProfile();
  if (itemChanged)
    shown_ = std::move(item);
  if (contactChanged) {
    detail_ = std::move(contact);
    // Lets loadDetail() see whether the record it was compared with is still the one held.
    ++detailRevision_;
  }
  // A pick shows the list item's own contact: it is encoded once for both forms.
  std::optional<QVariantMap> encoded;
  if (itemChanged && contactChanged && shown_ && detail_ && !contactMap && shown_->contact == *detail_)
    encoded = JSON::encode(ContactShown::contact(*detail_)).toVariant().toMap();
  // The shared encoding is copied here and moved away in the next step, so this has to come first.
  if (itemChanged)
    shownMap_ = !shown_ ? QVariantMap() : encoded ? shown_->toVariant(*encoded) : shown_->toVariant();
  if (contactChanged)
    detailMap_ = !detail_     ? QVariantMap()
                 : contactMap ? std::move(*contactMap)
                 : encoded    ? withDates(std::move(*encoded), *detail_)
                              : contactValue(*detail_);
  if (itemChanged)
    emit shownChanged();
  if (contactChanged)
    emit detailChanged();
  emit recordChanged();
  if (had != hasProfile())
    emit profileChanged();
}

void ContactsModel::setChats(std::optional<QList<ContactConversation>> chats) {
  // None and an empty list compare as different, so the step from "not loaded" to "no
  // conversations" is signalled although both give no rows.
  if (chats == chats_)
    return;
  chats_ = std::move(chats);
  QList<QVariantMap> rows;
  for (const ContactConversation& c : chats_.value_or(QList<ContactConversation>()))
    rows.append(chatValue(c));
  chatList_.apply(rows);
  emit chatsChanged();
}

void ContactsModel::setCalls(std::optional<QList<ContactCall>> calls) {
  if (calls == calls_)
    return;
  calls_ = std::move(calls);
  QList<QVariantMap> rows;
  for (const ContactCall& c : calls_.value_or(QList<ContactCall>()))
    rows.append(callValue(c));
  callList_.apply(rows);
  emit callsChanged();
}

void ContactsModel::setCallsError(std::optional<QString> error) {
  if (error == callsError_)
    return;
  callsError_ = std::move(error);
  emit callsErrorChanged();
}

void ContactsModel::setDetailLoading(bool on) {
  if (on == detailLoading_)
    return;
  detailLoading_ = on;
  emit detailLoadingChanged();
}

void ContactsModel::setDetailError(std::optional<QString> error) {
  if (error == detailError_)
    return;
  detailError_ = std::move(error);
  emit detailErrorChanged();
}

void ContactsModel::setTab(ContactTab tab) {
  if (tab == tab_)
    return;
  tab_ = tab;
  emit tabChanged();
}

// An unknown text leaves the current tab as it is.
void ContactsModel::setTabRaw(const QString& raw) {
  if (const std::optional<ContactTab> tab = contactTabFromRaw(raw))
    setTab(*tab);
}

// --- QML forms ---

QVariantMap ContactsModel::recordValue() const {
  // Hands out both forms in one value, so a reader gets the item and the contact from the same
  // change.
  return {{QStringLiteral("item"), shownMap_}, {QStringLiteral("contact"), detailMap_}};
}

// Also called by readContact() on a worker thread, so it has to work from its argument alone and
// touch no model state.
QVariantMap ContactsModel::contactValue(const Contact& contact) {
  return withDates(JSON::encode(ContactShown::contact(contact)).toVariant().toMap(), contact);
}

// Unlike the contact's form, the texts here are encoded at full length; only the dates are
// replaced.
QVariantMap ContactsModel::chatValue(const ContactConversation& chat) {
  QVariantMap m = JSON::encode(chat).toVariant().toMap();
  m.insert(QStringLiteral("createdAt"), dateValue(chat.createdAt));
  m.insert(QStringLiteral("updatedAt"), dateValue(chat.updatedAt));
  return m;
}

QVariantMap ContactsModel::callValue(const ContactCall& call) {
  QVariantMap m = JSON::encode(call).toVariant().toMap();
  m.insert(QStringLiteral("createdAt"), dateValue(call.createdAt));
  return m;
}
