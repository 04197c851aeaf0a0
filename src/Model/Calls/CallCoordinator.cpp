/*
 * Holds at most one call in call_, together with where it shows and whether an answer is in
 * flight. start() and joinAccepted() admit a call by way of showRunningCall() and begin();
 * finished() takes it down, on the call's released signal or when showRunningCall() finds it
 * ended. The setters signal real changes and refresh the values derived from them, so state that
 * has a setter should be changed through it. Answering a desk call takes two steps:
 * beginAnswering() sets the flag, and joinAccepted() or setAnswering(false) clears it.
 */
#include "Model/Calls/CallCoordinator.h"

#include "Core/Inbox/Display.h"
#include "Model/App/Navigation.h"
#include "Model/Common/Changed.h"
#include "Model/Watchers/CallNames.h"

#include <QQmlEngine>

// Admitting calls, building them, where they show, and the hang-ups of the application's
// lifecycle. The window side is in CallCoordinator+Placement.cpp.

CallCoordinator& CallCoordinator::shared() {
  static CallCoordinator* instance = [] {
    auto* c = new CallCoordinator(nullptr);
    // create() hands this same object to the QML engine, which without this mark could take
    // ownership and delete it.
    QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
    return c;
  }();
  return *instance;
}

CallCoordinator* CallCoordinator::create(QQmlEngine*, QJSEngine*) { return &shared(); }

CallCoordinator::CallCoordinator(QObject* parent) : QObject(parent) {}

CallCoordinator::~CallCoordinator() = default;

void CallCoordinator::setCall(std::shared_ptr<LiveCall> call) {
  if (call == call_)
    return;
  // The member is replaced before the signal, so handlers already see the new call; the derived
  // values follow after it.
  call_ = std::move(call);
  emit callChanged();
  updateCallBar();
  updateDocked();
}

void CallCoordinator::setPresentation(Presentation presentation) {
  if (assignChanged(presentation_, presentation)) {
    emit presentationChanged();
    updateCallBar();
    updateDocked();
  }
}

void CallCoordinator::setFullScreen(bool on) {
  if (assignChanged(isFullScreen_, on))
    emit isFullScreenChanged();
}

void CallCoordinator::setDockedPanels(int count) {
  if (assignChanged(dockedPanels_, count)) {
    emit dockedPanelsChanged();
    updateCallBar();
  }
}

void CallCoordinator::setAnswering(bool answering) {
  if (assignChanged(answering_, answering))
    emit answeringChanged();
}

void CallCoordinator::updateCallBar() {
  if (assignChanged(showsCallBar_, showsCallBar()))
    emit showsCallBarChanged();
}

void CallCoordinator::updateDocked() {
  // A call in a window counts as docked nowhere, so both ids become empty until it is docked
  // again.
  const LiveCall* docked = presentation_ == Presentation::window ? nullptr : call_.get();
  if (assignChanged(dockedConversationId_, docked ? docked->conversationId() : QString()))
    emit dockedConversationIdChanged();
  if (assignChanged(dockedDeskCallId_, docked ? docked->deskCallId() : QString()))
    emit dockedDeskCallIdChanged();
}

bool CallCoordinator::showsCallBar() const {
  // The bar stands in for a docked call that no panel is showing at the moment.
  return call_ && presentation_ == Presentation::docked && dockedPanels_ == 0;
}

// True means a call is on and has been brought into view, so the caller must not build another. An
// ended call still held is taken down on the spot and gives false, which lets a new one begin
// without waiting for its release.
bool CallCoordinator::showRunningCall() {
  if (!call_)
    return false;
  if (call_->ended()) {
    finished();
    return false;
  }
  if (presentation_ == Presentation::window && window_) {
    window_->bringToFront();
    return true;
  }
  showCallPage();
  return true;
}

void CallCoordinator::start(const Conversation& conversation, const QString& channel) {
  // The order matters: a running call is brought forward even while an answer is in flight, and
  // the flag then only stops a second call from being built.
  if (!inputs_.api || showRunningCall() || answering_)
    return;
  const bool video = channel == QLatin1String("video");
  if (!inputs_.callAllowed(video ? u"video" : u"voice"))
    return;
  LiveCall::Setup setup;
  setup.inputs = inputs_;
  setup.media = media_;
  setup.conversation = conversation;
  // The open workspace wins; the conversation's own is used when none is open.
  setup.workspaceId = inputs_.workspaceId().value_or(conversation.workspaceId);
  setup.channel = channel;
  setup.name = Display::conversationName(conversation, inputs_.strings());
  begin(LiveCall::make(std::move(setup)));
}

bool CallCoordinator::beginAnswering() {
  // This tests call_ rather than running(), so an ended call that has not been taken down yet also
  // refuses the claim.
  if (call_ || answering_)
    return false;
  setAnswering(true);
  return true;
}

void CallCoordinator::joinAccepted(const CallAccept& accept, const std::optional<CallSession>& session,
                                   const QString& callId) {
  // Cleared before any early return, so that no path leaves later answers and calls blocked.
  setAnswering(false);
  if (!inputs_.api || showRunningCall())
    return;
  LiveCall::Setup setup;
  setup.inputs = inputs_;
  setup.media = media_;
  setup.desk = LiveCallDesk{callId, accept, session};
  if (const std::optional<QString> open = inputs_.workspaceId())
    setup.workspaceId = *open;
  else
    setup.workspaceId = session && session->workspaceId ? *session->workspaceId : QString();
  // Video needs both a record that says so and permission for it; otherwise the call is joined as
  // audio.
  const bool video = session && session->callType == QStringLiteral("video") && inputs_.callAllowed(u"video");
  setup.channel = video ? QStringLiteral("video") : QStringLiteral("audio");
  // The most telling id wins: the contact, then the visitor session, then the desk call. A record
  // with no contact but visitor session "v7" gives "v7"; no record at all gives callId.
  std::optional<QString> fallback = session && session->contactId          ? session->contactId
                                    : session && session->visitorSessionId ? session->visitorSessionId
                                                                           : std::optional<QString>(callId);
  setup.name = CallNames::caller(session, fallback, inputs_.strings());
  begin(LiveCall::make(std::move(setup)));
}

std::optional<CallControl::DeskCall> CallCoordinator::runningDeskCall() const {
  if (!running() || !call_->desk())
    return std::nullopt;
  return DeskCall{call_->desk()->callId, call_->desk()->session};
}

void CallCoordinator::hangUpEnded(const QString& callId) {
  if (running() && call_->deskCallId() == callId)
    call_->hangUp();
}

void CallCoordinator::begin(std::shared_ptr<LiveCall> call) {
  setPresentation(Presentation::docked);
  // Connected before start(), so a release during the start is not missed. The weak pointer keeps
  // the connection from holding the call alive, and the comparison ignores a signal from a call
  // that is no longer current. While finished() runs, held keeps the call alive even though call_
  // lets go of it.
  connect(call.get(), &LiveCall::released, this, [this, weak = std::weak_ptr<LiveCall>(call)] {
    auto held = weak.lock();
    if (held && call_ == held)
      finished();
  });
  setCall(call);
  call->start();
}

std::optional<QString> CallCoordinator::deskFailure(const QString& callId) const {
  // A desk call still held answers alone: for another id the result is none, even if a remembered
  // failure would match. The remembered one counts once that call is gone or when the held call is
  // not a desk call.
  if (call_ && call_->isDesk())
    return call_->ended() && call_->deskCallId() == callId && !call_->failureKey().isEmpty()
               ? std::optional<QString>(call_->failureKey())
               : std::nullopt;
  if (lastDeskFailure_ && lastDeskFailure_->first == callId)
    return lastDeskFailure_->second;
  return std::nullopt;
}

void CallCoordinator::finished() {
  if (!call_)
    return;
  disconnect(call_.get(), &LiveCall::released, this, nullptr);
  // Only the latest finished call is remembered, so one that ends without a failure wipes the
  // earlier entry. This must happen before setCall(nullptr), as it reads the call.
  lastDeskFailure_.reset();
  if (call_->isDesk() && !call_->failureKey().isEmpty())
    lastDeskFailure_.emplace(call_->deskCallId(), call_->failureKey());
  setFullScreen(false);
  // The call is cleared before the presentation returns to docked. In the other order a call that
  // ends in its window would briefly count as docked and could bring up the call bar.
  setCall(nullptr);
  setPresentation(Presentation::docked);
  narrowWidth_.reset();
  std::shared_ptr<CallWindow> old = std::exchange(window_, nullptr);
  windowDelegate_.reset();
  if (old) {
    // Detached first, as in dockBack(), so the closing window no longer reports here.
    old->setDelegate({});
    close(old);
  }
}

void CallCoordinator::showCallPage() {
  if (!call_ || !inputs_.navigation)
    return;
  if (windows_)
    windows_->showMainWindow();
  Navigation* nav = inputs_.navigation;
  if (call_->conversation()) {
    // Set before the route changes, so it is in place when the inbox opens. An inbox or channel
    // route already on screen is kept.
    nav->setPendingConversation(call_->conversation()->id);
    if (!nav->route().isInboxOrChannel())
      nav->setRoute(Route::inbox(InboxFilter::open));
  } else if (call_->desk()) {
    nav->openCall(call_->desk()->callId, false);
  }
}

// Gives the call to the view of its own conversation, and null to other views or while it is in a
// window. The pointer is borrowed from call_, so it must not be kept past callChanged.
LiveCall* CallCoordinator::docksHere(const std::optional<QString>& conversationId) const {
  if (presentation_ == Presentation::window || !call_ || !conversationId)
    return nullptr;
  return call_->conversation() && call_->conversation()->id == *conversationId ? call_.get() : nullptr;
}

LiveCall* CallCoordinator::docksHereDesk(const std::optional<QString>& deskCallId) const {
  if (presentation_ == Presentation::window || !call_ || !deskCallId)
    return nullptr;
  return call_->desk() && call_->desk()->callId == *deskCallId ? call_.get() : nullptr;
}

// An empty string stands for no conversation here, so it matches no call.
LiveCall* CallCoordinator::docksInConversation(const QString& conversationId) const {
  return docksHere(conversationId.isEmpty() ? std::nullopt : std::optional<QString>(conversationId));
}

LiveCall* CallCoordinator::docksInDesk(const QString& deskCallId) const {
  return docksHereDesk(deskCallId.isEmpty() ? std::nullopt : std::optional<QString>(deskCallId));
}

// Panels are counted rather than flagged, because a new one may appear before the old one goes: 1,
// 2, 1 keeps the call bar hidden throughout.
void CallCoordinator::panelAppeared() { setDockedPanels(dockedPanels_ + 1); }

// Held at zero, so an unmatched disappearance cannot make the next panel count as none.
void CallCoordinator::panelDisappeared() { setDockedPanels(std::max(0, dockedPanels_ - 1)); }

std::optional<QString> CallCoordinator::currentSessionId() const {
  return running() ? call_->sessionId() : std::nullopt;
}

void CallCoordinator::hangUpForQuit() {
  if (!running())
    return;
  // A call that was handed over is recorded as transferred, not as hung up.
  call_->finish(call_->transferredTo() ? CallOutcome::transferred : CallOutcome::hungUp);
}

QCoro::Task<void> CallCoordinator::hangUpBeforeSignOut() {
  if (!running())
    co_return;
  // This reference keeps the call alive across the wait, since finished() may clear call_ in the
  // meantime.
  std::shared_ptr<LiveCall> call = call_;
  hangUpForQuit();
  auto waiting = call->waitUntilServerTold(3);
  co_await std::move(waiting);
}
