/*
 * Decides when the list scrolls to its newest row and tells the view through scrollToBottom.
 * Before start(), the setters only update stored state; afterwards a new thread, a send or a refit
 * can start a coroutine that repeats the scroll after short waits, while a new row at the bottom
 * asks for one scroll. landing_ stays true until a landing runs to its end, so an empty or
 * interrupted one is taken up again when a new lastId arrives and isEmpty is false.
 */
#include "PinnedListController.h"

#include "Services/Clock.h"
#include "Services/Detach.h"

PinnedListController::PinnedListController(QObject* parent) : QObject(parent) {}

PinnedListController::~PinnedListController() { leave(); }

void PinnedListController::start() {
  if (started_)
    return;
  started_ = true;
  setUnseen(0);
  setLanding(true);
  land();
}

void PinnedListController::leave() {
  if (landingTask_)
    landingTask_->requestStop();
  landingTask_.reset();
}

void PinnedListController::setThreadId(const QString& id) {
  if (id == threadId_)
    return;
  threadId_ = id;
  emit threadIdChanged();
  if (!started_)
    return;
  setUnseen(0);
  setLanding(true);
  land();
}

// Counts changes of the last id, not rows: three rows added under one model signal raise unseen by
// one. The first id after an empty list raises nothing. While landing, a new id starts the landing
// over from its first step.
void PinnedListController::setLastId(const QString& id) {
  if (id == lastId_)
    return;
  const QString old = lastId_;
  lastId_ = id;
  emit lastIdChanged();
  if (!started_ || id.isEmpty())
    return;
  if (landing_)
    land();
  else if (atBottom_)
    emit scrollToBottom(true);
  else if (!old.isEmpty())
    setUnseen(unseen_ + 1);
}

void PinnedListController::setSentCount(int count) {
  if (count == sentCount_)
    return;
  sentCount_ = count;
  emit sentCountChanged();
  if (started_)
    afterSend();
}

void PinnedListController::setIsEmpty(bool empty) {
  if (empty == isEmpty_)
    return;
  const bool before = jumpVisible();
  isEmpty_ = empty;
  emit isEmptyChanged();
  updateJump(before);
}

void PinnedListController::setRefit(bool refit) {
  if (refit == refit_)
    return;
  refit_ = refit;
  emit refitChanged();
  if (started_)
    keepAtBottom();
}

void PinnedListController::setSentinelVisible(bool visible) {
  if (visible) {
    setAtBottom(true);
    setUnseen(0);
  } else {
    // Only the change from visible to hidden stamps the time, so repeated hidden reports can't
    // stretch the grace period in keepAtBottom().
    if (atBottom_)
      leftBottomAt_ = Clock::shared().elapsed();
    setAtBottom(false);
  }
}

void PinnedListController::land() {
  if (isEmpty_)
    return; // still due: the first rows run it
  leave();
  landingTask_.emplace();
  detach(this, QStringLiteral("list landing"),
         [stop = landingTask_->token()](QPointer<PinnedListController> self) { return landingSteps(self, stop); });
}

// With waits of 0.06, 0.2 and 0.45 the scrolls come at 0, 0.06, 0.26 and 0.71. The fourth has no
// wait after it, so the loop leaves before reading past the array.
QCoro::Task<void> PinnedListController::landingSteps(QPointer<PinnedListController> self, StopToken stop) {
  for (int step = 0; step < 4; ++step) {
    if (stop.stopRequested())
      co_return;
    emit self->scrollToBottom(false);
    if (step == 3)
      break;
    auto wait = guarded(self, Clock::shared().sleep(kLandingWaits[step], stop));
    co_await std::move(wait);
  }
  // A handler of the last scroll may have called leave() or set a new thread inside the emit; a
  // stopped landing must not clear the flag its successor relies on.
  if (stop.stopRequested())
    co_return;
  self->setLanding(false);
  self->setAtBottom(true);
  self->setUnseen(0);
}

void PinnedListController::afterSend() {
  setUnseen(0);
  detach(this, QStringLiteral("list scroll"),
         [](QPointer<PinnedListController> self) { return scrolls(self, {kSendWait}, true); });
}

void PinnedListController::keepAtBottom() {
  if (landing_ || isEmpty_)
    return;
  // Growing content can push the sentinel out of view before the refit is reported, so a bottom
  // left less than 0.8 ago still counts: left at 10.0, a refit at 10.5 scrolls, one at 11.0 does
  // not.
  const bool leftRecently = leftBottomAt_ && Clock::shared().elapsed() - *leftBottomAt_ < kLeftRecently;
  if (!atBottom_ && !leftRecently)
    return;
  detach(this, QStringLiteral("list scroll"), [](QPointer<PinnedListController> self) {
    return scrolls(self, {kKeepWaits[0], kKeepWaits[1]}, false);
  });
}

QCoro::Task<void> PinnedListController::scrolls(QPointer<PinnedListController> self, QList<double> waits,
                                                bool animated) {
  for (qsizetype i = 0;; ++i) {
    emit self->scrollToBottom(animated);
    if (i == waits.size())
      co_return;
    auto wait = guarded(self, Clock::shared().sleep(waits[i]));
    co_await std::move(wait);
  }
}

// Callers read jumpVisible() ahead of their change and pass it here, so the signal fires only when
// the combined result flips.
void PinnedListController::updateJump(bool before) {
  if (jumpVisible() != before)
    emit jumpVisibleChanged();
}

void PinnedListController::setAtBottom(bool on) {
  if (on == atBottom_)
    return;
  const bool before = jumpVisible();
  atBottom_ = on;
  emit atBottomChanged();
  updateJump(before);
}

void PinnedListController::setUnseen(int n) {
  if (n == unseen_)
    return;
  unseen_ = n;
  emit unseenChanged();
}

void PinnedListController::setLanding(bool on) {
  if (on == landing_)
    return;
  const bool before = jumpVisible();
  landing_ = on;
  emit landingChanged();
  updateJump(before);
}

void PinnedListController::setRows(QAbstractItemModel* rows) {
  if (rows == rows_)
    return;
  for (const QMetaObject::Connection& c : rowWatch_)
    disconnect(c);
  rowWatch_.clear();
  rows_ = rows;
  if (rows_) {
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
      rowWatch_ << connect(rows_, signal, this, &PinnedListController::readRows);
    rowWatch_ << connect(rows_, &QAbstractItemModel::rowsMoved, this, &PinnedListController::readRows);
    rowWatch_ << connect(rows_, &QAbstractItemModel::modelReset, this, &PinnedListController::readRows);
    rowWatch_ << connect(rows_, &QAbstractItemModel::dataChanged, this, &PinnedListController::readRows);
  }
  emit rowsChanged();
  readRows();
}

void PinnedListController::setIdRole(const QString& role) {
  if (role == idRole_)
    return;
  idRole_ = role;
  emit rowsChanged();
  readRows();
}

// Without rows or a role name the stored values stay as they are. isEmpty has to be updated ahead
// of lastId, because setLastId may call land(), which gives up while isEmpty_ is true.
void PinnedListController::readRows() {
  if (!rows_ || idRole_.isEmpty())
    return;
  const int count = rows_->rowCount();
  const int role = rows_->roleNames().key(idRole_.toUtf8(), -1);
  // The newest row first, so a landing that the new rows start sees them.
  setIsEmpty(count == 0);
  setLastId(count == 0 || role < 0 ? QString() : rows_->index(count - 1, 0).data(role).toString());
}
