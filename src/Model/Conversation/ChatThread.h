#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Message.h"
#include "Core/Api/ThreadPage.h"
#include "Core/Cache/ThreadSync.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/Notice.h"
#include "Model/Thread/ChatRow.h"
#include "Model/Thread/ChatRowListModel.h"
#include "Model/Thread/SerialQueue.h"
#include "Services/StopToken.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class ChatModel;
struct InboxEvent;

// The thread of the open conversation: the messages (from the cache at once, then whole and
// delta reads, realtime messages merged as they come, a read 400 ms after a burst of events),
// the rows the thread view draws, the seen report and the bar over the thread. Part of a
// ChatModel (QML: `chat.thread`). Main thread only.
class ChatThread : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the open conversation")
  Q_PROPERTY(ChatRowListModel* rows READ rowModel CONSTANT)
  Q_PROPERTY(int sentCount READ sentCount NOTIFY sentCountChanged)
  Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
  // What the bar over the thread shows: the notice, else the failed sends, else the saved copy
  // read while offline; bannerClosable when it is the notice.
  Q_PROPERTY(Notice banner READ banner NOTIFY bannerChanged)
  Q_PROPERTY(bool bannerClosable READ bannerClosable NOTIFY bannerChanged)
  // Whether the bar shows: a notice always does (closable, even with no text), the others
  // when they say something.
  Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY bannerChanged)
  // How many of the newest rows the first fill of an empty list shows before the rest (the view
  // asks for what fills it); 0: all at once.
  Q_PROPERTY(int firstRows READ firstRows WRITE setFirstRows NOTIFY firstRowsChanged)
  // The list holds only the newest rows of a first fill; showAll() adds the older ones.
  Q_PROPERTY(bool partial READ partial NOTIFY partialChanged)

public:
  static constexpr double kDeltaDelay = 0.4; // after the last realtime event of a burst

  explicit ChatThread(ChatModel& model);

  // Rebuilds the rows from the thread and the queued messages; publishes them when they differ.
  Q_INVOKABLE void render();
  // The older rows of a first fill, above the newest ones.
  Q_INVOKABLE void showAll();

  // Every row of the thread, also while the list shows only the newest (partial).
  const QList<ChatRow>& rows() const { return rows_; }
  int firstRows() const { return firstRows_; }
  void setFirstRows(int count);
  bool partial() const { return partial_; }
  ChatRowListModel* rowModel() { return &rowModel_; }
  int sentCount() const { return sentCount_; }
  bool offline() const { return offline_; }
  const Notice& banner() const { return banner_; }
  bool bannerClosable() const { return bannerClosable_; }
  bool bannerShown() const { return bannerClosable_ || banner_.shown(); }
  const ThreadSync& sync() const { return sync_; }
  // True until the first copy of the thread (cached or read) is in.
  bool loading() const { return loading_; }

  // Driven by the model that holds the thread.
  // One read of the thread (whole or delta), from the model's poller.
  QCoro::Task<void> load(StopToken stop);
  // The cached copy, shown before anything else is awaited; false when it brought nothing.
  bool applyCached(const CachedThread& cached);
  void handle(const InboxEvent& event);
  void stopDelta();
  // The contact's name and photo on the incoming rows, after a newer record.
  void refreshAvatars();
  // The user's own row of a message just queued, at the end of the thread.
  void appendPending(const ChatRow& row);
  // One more text sent from the composer.
  void countSent() { setSentCount(sentCount_ + 1); }

  // Rows already built for unchanged messages, so a new message costs one row, not the thread.
  struct RowCache {
    struct Entry {
      Message message;
      ChatRow row;
      QDate day;
    };
    QHash<QString, Entry> entries;
    qsizetype drawn = -1; // the thread's length when its rows were last built
    Language language;
    QString zone;
  };
  // The rows of a thread: server rows with day separators, then the queued rows, grouped.
  // The built rows leave with a closing thread and come back when it opens again (before its
  // first render).
  RowCache takeRowCache() { return std::exchange(rowCache_, RowCache{}); }
  void adoptRowCache(RowCache cache);
  qsizetype keptRowCount() const { return rowCache_.entries.size(); }
  static QList<ChatRow> buildRows(const QList<Message>& messages, const std::optional<Conversation>& conversation,
                                  const QList<ChatRow>& queued, const Strings& strings, const QDateTime& now,
                                  RowCache* cache = nullptr);

signals:
  void rowsChanged();
  void sentCountChanged();
  void offlineChanged();
  void bannerChanged();
  void loadingChanged();
  void firstRowsChanged();
  void partialChanged();

private:
  bool appendNew(const Message& message);
  void save();
  void reportSeenIfDue();
  void logPhotos(const ThreadPage& page);
  void setRows(QList<ChatRow> rows);
  // The rows after appendNew() (a later message at the end): the tail changes in place,
  // without a pass over the thread; false when the rows cannot be told apart that way.
  bool renderAppended();
  void setTail(qsizetype from, QList<ChatRow> tail, const QString& renamedFrom = {}, const QString& renamedTo = {});
  void setPartial(bool on);
  void setOffline(bool on);
  void setSentCount(int count);
  void setLoading(bool on);
  void updateBanner();
  static QCoro::Task<void> deltaSoon(std::weak_ptr<ChatModel> model, StopToken stop);
  static QCoro::Task<void> reportSeen(std::weak_ptr<ChatModel> model, QString conversationId, QString messageId);

  ChatModel& model_;
  ThreadSync sync_;
  QList<ChatRow> rows_;
  RowCache rowCache_;
  ChatRowListModel rowModel_;
  std::optional<QString> lastSeenMessage_;
  std::optional<QString> seenInFlight_;
  bool loggedPhotos_ = false;
  SerialQueue saving_;
  std::optional<StopSource> deltaSoon_;
  int sentCount_ = 0;
  bool offline_ = false;
  Notice banner_;
  bool bannerClosable_ = false;
  bool loading_ = true;
  int firstRows_ = 0;
  bool partial_ = false;
};
