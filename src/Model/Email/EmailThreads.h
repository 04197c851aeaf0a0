#pragma once

#include "Core/Api/Records/Email.h"
#include "Model/Email/EmailThreadList.h"
#include "Services/StopToken.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class EmailModel;

// The mailbox column: the threads of the folder and search in force (the fresh first page
// merged with the older pages already loaded), the paging, the loading and the list's error,
// and the counts its header shows. Part of an EmailModel (QML: `model.threads`); the model
// polls and loads the pages into it.
class EmailThreads : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the e-mail section")
  Q_PROPERTY(EmailThreadList* rows READ rowList CONSTANT)
  Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY nextBeforeChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  Q_PROPERTY(QString folder READ folderRaw WRITE setFolderRaw NOTIFY folderChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
  Q_PROPERTY(bool notConnected READ notConnected NOTIFY notConnectedChanged)

public:
  static constexpr double kSearchDebounce = 0.4;

  explicit EmailThreads(EmailModel& model);
  ~EmailThreads() override;

  // The refresh command and the error banner's retry: the next load runs at once.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void loadMore();

  EmailThreadList* rowList() { return &rows_; }
  const QList<EmailThreadSummary>& threads() const { return rows_.rows(); }
  // True when the rows changed.
  bool setThreads(const QList<EmailThreadSummary>& threads);
  const std::optional<QString>& nextBefore() const { return nextBefore_; }
  void setNextBefore(const std::optional<QString>& cursor);
  bool hasOlder() const { return nextBefore_.has_value(); }
  bool loading() const { return loading_; }
  void setLoading(bool on);
  bool loadingMore() const { return loadingMore_; }
  void setLoadingMore(bool on);
  const std::optional<QString>& error() const { return error_; }
  QString errorText() const { return error_.value_or(QString()); }
  void setError(const std::optional<QString>& text);
  EmailFolder folder() const { return folder_; }
  void setFolder(EmailFolder folder);
  QString folderRaw() const { return emailFolderRaw(folder_); }
  void setFolderRaw(const QString& raw);
  const QString& search() const { return search_; }
  void setSearch(const QString& text); // debounced
  const QString& appliedSearch() const { return appliedSearch_; }
  // The search as typed goes into force now (when it differs from the one in force).
  void applySearch();
  void stopSearch();
  int unreadCount() const;
  bool notConnected() const;
  // The counts are read again (the rows, the connection or the search changed).
  void updateCounts();

signals:
  void nextBeforeChanged();
  void loadingChanged();
  void loadingMoreChanged();
  void errorChanged();
  void folderChanged();
  void searchChanged();
  void unreadCountChanged();
  void notConnectedChanged();

private:
  static QCoro::Task<void> debounceSearch(QPointer<EmailThreads> self, StopToken stop);

  EmailModel& model_;
  EmailThreadList rows_;
  std::optional<QString> nextBefore_;
  bool loading_ = true;
  bool loadingMore_ = false;
  std::optional<QString> error_;
  EmailFolder folder_ = EmailFolder::all;
  QString search_;
  std::optional<StopSource> searchTask_;
  QString appliedSearch_;
  int lastUnread_ = 0;
  bool lastNotConnected_ = false;
};
