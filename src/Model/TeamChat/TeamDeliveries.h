#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// The team messages whose delivery runs in this process, by client id, and those it
// delivered. A delivery outlives the model that started it (the page set may be rebuilt
// meanwhile); a model built then reads the message back from the store and must show it as
// still sending, and learn how it ended, instead of offering a retry that would post it
// twice. Main thread only.
class TeamDeliveries : public QObject {
  Q_OBJECT

public:
  static TeamDeliveries& shared();

  void begin(const QString& clientId);
  void end(const QString& clientId, bool delivered);
  bool running(const QString& clientId) const { return running_.contains(clientId); }
  bool delivered(const QString& clientId) const { return delivered_.contains(clientId); }

signals:
  void ended(const QString& clientId, bool delivered);

private:
  QHash<QString, int> running_;
  QSet<QString> delivered_;
};
