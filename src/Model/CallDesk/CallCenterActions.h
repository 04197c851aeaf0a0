#pragma once

#include "Services/StopToken.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class CallCenterModel;

// What the agent does from the desk: accept, reject and end the selected call, mark it as spam,
// add a note to it, and set the agent's own availability; each with the busy flag that is true
// while its request is in flight, and one failure path (logged, shown as the desk's notice).
// Part of its CallCenterModel.
class CallCenterActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")
  Q_PROPERTY(QString availability READ availability NOTIFY availabilityChanged)
  Q_PROPERTY(QString onCallId READ onCallId NOTIFY onCallIdChanged)
  Q_PROPERTY(bool accepting READ accepting NOTIFY acceptingChanged)
  Q_PROPERTY(bool rejecting READ rejecting NOTIFY rejectingChanged)
  Q_PROPERTY(bool ending READ ending NOTIFY endingChanged)
  Q_PROPERTY(bool markingSpam READ markingSpam NOTIFY markingSpamChanged)
  Q_PROPERTY(bool addingNote READ addingNote NOTIFY addingNoteChanged)
  Q_PROPERTY(QString noteDraft READ noteDraft WRITE setNoteDraft NOTIFY noteDraftChanged)
  Q_PROPERTY(int noteLimit READ noteLimit CONSTANT)

public:
  explicit CallCenterActions(CallCenterModel& desk);

  // "available", "away" or empty.
  QString availability() const { return availability_.value_or(QString()); }
  const std::optional<QString>& availabilityValue() const { return availability_; }
  // The call this agent accepted from the desk and has not ended; empty when none.
  QString onCallId() const { return onCallId_.value_or(QString()); }
  const std::optional<QString>& onCallIdValue() const { return onCallId_; }
  bool accepting() const { return accepting_; }
  bool rejecting() const { return rejecting_; }
  bool ending() const { return ending_; }
  bool markingSpam() const { return markingSpam_; }
  bool addingNote() const { return addingNote_; }
  const QString& noteDraft() const { return noteDraft_; }
  // Held to its first noteLimit grapheme clusters.
  void setNoteDraft(const QString& text);
  int noteLimit() const;

  // Each starts its action on the selected call and returns at once; the outcome shows in the
  // flags, the notice and the next polls.
  Q_INVOKABLE void accept();
  Q_INVOKABLE void reject();
  Q_INVOKABLE void end();
  Q_INVOKABLE void toggleSpam();
  Q_INVOKABLE void addNote();
  // Selects the row, then accepts or rejects it (the queue row's menu).
  Q_INVOKABLE void acceptRow(const QString& callId);
  Q_INVOKABLE void rejectRow(const QString& callId);
  // "available" or "away"; shown at once, sent in the background.
  Q_INVOKABLE void setAvailability(const QString& status);

  // The actions themselves, which never fail to their caller.
  QCoro::Task<void> runAccept();
  QCoro::Task<void> runReject();
  QCoro::Task<void> runEnd();
  QCoro::Task<void> runToggleSpam();
  QCoro::Task<void> runAddNote();
  // Reads the agent's availability from the backend; never fails (a failure is logged).
  QCoro::Task<void> loadAvailability();

  // The desk call `callId` ended: the agent is no longer on it.
  void callEnded(const QString& callId);

Q_SIGNALS:
  void availabilityChanged();
  void onCallIdChanged();
  void acceptingChanged();
  void rejectingChanged();
  void endingChanged();
  void markingSpamChanged();
  void addingNoteChanged();
  void noteDraftChanged();

private:
  // How an action's request ended.
  enum class Outcome { Done, Failed, Gone };
  // Awaits an action's request: a failure is logged and shown as the desk's notice (after the
  // text of `actionKey` when given); a cancelled request, or the desk gone meanwhile, ends it
  // quietly.
  QCoro::Task<Outcome> attempt(QString area, std::optional<QString> actionKey, QCoro::Task<void> request);
  QCoro::Task<void> sendAvailability(QString workspaceId, QString status);

  void setAvailabilityValue(std::optional<QString> status);
  void setOnCallId(std::optional<QString> id);
  void setAccepting(bool on);
  void setRejecting(bool on);
  void setEnding(bool on);
  void setMarkingSpam(bool on);
  void setAddingNote(bool on);

  CallCenterModel& desk_;
  std::optional<QString> availability_;
  std::optional<QString> onCallId_;
  bool accepting_ = false;
  bool rejecting_ = false;
  bool ending_ = false;
  bool markingSpam_ = false;
  bool addingNote_ = false;
  QString noteDraft_;
};
