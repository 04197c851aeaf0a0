/*
 * Turns the model's call state into one Texts snapshot that the card properties read. Signals from
 * the calls, the lookups and the preferences all lead to recompute, which builds a new snapshot
 * and emits changed only when it differs. The button methods check that snapshot before they go
 * through ShellActions, while closeHanded clears the model's own fields. busy_ lives outside the
 * snapshot, so a recompute during a decline cannot switch the buttons back on.
 */
#include "CallCards.h"

#include "Model/App/AppModel.h"
#include "Model/CallDesk/CallDeskVariant.h"
#include "Model/Watchers/CallNames.h"
#include "Services/Detach.h"
#include "ShellActions.h"

namespace {

const QString dot = QStringLiteral(" \u00b7 ");

// Blank text counts as missing throughout this class.
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

} // namespace

CallCards::CallCards(QObject* parent) : QObject(parent) {}

void CallCards::setApp(AppModel* app) {
  if (app == app_)
    return;
  // Each source connected below needs its disconnect here, or the previous model would go on
  // triggering recomputes.
  if (app_) {
    disconnect(app_->calls(), nullptr, this, nullptr);
    disconnect(app_->lookups(), nullptr, this, nullptr);
    disconnect(app_->preferences(), nullptr, this, nullptr);
  }
  app_ = app;
  if (app) {
    CallOffers* calls = app->calls();
    connect(calls, &CallOffers::ringingChanged, this, &CallCards::recompute);
    connect(calls, &CallOffers::handedCallChanged, this, &CallCards::recompute);
    connect(calls, &CallOffers::handedCallErrorChanged, this, &CallCards::recompute);
    connect(calls, &CallOffers::joiningHandedCallChanged, this, &CallCards::recompute);
    connect(app->lookups(), &Lookups::membersVersionChanged, this, &CallCards::recompute);
    connect(app->preferences(), &PreferencesState::stringsChanged, this, &CallCards::recompute);
  }
  emit appChanged();
  // Runs for a null app too: the snapshot falls back to its defaults and both cards empty.
  recompute();
}

QString CallCards::ringingDetail(const std::optional<CallSession>& session) {
  if (!session)
    return {};
  QStringList parts;
  // A part is dropped only when it equals an earlier one exactly: phone "555", no e-mail and page
  // title "555" give just "555".
  for (const std::optional<QString>* part : {&session->visitorPhone, &session->visitorEmail, &session->pageTitle})
    if (present(*part) && !parts.contains(**part))
      parts << **part;
  return parts.join(dot);
}

QString CallCards::handedDetail(const CallSession& call, const QString& fromName, const Strings& strings) {
  QStringList parts;
  if (!fromName.isEmpty())
    parts << strings.get(QStringLiteral("callHandedFrom"), {{QStringLiteral("name"), fromName}});
  if (present(call.transferReason))
    parts << *call.transferReason;
  return parts.join(dot);
}

// The id handed to CallNames::caller as the fallback: the contact, else the visitor's session,
// else the call itself. handedFallbackId keeps the same order.
QString CallCards::ringingFallbackId(const QueueEntry& entry) {
  if (present(entry.contactId))
    return *entry.contactId;
  if (present(entry.visitorSessionId))
    return *entry.visitorSessionId;
  return entry.callSessionId;
}

QString CallCards::handedFallbackId(const CallSession& call) {
  if (present(call.contactId))
    return *call.contactId;
  if (present(call.visitorSessionId))
    return *call.visitorSessionId;
  return call.id;
}

void CallCards::recompute() {
  // Starting from defaults means that a call which has ended leaves none of its texts behind.
  Texts t;
  if (AppModel* app = app_) {
    const Strings& strings = app->preferences()->strings();
    const CallOffers& calls = *app->calls();
    if (const std::optional<QueueEntry>& entry = calls.ringing()) {
      t.ringing = true;
      t.ringingVideo = entry->isVideo();
      t.ringingCallId = entry->callSessionId;
      t.ringingName = CallNames::caller(entry->callSession, ringingFallbackId(*entry), strings);
      t.ringingDetail = ringingDetail(entry->callSession);
      // An entry can ring without its call record; the card then shows with an empty e-mail and an
      // empty ringingCall.
      if (entry->callSession) {
        t.ringingEmail = entry->callSession->visitorEmail.value_or(QString());
        t.ringingCall = CallDeskVariant::of(*entry->callSession);
      }
      t.ringingSessionId = entry->visitorSessionId.value_or(QString());
    }
    if (const std::optional<CallSession>& call = calls.handedCall()) {
      t.handed = true;
      t.handedVideo = call->callType == QStringLiteral("video");
      t.handedName = CallNames::caller(call, handedFallbackId(*call), strings);
      // With no agent id the name stays empty, and handedDetail then leaves out the "handed from"
      // part. A name that the lookups learn later arrives through membersVersionChanged.
      const QString from =
          present(call->transferFromAgentId) ? app->lookups()->memberName(*call->transferFromAgentId) : QString();
      t.handedDetail = handedDetail(*call, from, strings);
      t.handedEmail = call->visitorEmail.value_or(QString());
    }
    // Read outside the branch above, so the error and the joining state do not depend on a handed
    // call being there.
    t.handedError = calls.handedCallErrorText();
    t.joining = calls.joiningHandedCall();
  }
  if (t == texts_)
    return;
  texts_ = std::move(t);
  emit changed();
}

void CallCards::setBusy(bool busy) {
  if (busy == busy_)
    return;
  busy_ = busy;
  emit busyChanged();
}

void CallCards::openDesk() {
  if (texts_.ringing && !busy_)
    ShellActions::instance()->openCall(texts_.ringingCallId, false);
}

void CallCards::answer() {
  if (texts_.ringing && !busy_)
    ShellActions::instance()->openCall(texts_.ringingCallId, true);
}

void CallCards::decline() {
  if (!texts_.ringing || busy_)
    return;
  // Set before the coroutine is started, so a second press stops at the check above.
  setBusy(true);
  detach(this, QStringLiteral("reject call"), [](QPointer<CallCards> self) -> QCoro::Task<> {
    // The buttons come back whatever the outcome; the frame logs a failure.
    try {
      if (const auto& reject = ShellActions::hooks().rejectRinging) {
        auto task = reject();
        co_await std::move(task);
      }
    } catch (...) {
    }
    // The card may have been destroyed during the wait, which leaves the pointer null.
    if (self)
      self->setBusy(false);
  });
}

void CallCards::join() {
  // The joining flag is not set here; it comes from the model through joiningHandedCallChanged and
  // recompute.
  if (!texts_.handed || texts_.joining)
    return;
  detach(this, QStringLiteral("join handed call"), [](QPointer<CallCards>) -> QCoro::Task<> {
    if (const auto& joinCall = ShellActions::hooks().joinHandedCall) {
      auto task = joinCall();
      co_await std::move(task);
    }
  });
}

void CallCards::closeHanded() {
  if (AppModel* app = app_) {
    // The call and its error are separate fields of the model; clearing only the call would leave
    // handedError filled.
    app->calls()->setHandedCall(std::nullopt);
    app->calls()->setHandedCallError(std::nullopt);
  }
}
