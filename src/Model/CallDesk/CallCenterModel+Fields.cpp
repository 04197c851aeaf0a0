// The observed fields, each notifying only on a real change, and the failure notice.
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/Changed.h"
#include "Model/App/Navigation.h"
#include "Model/App/Seams.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "Services/Log.h"

// Stores the desk's observed state, with a setter for each field that passes the new value through
// assignChanged and goes on only if it differs from the old one. Repeated polls with equal answers
// therefore cause no signals and no list updates. Some setters do more than signal: they refill a
// list model or call updateDerived() for state computed from the field. Code that writes such a
// field directly has to do that follow-up work itself. Errors from the actions end here too, as a
// log line and a notice.
void CallCenterModel::setNow(const QDateTime& now) {
  if (assignChanged(now_, now))
    emit nowChanged();
}

void CallCenterModel::setOverview(std::optional<CallCenterOverview> overview) {
  if (assignChanged(overview_, std::move(overview)))
    emit overviewChanged();
}

void CallCenterModel::setAvailabilityValue(std::optional<QString> status) {
  if (assignChanged(availability_, std::move(status)))
    emit availabilityChanged();
}

// Has no signal of its own; updateDerived() carries the change onward.
void CallCenterModel::setRecent(QList<CallSession> calls) {
  if (assignChanged(recent_, std::move(calls)))
    updateDerived();
}

void CallCenterModel::setHistoryLoaded(bool on) {
  if (assignChanged(historyLoaded_, on))
    emit historyLoadedChanged();
}

void CallCenterModel::setHistoryLoading(bool on) {
  if (assignChanged(historyLoading_, on))
    emit historyLoadingChanged();
}

void CallCenterModel::setSelectedId(std::optional<QString> id) {
  if (assignChanged(selectedId_, std::move(id)))
    emit selectedIdChanged();
}

void CallCenterModel::setSelectedCall(std::optional<CallSession> call) {
  if (assignChanged(selectedCall_, std::move(call)))
    emit selectedCallChanged();
}

// No value and an empty list are different states: open() sets no value until details arrive,
// while loadDetail stores an empty list when the answer has no events. Both leave the list model
// empty, but moving between them still signals.
void CallCenterModel::setEvents(std::optional<QList<CallEvent>> events) {
  if (!assignChanged(events_, std::move(events)))
    return;
  // The list model is filled before the signal, so a handler already finds the new rows.
  eventList_.apply(events_.value_or(QList<CallEvent>()));
  emit eventsChanged();
}

void CallCenterModel::setNotes(std::optional<QList<CallNote>> notes) {
  if (!assignChanged(notes_, std::move(notes)))
    return;
  noteList_.apply(notes_.value_or(QList<CallNote>()));
  emit notesChanged();
}

void CallCenterModel::setPrevious(std::optional<QList<CallSession>> calls) {
  if (!assignChanged(previous_, std::move(calls)))
    return;
  previousList_.apply(previous_.value_or(QList<CallSession>()));
  emit previousChanged();
}

void CallCenterModel::setPreviousLoading(bool on) {
  if (assignChanged(previousLoading_, on))
    emit previousLoadingChanged();
}

void CallCenterModel::setOnCallId(std::optional<QString> id) {
  if (assignChanged(onCallId_, std::move(id))) {
    emit onCallIdChanged();
    // Derived state is recomputed after the signal, so a handler of onCallIdChanged runs before
    // that update.
    updateDerived();
  }
}

void CallCenterModel::setAccepting(bool on) {
  if (assignChanged(accepting_, on))
    emit acceptingChanged();
}

void CallCenterModel::setRejecting(bool on) {
  if (assignChanged(rejecting_, on))
    emit rejectingChanged();
}

void CallCenterModel::setEnding(bool on) {
  if (assignChanged(ending_, on))
    emit endingChanged();
}

void CallCenterModel::setMarkingSpam(bool on) {
  if (assignChanged(markingSpam_, on))
    emit markingSpamChanged();
}

void CallCenterModel::setAddingNote(bool on) {
  if (assignChanged(addingNote_, on))
    emit addingNoteChanged();
}

void CallCenterModel::setNotice(Notice notice) {
  if (assignChanged(notice_, std::move(notice)))
    emit noticeChanged();
}

void CallCenterModel::setScrollRequest(std::optional<QString> id) {
  if (assignChanged(scrollRequest_, std::move(id)))
    emit scrollRequestChanged();
}

// Logs the error's description and shows its localized text as the notice. With an actionKey, that
// key's text comes first: for ccAcceptFailed the notice is its text, a dash, then the error text.
// Without one, as for spam and notes, the error text stands alone.
void CallCenterModel::failed(const QString& area, const std::exception& error,
                             const std::optional<QString>& actionKey) {
  Log::failure(area, errorDescription(error));
  const Strings& strings = inputs_.strings;
  const QString text = ErrorText::of(error, strings);
  const QString message = actionKey ? strings.get(*actionKey) + QStringLiteral(" \u2014 ") + text : text;
  setNotice(Notice::error(message));
}
