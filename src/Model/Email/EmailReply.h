#pragma once

#include "Model/Email/OutgoingAttachmentList.h"
#include "Model/Email/ReplyMode.h"

#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class EmailModel;

// The reply in progress to the open thread: its mode, its recipients (proposed for the mode,
// editable, proposed again when the mode or the thread's number of messages changes), its
// text and its files, and whether it can go. Each thread keeps its own reply while another
// one is open. Part of an EmailModel (QML: `model.reply`); the model sends it.
class EmailReply : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the e-mail section")
  Q_PROPERTY(QString mode READ modeText WRITE setModeText NOTIFY modeChanged)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // The address rows as typed.
  Q_PROPERTY(QString to READ to WRITE setTo NOTIFY toChanged)
  Q_PROPERTY(QString cc READ cc WRITE setCc NOTIFY ccChanged)
  Q_PROPERTY(QString bcc READ bcc WRITE setBcc NOTIFY bccChanged)
  Q_PROPERTY(OutgoingAttachmentList* attachments READ attachmentList CONSTANT)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  // Not sending, a sendable address in "to" and only sendable ones in the others, some
  // text, and every file staged.
  Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
  explicit EmailReply(EmailModel& model);

  // The recipients the mode proposes for the open thread, over what was typed.
  Q_INVOKABLE void fill();
  // The addresses proposed for a mode: "to" and "cc", each joined with ", ".
  Q_INVOKABLE QVariantMap proposed(const QString& mode) const;
  Q_INVOKABLE void send();
  Q_INVOKABLE void stage(const QString& path);
  Q_INVOKABLE void removeAttachment(const QString& id);

  ReplyMode mode() const { return mode_; }
  void setMode(ReplyMode mode);
  QString modeText() const { return replyModeRaw(mode_); }
  void setModeText(const QString& raw);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  const QString& to() const { return to_; }
  void setTo(const QString& to);
  const QString& cc() const { return cc_; }
  void setCc(const QString& cc);
  const QString& bcc() const { return bcc_; }
  void setBcc(const QString& bcc);
  OutgoingAttachmentList* attachmentList() { return &attachments_; }
  const QList<OutgoingAttachment>& attachments() const { return attachments_.rows(); }
  void setAttachments(const QList<OutgoingAttachment>& list);
  bool sending() const { return sending_; }
  void setSending(bool on);
  bool canSend() const { return canSend_; }

  // --- Driven by the model ---
  // The reply of the thread left stays with it; the one of the thread opened comes back (or,
  // when a reply to it failed after it was left, that reply's text).
  void leave(const QString& threadId);
  void enter(const QString& threadId);
  // A reply to a thread other than the open one went: a draft left with that text is done.
  void sentElsewhere(const QString& threadId, const QString& text);
  // A reply to a thread other than the open one failed: its text comes back when it opens.
  void failedElsewhere(const QString& threadId, const QString& text);
  // A file staged for a reply (this one, or one left with its thread) has its answer.
  void staged(const OutgoingAttachment& entry, const QUuid& id);

signals:
  void modeChanged();
  void textChanged();
  void toChanged();
  void ccChanged();
  void bccChanged();
  void sendingChanged();
  void canSendChanged();
  // After fill(): the view shows the copy rows when copies were proposed.
  void filled();

private:
  struct Draft {
    QString text;
    QList<OutgoingAttachment> attachments;
    ReplyMode mode = ReplyMode::reply;
  };

  void updateCanSend();
  void recount();

  EmailModel& model_;
  ReplyMode mode_ = ReplyMode::reply;
  QString text_, to_, cc_, bcc_;
  OutgoingAttachmentList attachments_;
  bool sending_ = false;
  bool canSend_ = false;
  int messageCount_ = 0;
  QHash<QString, Draft> drafts_;
  QHash<QString, QString> failedTexts_;
};
