#include "Core/Localization/ErrorText.h"
#include "Model/App/AppModel.h"
#include "Model/App/CallOffers.h"
#include "Model/Common/Changed.h"
#include "Model/Watchers/CallNames.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QPointer>

void CallOffers::setHandedCall(std::optional<CallSession> call) {
  if (assignChanged(handedCall_, std::move(call)))
    emit handedCallChanged();
}

void CallOffers::setJoiningHandedCall(bool joining) {
  if (assignChanged(joiningHandedCall_, joining))
    emit joiningHandedCallChanged();
}

void CallOffers::setHandedCallError(std::optional<QString> error) {
  if (assignChanged(handedCallError_, std::move(error)))
    emit handedCallErrorChanged();
}

void CallOffers::clearHanded(bool seen) {
  setHandedCall(std::nullopt);
  setHandedCallError(std::nullopt);
  if (seen)
    handedSeen_.clear();
}

QString CallOffers::handedCaller() const {
  if (!handedCall_)
    return {};
  return CallNames::caller(handedCall_, handedCall_->id, app_.preferences()->strings());
}

QString CallOffers::handedFrom() const {
  if (!handedCall_ || !handedCall_->transferFromAgentId)
    return {};
  return app_.lookups()->memberName(*handedCall_->transferFromAgentId);
}

bool CallOffers::isHanded(const CallSession& call) const {
  const std::optional<User>& user = app_.session()->user();
  if (!user || !call.assignedAgentId || *call.assignedAgentId != user->id)
    return false;
  if (!call.transferFromAgentId || *call.transferFromAgentId == user->id)
    return false;
  // The call this client is on already is not handed to it.
  const CallControl* control = app_.callControl();
  const std::optional<QString> current = control ? control->currentSessionId() : std::nullopt;
  return !current || *current != call.id;
}

void CallOffers::noticeHandedCalls(const QList<CallSession>& calls) {
  if (!app_.session()->user())
    return;
  QList<CallSession> handed;
  for (const CallSession& c : calls)
    if (isHanded(c))
      handed.append(c);
  if (handedCall_) {
    const QString shown = handedCall_->id;
    const bool stillHanded =
        std::any_of(handed.begin(), handed.end(), [&](const CallSession& c) { return c.id == shown; });
    if (!stillHanded) {
      setHandedCall(std::nullopt);
      setHandedCallError(std::nullopt);
    }
  }
  if (handedCall_)
    return;
  const auto fresh =
      std::find_if(handed.begin(), handed.end(), [&](const CallSession& c) { return !handedSeen_.contains(c.id); });
  if (fresh == handed.end())
    return;
  const CallSession call = *fresh;
  handedSeen_.insert(call.id);
  Log::write(QStringLiteral("[calls] handed over ") + call.id);
  setHandedCall(call);
  setHandedCallError(std::nullopt);
  const AppSettings& settings = app_.preferences()->settings();
  if (settings.notificationSound)
    chime();
  if (!app_.platform()->config().system.notifications || !settings.notifications || app_.navigation()->isForeground())
    return;
  const Strings& strings = app_.preferences()->strings();
  QString body;
  if (call.transferFromAgentId) {
    const QString from = app_.lookups()->memberName(*call.transferFromAgentId);
    if (!from.isEmpty())
      body = strings.get(QStringLiteral("callHandedFrom"), {{QStringLiteral("name"), from}});
  }
  if (body.isEmpty())
    body = CallNames::caller(call, call.id, strings);
  // Silent: the chime above is the only sound. No "call" key, so a click opens the call
  // desk without picking a call.
  app_.notifier().show(
      strings.get(QStringLiteral("callHandedTitle")), std::nullopt, body, true,
      {{QStringLiteral("page"), QStringLiteral("calls")}, {QStringLiteral("workspace"), app_.workspace()->id()}});
}

QCoro::Task<void> CallOffers::joinHandedCall() {
  if (!handedCall_ || !app_.workspace()->isOpen() || joiningHandedCall_)
    co_return;
  const CallSession call = *handedCall_;
  const QString workspaceId = app_.workspace()->id();
  CallControl* control = app_.callControl();
  if (control && !control->beginAnswering()) {
    setHandedCallError(app_.preferences()->strings().get(QStringLiteral("ccOnCall")));
    co_return;
  }
  setJoiningHandedCall(true);
  setHandedCallError(std::nullopt);
  QPointer<CallOffers> self(this);
  const auto finish = [self] {
    if (!self)
      return;
    self->setJoiningHandedCall(false);
    if (CallControl* c = self->app_.callControl())
      c->setAnswering(false);
  };
  CallAccept accept;
  try {
    auto request = guarded(self, app_.api().acceptCall(workspaceId, call.id));
    accept = co_await std::move(request);
  } catch (const std::exception& e) {
    if (!self)
      co_return;
    Log::failure(QStringLiteral("join handed call"), errorDescription(e));
    setHandedCallError(ErrorText::of(e, app_.preferences()->strings()));
    finish();
    co_return;
  }
  if (!app_.isCurrent(workspaceId)) {
    app_.abandonAcceptedCall(workspaceId, call.id);
    finish();
    co_return;
  }
  if (accept.connect && accept.connect->supported == true) {
    setHandedCall(std::nullopt);
    if (CallControl* c = app_.callControl())
      c->joinAccepted(accept, call, call.id);
  } else {
    setHandedCallError(app_.preferences()->strings().get(QStringLiteral("ccAcceptedNoMediaHint")));
  }
  finish();
}

void CallOffers::joinHanded() {
  detach(this, QStringLiteral("join handed call"), [](QPointer<CallOffers> self) { return self->joinHandedCall(); });
}
