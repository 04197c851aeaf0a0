#pragma once

#include "Model/Common/Notice.h"
#include "Model/Thread/ChatRow.h"
#include "Model/Thread/ChatRowListModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The thread with the open colleague: the rows the thread view draws (the server's messages
// with day separators, then the local echoes), whether its first read is still awaited, how many
// messages the user sent from it, and the bar under its header. Part of a ColleaguesModel
// (QML: `model.thread`), which reads the thread and drives it through these verbs. Main thread
// only.
class TeamChatThread : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of team chat")
  Q_PROPERTY(ChatRowListModel* rows READ rowModel CONSTANT)
  // How many of the newest rows the first fill of an empty list shows before the rest (the view
  // asks for what fills it); 0: all at once.
  Q_PROPERTY(int firstRows READ firstRows WRITE setFirstRows NOTIFY firstRowsChanged)
  // The list holds only the newest rows of a first fill; showAll() adds the older ones.
  Q_PROPERTY(bool partial READ partial NOTIFY partialChanged)
  Q_PROPERTY(int sentCount READ sentCount NOTIFY sentCountChanged)
  // True from opening a colleague until the first read of that thread ended.
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  // The bar under the thread's header ("micSettings": offer the microphone's settings).
  Q_PROPERTY(Notice banner READ bannerValue NOTIFY bannerChanged)

public:
  explicit TeamChatThread(QObject* parent = nullptr);

  // Every row of the thread, also while the list shows only the newest (partial).
  const QList<ChatRow>& rows() const { return rows_; }
  int firstRows() const { return firstRows_; }
  void setFirstRows(int count);
  bool partial() const { return partial_; }
  Q_INVOKABLE void showAll();
  ChatRowListModel* rowModel() { return &rowModel_; }
  int sentCount() const { return sentCount_; }
  bool loading() const { return loading_; }
  const std::optional<Notice>& banner() const { return banner_; }
  Notice bannerValue() const { return banner_.value_or(Notice()); }

  // Publishes the rows when they differ from the shown ones.
  void setRows(QList<ChatRow> rows);
  void append(const ChatRow& row);
  // Every shown row with that id becomes `row`.
  void replace(const QString& id, const ChatRow& row);
  void removeIf(const std::function<bool(const ChatRow&)>& drop);
  void setLoading(bool on);
  void countSent() { setSentCount(sentCount_ + 1); }
  void setBanner(std::optional<Notice> banner);
  Q_INVOKABLE void clearBanner() { setBanner(std::nullopt); }

signals:
  void rowsChanged();
  void firstRowsChanged();
  void partialChanged();
  void sentCountChanged();
  void loadingChanged();
  void bannerChanged();

private:
  void setSentCount(int count);
  void setPartial(bool on);

  QList<ChatRow> rows_;
  ChatRowListModel rowModel_;
  int firstRows_ = 0;
  bool partial_ = false;
  int sentCount_ = 0;
  bool loading_ = false;
  std::optional<Notice> banner_;
};
