#pragma once

#include "Core/Api/Records/Email.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class EmailModel;

// The open thread as the thread pane shows it: which one is selected, its detail (or its
// progress or its failure), what its header names, the reader's page in the appearance the
// view asks for, and the thread's attachments as the reader reaches them. Part of an
// EmailModel (QML: `model.reader`); the model selects and loads the thread.
class EmailReader : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the e-mail section")
  Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY selectedIdChanged)
  Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  // The open thread as its header names it.
  Q_PROPERTY(QString subject READ subject NOTIFY changed)
  Q_PROPERTY(QString participants READ participants NOTIFY changed)
  Q_PROPERTY(bool starred READ starred NOTIFY changed)
  Q_PROPERTY(int messageCount READ messageCount NOTIFY changed)
  // The appearance the page is drawn for (the view's palette).
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
  // The reader's page of the open thread (empty without one); new with the thread, the
  // appearance and the strings.
  Q_PROPERTY(QString page READ page NOTIFY pageChanged)

public:
  explicit EmailReader(EmailModel& model);

  // The open thread as plain text, for a reader that cannot show its page: each message
  // oldest first, under its sender and time.
  Q_INVOKABLE QString threadText() const;
  // The reader's attachment links: the first attachment of the open thread with this id.
  Q_INVOKABLE void openAttachment(const QString& id);

  const std::optional<QString>& selectedId() const { return selectedId_; }
  QString selectedIdText() const { return selectedId_.value_or(QString()); }
  void setSelectedId(const std::optional<QString>& id);
  const std::optional<EmailThreadDetail>& detail() const { return detail_; }
  bool hasDetail() const { return detail_.has_value(); }
  void setDetail(const std::optional<EmailThreadDetail>& detail);
  bool loading() const { return loading_; }
  void setLoading(bool on);
  const std::optional<QString>& error() const { return error_; }
  QString errorText() const { return error_.value_or(QString()); }
  void setError(const std::optional<QString>& text);
  bool dark() const { return dark_; }
  void setDark(bool dark);
  QString page() const;

  // The open thread's row in the list, else its detail's record.
  std::optional<EmailThreadSummary> selected() const;
  // Trimmed of spaces and tabs; empty when nothing is left.
  QString subject() const;
  QString participants() const;
  bool starred() const;
  int messageCount() const;

  // The open thread's attachment with this id (the earliest message's first).
  std::optional<EmailAttachmentView> attachmentById(const QString& id) const;
  // The inline images the open thread's page names (their https address), by attachment id:
  // the reader fetches them through the model, never from the address itself.
  QHash<QString, QString> inlineImages() const;
  // The bytes of an attachment of the open thread (the reader's attachment scheme).
  QCoro::Task<QByteArray> attachmentBytes(QString id);

  // Driven by the model: the list or the strings changed.
  void listChanged() { emit changed(); }
  void stringsChanged() { emit pageChanged(); }

signals:
  void selectedIdChanged();
  void detailChanged();
  void loadingChanged();
  void errorChanged();
  void changed();
  void darkChanged();
  void pageChanged();

private:
  EmailModel& model_;
  std::optional<QString> selectedId_;
  std::optional<EmailThreadDetail> detail_;
  bool loading_ = false;
  std::optional<QString> error_;
  bool dark_ = false;
};
