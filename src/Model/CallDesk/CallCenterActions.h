#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class CallCenterModel;

// What the agent does from the desk as the views bind it: the actions on the selected call with
// their busy flags, the note draft, and the agent's own availability. Owned by its
// CallCenterModel, which holds the state and runs the requests.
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
  QString availability() const;
  QString onCallId() const;
  bool accepting() const;
  bool rejecting() const;
  bool ending() const;
  bool markingSpam() const;
  bool addingNote() const;
  QString noteDraft() const;
  // Held to its first noteLimit grapheme clusters.
  void setNoteDraft(const QString& text);
  int noteLimit() const;

  // Each starts its request and returns at once; the outcome shows in the flags and the notice.
  Q_INVOKABLE void accept();
  Q_INVOKABLE void reject();
  Q_INVOKABLE void end();
  Q_INVOKABLE void toggleSpam();
  Q_INVOKABLE void addNote();
  // Selects the row, then accepts or rejects it (the queue row's menu).
  Q_INVOKABLE void acceptRow(const QString& callId);
  Q_INVOKABLE void rejectRow(const QString& callId);
  Q_INVOKABLE void setAvailability(const QString& status);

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
  CallCenterModel& desk_;
};
