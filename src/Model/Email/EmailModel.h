#pragma once

#include "Core/Api/Records/Email.h"
#include "Model/Common/ActiveCount.h"
#include "Model/Common/Notice.h"
#include "Model/Email/EmailInputs.h"
#include "Model/Email/EmailNewMail.h"
#include "Model/Email/EmailReader.h"
#include "Model/Email/EmailReply.h"
#include "Model/Email/EmailThreadList.h"
#include "Model/Email/ReplyRules.h"
#include "Services/StopToken.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Poller;

// The e-mail section's model: the linked mailbox's thread list (polled every 60 s, merged
// with the older pages already loaded, searched and filtered by folder), the open thread
// with its reply in progress, sending replies and new mail with staged attachments,
// opening received attachments, and the star and read marks, which change at once and are
// put back when the backend refuses. One per signed-in session and workspace; it asks the
// backend nothing until its inputs (EmailInputs) carry an API and a workspace.
//
// The views bind to its parts: `reader` (the open thread), `reply` (the answer in progress)
// and `compose` (new mail). The implementation is split by concern: EmailModel.cpp (state and
// the list), EmailModel+Thread.cpp (selecting and opening threads), EmailModel+Send.cpp
// (sending, staging and opening attachments), EmailModel+Unsent.cpp (replies kept until the
// server has them), EmailModel+Marks.cpp (star and read marks).
class EmailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the shell for each session")

  Q_PROPERTY(EmailThreadList* threads READ threadList CONSTANT)
  Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY nextBeforeChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  Q_PROPERTY(bool connectionChecked READ connectionChecked NOTIFY connectionCheckedChanged)
  Q_PROPERTY(QString mailboxAddress READ mailboxAddress NOTIFY connectionChanged)
  Q_PROPERTY(QString folder READ folderRaw WRITE setFolderRaw NOTIFY folderChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  // The open thread.
  Q_PROPERTY(EmailReader* reader READ reader CONSTANT)
  // The reply in progress to the open thread.
  Q_PROPERTY(EmailReply* reply READ reply CONSTANT)
  // The one notice of the section (a send's outcome, a refused attachment...): notice.shown,
  // notice.severity (Severity.Success, Severity.Error...), notice.message; clearNotice() closes it.
  Q_PROPERTY(Notice notice READ notice NOTIFY noticeChanged)
  // New mail.
  Q_PROPERTY(EmailNewMail* compose READ compose CONSTANT)
  Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
  Q_PROPERTY(bool notConnected READ notConnected NOTIFY notConnectedChanged)
  Q_PROPERTY(bool canAttachFiles READ canAttachFiles NOTIFY canAttachFilesChanged)
  // A reply to the open thread that the server does not have (it failed, or the application
  // quit before it went): shown as not sent, sent again only by retryUnsent().
  Q_PROPERTY(bool hasUnsent READ hasUnsent NOTIFY unsentChanged)
  Q_PROPERTY(QString unsentText READ unsentText NOTIFY unsentChanged)
  Q_PROPERTY(QDateTime unsentAt READ unsentAt NOTIFY unsentChanged)

public:
  static constexpr double kPollInterval = 60;
  static constexpr double kSearchDebounce = 0.4;
  static constexpr qint64 kMaxAttachmentBytes = 26'214'400;

  // A staging report: with no id, add the entry; with an id, replace the entry that has it.
  using StageReport = std::function<void(std::optional<OutgoingAttachment>, std::optional<QUuid>)>;

  explicit EmailModel(QObject* parent = nullptr);
  ~EmailModel() override;

  // From the application model; a new API or workspace resets the list.
  void setInputs(EmailInputs inputs);
  const EmailInputs& inputs() const { return inputs_; }

  // --- Lifecycle ---
  // Counted by the panes that show the section: the first activate() starts polling the list,
  // the last deactivate() stops it. `loading` is true while the list's first page is awaited.
  Q_INVOKABLE void activate();
  Q_INVOKABLE void deactivate();
  bool active() const { return shown_.active(); }
  // Ends the list's loops whatever the count (the shell's page set is going, or the window
  // left the screen); the count starts again from none, so the next activate() restarts them.
  Q_INVOKABLE void stop();

  // --- The list ---
  // The refresh command and the error banner's retry: the next load runs at once.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void loadMore();
  void setFolder(EmailFolder folder);
  void setSearch(const QString& text); // debounced
  // The new list and whether rows of the current one were kept beside the fresh page.
  static std::pair<QList<EmailThreadSummary>, bool> merge(const QList<EmailThreadSummary>& current,
                                                          const QList<EmailThreadSummary>& fresh, bool hasMore);
  // Newest first; undated last; equal times in the given order.
  static QList<EmailThreadSummary> sorted(QList<EmailThreadSummary> threads);

  // --- The open thread ---
  Q_INVOKABLE void select(const QString& id);
  std::optional<QString> myAddress() const;
  ReplyRules::Recipients replyRecipients(ReplyMode mode) const;
  QString subject(ReplyMode mode) const;
  QString forwardedText() const;

  // --- Sending and attachments ---
  // Sends the reply in progress to these recipients.
  void sendReply(const QList<EmailAddress>& to, const QList<EmailAddress>& cc, const QList<EmailAddress>& bcc);
  // The addresses alone, as the backend takes them.
  static QStringList emailsOf(const QList<EmailAddress>& addresses);
  // What the page says when a mail could not go.
  static QString sendFailure(const std::exception& error, const Strings& strings);
  // "[error] <area>: ..." in the log.
  void log(const QString& area, const std::exception& error) const;
  void stage(const QString& path, StageReport report);
  void openAttachment(const EmailAttachmentView& attachment);

  // --- Replies kept until the server has them ---
  Q_INVOKABLE void retryUnsent();
  Q_INVOKABLE void discardUnsent();
  bool hasUnsent() const { return unsent_.has_value(); }
  QString unsentText() const;
  QDateTime unsentAt() const;

  // --- Marks ---
  Q_INVOKABLE void toggleStar(const QString& id);
  Q_INVOKABLE void setRead(const QString& id, bool read);

  // --- State ---
  EmailThreadList* threadList() const { return threadList_; }
  const QList<EmailThreadSummary>& threads() const { return threadList_->rows(); }
  const std::optional<QString>& nextBefore() const { return nextBefore_; }
  bool hasOlder() const { return nextBefore_.has_value(); }
  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  const std::optional<QString>& error() const { return error_; }
  QString errorText() const { return error_.value_or(QString()); }
  const std::optional<MailboxConnection>& connection() const { return connection_; }
  bool connectionChecked() const { return connectionChecked_; }
  QString mailboxAddress() const;
  EmailFolder folder() const { return folder_; }
  QString folderRaw() const { return emailFolderRaw(folder_); }
  void setFolderRaw(const QString& raw);
  const QString& search() const { return search_; }
  const QString& appliedSearch() const { return appliedSearch_; }
  int generation() const { return generation_; }
  EmailReader* reader() { return &reader_; }
  const EmailReader* reader() const { return &reader_; }
  EmailReply* reply() { return &reply_; }
  const EmailReply* reply() const { return &reply_; }
  const Notice& notice() const { return notice_; }
  void setNotice(const Notice& notice);
  Q_INVOKABLE void clearNotice() { setNotice(Notice()); }
  EmailNewMail* compose() { return &compose_; }
  const EmailNewMail* compose() const { return &compose_; }
  int unreadCount() const;
  bool notConnected() const;
  bool isStarted() const { return poller_ != nullptr; }
  bool canAttachFiles() const { return inputs_.canAttachFiles; }
  // Cancelled when the model goes.
  StopToken lifeToken() const { return life_.token(); }

signals:
  void nextBeforeChanged();
  void loadingChanged();
  void loadingMoreChanged();
  void errorChanged();
  void connectionChanged();
  void connectionCheckedChanged();
  void folderChanged();
  void searchChanged();
  void noticeChanged();
  void unreadCountChanged();
  void notConnectedChanged();
  void canAttachFilesChanged();
  void unsentChanged();

private:
  bool closed() const { return life_.stopRequested(); }
  bool ready() const { return inputs_.api && inputs_.workspaceId; }

  // One turn of the event loop, as a task guarded() can wrap.
  static QCoro::Task<void> nextTurn();
  // The list.
  static QCoro::Task<void> load(QPointer<EmailModel> self, StopToken stop);
  static QCoro::Task<void> checkConnection(QPointer<EmailModel> self);
  static QCoro::Task<void> loadOlder(QPointer<EmailModel> self, int generation, QString cursor);
  static QCoro::Task<void> debounceSearch(QPointer<EmailModel> self, StopToken stop);
  void endLoad(int generation);
  void applySearch();
  void reload();
  void kickPoller();
  void setThreads(const QList<EmailThreadSummary>& threads);
  void setNextBefore(const std::optional<QString>& cursor);
  void setLoading(bool on);
  void setLoadingMore(bool on);
  void setError(const std::optional<QString>& text);
  void setConnection(const std::optional<MailboxConnection>& connection);
  void setConnectionChecked();
  void updateDerived();

  // The open thread.
  static QCoro::Task<void> openThread(QPointer<EmailModel> self, QString id, bool markRead);
  void start();

  // Sending and attachments.
  static QCoro::Task<void> sendReplyTask(QPointer<EmailModel> self, QString workspaceId, QString threadId, bool forward,
                                         QStringList to, QStringList cc, QStringList bcc, QString subject, QString body,
                                         QString text, QList<StagedEmailAttachment> attachments);
  static QCoro::Task<void> stageTask(QPointer<EmailModel> self, QString workspaceId, QString path,
                                     OutgoingAttachment entry, StageReport report);
  static QCoro::Task<void> openAttachmentTask(QPointer<EmailModel> self, EmailAttachmentView attachment);

  // Kept replies.
  struct KeptReply {
    QString threadId;
    QString text;
    QStringList to, cc, bcc;
    QString subject, body;
    bool forward = false;
    QList<StagedEmailAttachment> attachments;
    QDateTime at;
  };
  static QCoro::Task<void> keepReply(QPointer<EmailModel> self, KeptReply reply);
  static QCoro::Task<void> dropReply(QPointer<EmailModel> self, QString threadId);
  static QCoro::Task<void> loadUnsent(QPointer<EmailModel> self, QString threadId);
  static QCoro::Task<void> resend(QPointer<EmailModel> self, KeptReply reply);
  void setUnsent(const std::optional<KeptReply>& reply);

  // Marks.
  void patch(const QString& id, const std::function<void(EmailThreadSummary&)>& change);
  static QCoro::Task<void> starTask(QPointer<EmailModel> self, QString workspaceId, QString id, bool starred);
  static QCoro::Task<void> readTask(QPointer<EmailModel> self, QString workspaceId, QString id, bool read);

  EmailInputs inputs_;
  StopSource life_;
  std::unique_ptr<Poller> poller_;
  int generation_ = 0;
  EmailThreadList* threadList_;
  std::optional<QString> nextBefore_;
  bool loading_ = true;
  bool loadingMore_ = false;
  std::optional<QString> error_;
  std::optional<MailboxConnection> connection_;
  bool connectionChecked_ = false;
  EmailFolder folder_ = EmailFolder::all;
  QString search_;
  std::optional<StopSource> searchTask_;
  QString appliedSearch_;
  Notice notice_;
  ActiveCount shown_;
  int lastUnread_ = 0;
  bool lastNotConnected_ = false;
  std::optional<KeptReply> unsent_;
  EmailReader reader_;
  EmailNewMail compose_;
  EmailReply reply_;
};
