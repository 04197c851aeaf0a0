/*
 * Works out the status text, its tint and the failure notice, and signals each only when it has
 * changed. followStatus ties the call's signals to the methods here: phase and connection time
 * lead to restartClock, reconnecting to updateStatus, and the two error signals to failureChanged.
 * While a connected call counts, tickClock sets the timer anew for each next second. A language
 * change goes through retranslate, which rebuilds both texts.
 */
#include "Core/Inbox/Display.h"
#include "Model/Calls/LiveCall.h"
#include "Model/Common/Changed.h"
#include "Services/Clock.h"

#include <QMetaProperty>

// The status line (its text, the running clock and its tint) and the call's one failure
// notice.

QString LiveCall::statusKey(Phase phase, const QString& outcome, bool desk, bool hasConnectedAt, bool reconnecting) {
  // Reconnecting overrides only these two phases, so an ended call keeps its outcome text.
  if (reconnecting && (phase == Phase::Connecting || phase == Phase::Connected))
    return QStringLiteral("callReconnecting");
  switch (phase) {
  case Phase::Ended:
    if (outcome == QLatin1String("declined"))
      return QStringLiteral("callDeclined");
    if (outcome == QLatin1String("expired"))
      return QStringLiteral("callNoAnswer");
    if (outcome == QLatin1String("failed"))
      return QStringLiteral("callFailed");
    if (outcome == QLatin1String("transferred"))
      return QStringLiteral("callTransferredOut");
    return QStringLiteral("callEnded");
  case Phase::Waiting:
    return desk ? QStringLiteral("connectingCall") : QStringLiteral("callWaiting");
  case Phase::Connecting:
    return QStringLiteral("connectingCall");
  case Phase::Connected:
    // The empty key tells updateStatus to show the running clock. Before the visitor arrives the
    // call still reads as waiting.
    return hasConnectedAt ? QString() : QStringLiteral("callWaiting");
  }
  return QString();
}

QString LiveCall::statusKey() const {
  return statusKey(phaseForViews(), outcomeText(), isDesk(), connectedAt_.has_value(), reconnecting_);
}

// 2999 ms gives 2 and -500 ms gives 0.
qint64 LiveCall::elapsedAt(const QDateTime& start, const QDateTime& now) {
  // Integer division truncates toward zero, also for an entry before the start.
  return start.msecsTo(now) / 1000;
}

QString LiveCall::clockText(qint64 seconds, Language language) { return Display::duration(seconds, language); }

// Must run once per call, as the constructor does; a second run would connect each signal twice.
void LiveCall::followStatus() {
  clock_.setSingleShot(true);
  clock_.setTimerType(Qt::PreciseTimer);
  connect(&clock_, &QTimer::timeout, this, &LiveCall::tickClock);
  connect(this, &LiveCall::phaseChanged, this, &LiveCall::restartClock);
  connect(this, &LiveCall::connectedAtChanged, this, &LiveCall::restartClock);
  connect(this, &LiveCall::reconnectingChanged, this, &LiveCall::updateStatus);
  connect(this, &LiveCall::transferErrorChanged, this, [this] { failureChanged(true); });
  connect(this, &LiveCall::noteErrorChanged, this, [this] { failureChanged(false); });
  if (QObject* language = inputs_.language.data()) {
    // The language object is known here only as a QObject, so its change signal is looked up by
    // property name. If the property, its notify signal or the retranslate slot is not found, no
    // connection is made and nothing reports it.
    const QMetaObject* meta = language->metaObject();
    const int index = meta->indexOfProperty("language");
    const QMetaMethod changed = index < 0 ? QMetaMethod() : meta->property(index).notifySignal();
    const QMetaMethod update = metaObject()->method(metaObject()->indexOfMethod("retranslate()"));
    if (changed.isValid() && update.isValid())
      connect(language, changed, this, update);
  }
  updateStatus();
}

// The connected phase and the connection time arrive by separate signals; the clock starts with
// whichever comes second.
void LiveCall::restartClock() {
  const bool counts = phaseForViews() == Phase::Connected && connectedAt_;
  clockStart_ = counts ? *connectedAt_ : QDateTime();
  if (counts) {
    tickClock();
    return;
  }
  clock_.stop();
  elapsed_ = 0;
  updateStatus();
}

void LiveCall::tickClock() {
  if (!clockStart_.isValid())
    return;
  const qint64 ms = clockStart_.msecsTo(Clock::shared().now());
  elapsed_ = ms / 1000;
  // The next entry is the next whole second counted from the start.
  const qint64 next = ms < 0 ? -ms : 1000 - ms % 1000;
  // At 3250 ms the clock shows 3 and the timer is set for 750 ms; at exactly 4000 ms it is set for
  // 1000. Counting from the start each time keeps late timers from adding up.
  clock_.start(int(std::max<qint64>(next, 1)));
  updateStatus();
}

void LiveCall::updateStatus() {
  const QString key = statusKey();
  const Strings strings = inputs_.strings ? inputs_.strings() : Strings();
  const QString text = key.isEmpty() ? clockText(elapsed_, strings.language()) : strings.get(key);
  if (assignChanged(statusText_, text))
    emit statusTextChanged();
  // While reconnecting the tint is muted and the clock hidden, but the timer runs on, so the right
  // second shows afterwards.
  const bool live = phaseForViews() == Phase::Connected && connectedAt_ && !reconnecting_;
  if (assignChanged(statusColor_, live ? StatusColor::Live : StatusColor::Muted))
    emit statusColorChanged();
}

void LiveCall::retranslate() {
  updateStatus();
  updateNotice();
}

void LiveCall::failureChanged(bool transfer) {
  // Only a newly set error moves the mark. If a transfer error follows a note error, the transfer
  // is shown, and clearing it brings the note error back.
  if (transfer ? transferError_.has_value() : noteError_.has_value())
    transferFailedLast_ = transfer;
  updateNotice();
}

void LiveCall::updateNotice() {
  const bool transferShows = transferError_ && (transferFailedLast_ || !noteError_);
  Notice notice;
  if (transferShows) {
    const Strings strings = inputs_.strings ? inputs_.strings() : Strings();
    notice =
        Notice::error(strings.get(QStringLiteral("callTransferFailed")) + QStringLiteral(" \u2014 ") + *transferError_);
  } else if (noteError_) {
    notice = Notice::error(*noteError_);
  }
  if (assignChanged(notice_, notice))
    emit noticeChanged();
}
