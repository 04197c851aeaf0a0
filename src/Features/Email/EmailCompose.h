#pragma once

#include "Model/Email/EmailModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// A new mail being written in the compose sheet: its rows, body and attachments live here,
// not in the model, and go with the sheet. The model stages the files and sends.
class EmailCompose : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(EmailModel* model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(QString to MEMBER to_ NOTIFY changed)
  Q_PROPERTY(QString cc MEMBER cc_ NOTIFY changed)
  Q_PROPERTY(QString bcc MEMBER bcc_ NOTIFY changed)
  Q_PROPERTY(QString subject MEMBER subject_ NOTIFY changed)
  Q_PROPERTY(QString text MEMBER text_ NOTIFY changed)
  Q_PROPERTY(OutgoingAttachmentList* files READ files CONSTANT)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
  explicit EmailCompose(QObject* parent = nullptr);

  EmailModel* model() const { return model_; }
  void setModel(EmailModel* model);
  OutgoingAttachmentList* files() const { return files_; }
  bool sending() const { return sending_; }
  const QString& error() const { return error_; }
  void setError(const QString& text);
  bool canSend() const;

  Q_INVOKABLE void stage(const QString& path);
  Q_INVOKABLE void remove(const QString& id);
  // Reads the mail as it stands and sends it; `sent` when the model took it.
  Q_INVOKABLE void send();

signals:
  void modelChanged();
  void changed();
  void sendingChanged();
  void errorChanged();
  void canSendChanged();
  void sent();

private:
  void setSending(bool on);

  QPointer<EmailModel> model_;
  QString to_, cc_, bcc_, subject_, text_;
  OutgoingAttachmentList* files_;
  bool sending_ = false;
  QString error_;
};
