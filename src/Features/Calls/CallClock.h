#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class LiveCall;
class QJSEngine;
class QQmlEngine;

// The one clock of the running call: whole seconds since the visitor was first seen, ticking
// on the seconds counted from that moment, so every status line of the call (window, docked
// panel, call bar) shows the same second. Runs only while the call is connected with a start.
class CallClock : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qint64 elapsed READ elapsed NOTIFY elapsedChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
  // No default: QML would build a clock of its own instead of asking create().
  explicit CallClock(QObject* parent);
  static CallClock& shared();
  static CallClock* create(QQmlEngine* qml, QJSEngine* js);

  // Whole seconds from `start` to `now`, the fraction dropped toward zero.
  static qint64 elapsedAt(const QDateTime& start, const QDateTime& now);
  qint64 elapsed() const { return elapsed_; }
  bool running() const { return timer_.isActive(); }
  // Reads the time again now (also what each tick does).
  void tick();

Q_SIGNALS:
  void elapsedChanged();
  void runningChanged();

private:
  void follow();
  void restart();
  void setElapsed(qint64 value);

  QPointer<LiveCall> call_;
  QDateTime start_;
  qint64 elapsed_ = 0;
  QTimer timer_;
};
