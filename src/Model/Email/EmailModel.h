#pragma once

#include "Core/Api/Records/Email.h"
#include "Model/Common/ActiveCount.h"
#include "Model/Common/Notice.h"
#include "Model/Email/EmailInputs.h"
#include "Model/Email/EmailNewMail.h"
#include "Model/Email/EmailReader.h"
#include "Model/Email/EmailReply.h"
#include "Model/Email/EmailThreads.h"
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
// The views bind to its parts: `threads` (the mailbox column), `reader` (the open thread),
// `reply` (the answer in progress) and `compose` (new mail). The implementation is split by concern: EmailModel.cpp
// (state and the list), EmailModel+Thread.cpp (selecting and opening threads), EmailModel+Send.cpp (sending, staging
// and opening attachments), EmailModel+Unsent.cpp (replies kept until the server has them), EmailModel+Marks.cpp (star
// and read marks).
class EmailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the shell for each session")

  // The mailbox column.
  Q_PROPERTY(EmailThreads* threads READ list CONSTANT)
  // The list's: true while its first page is awaited.
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool connectionChecked READ connectionChecked NOTIFY connectionCheckedChanged)
  Q_PROPERTY(QString mailboxAddress READ mailboxAddress NOTIFY connectionChanged)
  // The open thread.
  Q_PROPERTY(EmailReader* reader READ reader CONSTANT)
  // The reply in progress to the open thread.
  Q_PROPERTY(EmailReply* reply READ reply CONSTANT)
  // The one notice of the section (a send's outcome, a refused attachment...): notice.shown,
  // notice.severity (Severity.Success, Severity.Error...), notice.message; clearNotice() closes it.
  Q_PROPERTY(Notice notice READ notice NOTIFY noticeChanged)
  // New mail.
  Q_PROPERTY(EmailNewMail* compose READ compose CONSTANT)
  Q_PROPERTY(bool canAttachFiles READ canAttachFiles NOTIFY canAttachFilesChanged)
  // A reply to the open thread that the server does not have (it failed, or the application
  // quit before it went): shown as not sent, sent again only by retryUnsent().
  Q_PROPERTY(bool hasUnsent READ hasUnsent NOTIFY unsentChanged)
  Q_PROPERTY(QString unsentText READ unsentText NOTIFY unsentChanged)
  Q_PROPERTY(QDateTime unsentAt READ unsentAt NOTIFY unsentChanged)

public:
  static constexpr double kPollInterval = 60;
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
  // Another folder or search: the list starts again from its first page.
  void reload();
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
  EmailThreads* list() { return &threads_; }
  const EmailThreads* list() const { return &threads_; }
  const QList<EmailThreadSummary>& threads() const { return threads_.threads(); }
  bool loading() const { return threads_.loading(); }
  const std::optional<MailboxConnection>& connection() const { return connection_; }
  bool connectionChecked() const { return connectionChecked_; }
  QString mailboxAddress() const;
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
  bool isStarted() const { return poller_ != nullptr; }
  bool canAttachFiles() const { return inputs_.canAttachFiles; }
  // The list, the connection or the search changed: what is read of them is read again.
  void updateDerived();
  // Cancelled when the model goes.
  StopToken lifeToken() const { return life_.token(); }

signals:
  void loadingChanged();
  void connectionChanged();
  void connectionCheckedChanged();
  void noticeChanged();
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
  void endLoad(int generation);
  void kickPoller();
  void setThreads(const QList<EmailThreadSummary>& threads);
  void setConnection(const std::optional<MailboxConnection>& connection);
  void setConnectionChecked();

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
  std::optional<MailboxConnection> connection_;
  bool connectionChecked_ = false;
  Notice notice_;
  ActiveCount shown_;
  std::optional<KeptReply> unsent_;
  EmailThreads threads_;
  EmailReader reader_;
  EmailNewMail compose_;
  EmailReply reply_;
};
