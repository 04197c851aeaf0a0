#pragma once

#include "Model/CallDesk/CallDeskLists.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class CallCenterModel;

// The desk's queue as the views bind it: the visible rows, the filters that shape them and the
// counters of the whole live queue. Owned by its CallCenterModel, which holds the state.
class CallCenterQueue : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")
  Q_PROPERTY(CallQueueListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(QString channel READ channel WRITE setChannel NOTIFY channelChanged)
  Q_PROPERTY(bool newestFirst READ newestFirst WRITE setNewestFirst NOTIFY newestFirstChanged)
  Q_PROPERTY(int waitingCount READ waitingCount NOTIFY countersChanged)
  Q_PROPERTY(double longestWait READ longestWait NOTIFY countersChanged)
  Q_PROPERTY(int slaBreached READ slaBreached NOTIFY countersChanged)

public:
  explicit CallCenterQueue(CallCenterModel& desk);

  CallQueueListModel* rows() const;
  // The ids of the visible rows, in their order.
  QStringList ids() const;
  QString search() const;
  void setSearch(const QString& text);
  QString channel() const;
  void setChannel(const QString& channel);
  bool newestFirst() const;
  void setNewestFirst(bool on);
  int waitingCount() const;
  double longestWait() const;
  int slaBreached() const;
  Q_INVOKABLE bool isQueued(const QString& callId) const;

Q_SIGNALS:
  void idsChanged();
  void searchChanged();
  void channelChanged();
  void newestFirstChanged();
  void countersChanged();

private:
  CallCenterModel& desk_;
};
