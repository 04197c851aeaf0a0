#pragma once

#include "Services/StopToken.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

// The decisions of a bottom-pinned thread list: landing on the newest row when a thread is
// shown, following new rows at the bottom, scrolling down after a send, holding the bottom
// when the list's height changes, and counting changes of the newest row while the reader is
// scrolled up. The view reports whether its bottom sentinel is visible and performs the scrolls
// it is asked for; every wait runs on the shared clock.
class PinnedListController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString threadId READ threadId WRITE setThreadId NOTIFY threadIdChanged)
  Q_PROPERTY(QString lastId READ lastId WRITE setLastId NOTIFY lastIdChanged) // empty: no rows
  Q_PROPERTY(int sentCount READ sentCount WRITE setSentCount NOTIFY sentCountChanged)
  Q_PROPERTY(bool isEmpty READ isEmpty WRITE setIsEmpty NOTIFY isEmptyChanged)
  Q_PROPERTY(bool refit READ refit WRITE setRefit NOTIFY refitChanged)
  // Optional: the rows themselves, from which lastId (the id in `idRole` of the last row)
  // and isEmpty follow.
  Q_PROPERTY(QAbstractItemModel* rows READ rows WRITE setRows NOTIFY rowsChanged)
  Q_PROPERTY(QString idRole READ idRole WRITE setIdRole NOTIFY rowsChanged)
  Q_PROPERTY(bool atBottom READ atBottom NOTIFY atBottomChanged)
  Q_PROPERTY(int unseen READ unseen NOTIFY unseenChanged)
  Q_PROPERTY(bool landing READ landing NOTIFY landingChanged)
  Q_PROPERTY(bool jumpVisible READ jumpVisible NOTIFY jumpVisibleChanged)

public:
  static constexpr double kLandingWaits[3] = {0.06, 0.2, 0.45};
  static constexpr double kSendWait = 0.25;
  static constexpr double kKeepWaits[2] = {0.12, 0.4};
  static constexpr double kLeftRecently = 0.8;

  explicit PinnedListController(QObject* parent = nullptr);
  ~PinnedListController() override;

  // The list came on screen: the first landing. Inputs set before this only store values.
  Q_INVOKABLE void start();
  // The list left the screen: the landing stops where it is.
  Q_INVOKABLE void leave();
  // The bottom sentinel came into or left the visible part.
  Q_INVOKABLE void setSentinelVisible(bool visible);

  QString threadId() const { return threadId_; }
  void setThreadId(const QString& id);
  QString lastId() const { return lastId_; }
  void setLastId(const QString& id);
  int sentCount() const { return sentCount_; }
  void setSentCount(int count);
  bool isEmpty() const { return isEmpty_; }
  void setIsEmpty(bool empty);
  bool refit() const { return refit_; }
  void setRefit(bool refit);
  QAbstractItemModel* rows() const { return rows_; }
  void setRows(QAbstractItemModel* rows);
  QString idRole() const { return idRole_; }
  void setIdRole(const QString& role);

  bool atBottom() const { return atBottom_; }
  int unseen() const { return unseen_; }
  bool landing() const { return landing_; }
  bool jumpVisible() const { return !atBottom_ && !isEmpty_ && !landing_; }
  bool started() const { return started_; }

signals:
  void threadIdChanged();
  void lastIdChanged();
  void sentCountChanged();
  void isEmptyChanged();
  void refitChanged();
  void rowsChanged();
  void atBottomChanged();
  void unseenChanged();
  void landingChanged();
  void jumpVisibleChanged();
  // Scroll so the sentinel's bottom meets the visible part's bottom.
  void scrollToBottom(bool animated);

private:
  void land();
  void keepAtBottom();
  void afterSend();
  static QCoro::Task<void> landingSteps(QPointer<PinnedListController> self, StopToken stop);
  static QCoro::Task<void> scrolls(QPointer<PinnedListController> self, QList<double> waits, bool animated);
  void setAtBottom(bool on);
  void setUnseen(int n);
  void setLanding(bool on);
  void updateJump(bool before);
  void readRows();

  QString threadId_;
  QString lastId_;
  int sentCount_ = 0;
  bool isEmpty_ = true;
  bool refit_ = false;
  bool atBottom_ = true;
  int unseen_ = 0;
  bool landing_ = true;
  bool started_ = false;
  std::optional<StopSource> landingTask_;
  std::optional<double> leftBottomAt_;
  QPointer<QAbstractItemModel> rows_;
  QString idRole_;
  QList<QMetaObject::Connection> rowWatch_;
};
