#pragma once

#include "Services/StopToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

#include "ChatModel.h"

// The saved replies the picker shows: one load 200 ms after the last change of the query
// (a newer query replaces the job before it applies anything), the outcome of the latest
// finished load, and the pick.
class SavedRepliesLoader : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ChatModel* chat READ chat WRITE setChat NOTIFY chatChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY itemsChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY itemsChanged)

public:
  static constexpr double kQuiet = 0.2;

  explicit SavedRepliesLoader(QObject* parent = nullptr);
  ~SavedRepliesLoader() override;

  ChatModel* chat() const { return chat_; }
  void setChat(ChatModel* chat);
  QString query() const { return query_; }
  void setQuery(const QString& query);
  QVariantList items() const { return items_; }
  bool failed() const { return failed_; }
  bool loaded() const { return loaded_; }

  // The draft becomes the reply's body; its use is reported in the background.
  Q_INVOKABLE void use(int index);

signals:
  void chatChanged();
  void queryChanged();
  void itemsChanged();

private:
  void restart();
  static QCoro::Task<void> job(QPointer<SavedRepliesLoader> self, StopToken stop);

  QPointer<ChatModel> chat_;
  QString query_;
  QVariantList items_;
  bool failed_ = false;
  bool loaded_ = false;
  std::optional<StopSource> job_;
};
