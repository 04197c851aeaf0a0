#include "Model/CallDesk/CallCenterActions.h"

#include "Model/CallDesk/CallCenterModel.h"

CallCenterActions::CallCenterActions(CallCenterModel& desk) : QObject(&desk), desk_(desk) {
  connect(&desk, &CallCenterModel::availabilityChanged, this, &CallCenterActions::availabilityChanged);
  connect(&desk, &CallCenterModel::onCallIdChanged, this, &CallCenterActions::onCallIdChanged);
  connect(&desk, &CallCenterModel::acceptingChanged, this, &CallCenterActions::acceptingChanged);
  connect(&desk, &CallCenterModel::rejectingChanged, this, &CallCenterActions::rejectingChanged);
  connect(&desk, &CallCenterModel::endingChanged, this, &CallCenterActions::endingChanged);
  connect(&desk, &CallCenterModel::markingSpamChanged, this, &CallCenterActions::markingSpamChanged);
  connect(&desk, &CallCenterModel::addingNoteChanged, this, &CallCenterActions::addingNoteChanged);
  connect(&desk, &CallCenterModel::noteDraftChanged, this, &CallCenterActions::noteDraftChanged);
}

QString CallCenterActions::availability() const { return desk_.availabilityText(); }
QString CallCenterActions::onCallId() const { return desk_.onCallIdText(); }
bool CallCenterActions::accepting() const { return desk_.accepting(); }
bool CallCenterActions::rejecting() const { return desk_.rejecting(); }
bool CallCenterActions::ending() const { return desk_.ending(); }
bool CallCenterActions::markingSpam() const { return desk_.markingSpam(); }
bool CallCenterActions::addingNote() const { return desk_.addingNote(); }
QString CallCenterActions::noteDraft() const { return desk_.noteDraft(); }
void CallCenterActions::setNoteDraft(const QString& text) { desk_.setNoteDraft(text); }
int CallCenterActions::noteLimit() const { return CallCenterModel::kNoteLimit; }

void CallCenterActions::accept() { desk_.accept(); }
void CallCenterActions::reject() { desk_.reject(); }
void CallCenterActions::end() { desk_.end(); }
void CallCenterActions::toggleSpam() { desk_.toggleSpam(); }
void CallCenterActions::addNote() { desk_.addNote(); }

void CallCenterActions::acceptRow(const QString& callId) {
  desk_.select(callId);
  desk_.accept();
}

void CallCenterActions::rejectRow(const QString& callId) {
  desk_.select(callId);
  desk_.reject();
}

void CallCenterActions::setAvailability(const QString& status) { desk_.setAvailability(status); }
