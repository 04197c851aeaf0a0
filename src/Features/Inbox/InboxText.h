#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

class QQmlEngine;
class QJSEngine;
#include <QtQml/qqmlregistration.h>

// The inbox rows' texts. The one 60 s tick every list stamp redraws on: `now` moves once a minute (read from the
// shared clock), so a row's "HH:mm" turns into "yesterday" after midnight without a reload,
// and thousands of rows share one timer.
class InboxText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)

public:
  static constexpr int kInterval = 60'000;

  // No default: QML would then build a second clock of its own instead of calling create().
  explicit InboxText(QObject* parent);
  static InboxText* instance();
  static InboxText* create(QQmlEngine*, QJSEngine*);

  QDateTime now() const { return now_; }
  // What the timer does every minute (tests call it after moving virtual time).
  Q_INVOKABLE void tick();
  // The stamp of a date as an inbox row shows it at `now`; empty for no date.
  Q_INVOKABLE static QString stamp(const QVariant& date, const QDateTime& now);

  // A count in the interface language's digits, in full.
  Q_INVOKABLE static QString count(qint64 n);
  // A row's unread badge: n below 100, "99+" from there.
  Q_INVOKABLE static QString badge(qint64 n);

  Q_INVOKABLE static QString priorityLabel(const QVariant& priority);

signals:
  void nowChanged();

private:
  QTimer timer_;
  QDateTime now_;
};
