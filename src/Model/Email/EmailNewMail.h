#pragma once

#include "Core/Api/Records/Email.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class EmailModel;

// New mail: whether the compose sheet is open, and sending what it wrote. The sheet keeps
// its own fields and files (EmailCompose); a failure that comes after the sheet closed is
// shown as the section's notice. Part of an EmailModel (QML: `model.compose`).
class EmailNewMail : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the e-mail section")
  Q_PROPERTY(bool composing READ composing WRITE setComposing NOTIFY composingChanged)

public:
  explicit EmailNewMail(EmailModel& model) : model_(model) {}

  bool composing() const { return composing_; }
  void setComposing(bool on);

  // None when sent, else the text to show.
  QCoro::Task<std::optional<QString>> send(QList<EmailAddress> to, QList<EmailAddress> cc, QList<EmailAddress> bcc,
                                           QString subject, QString body, QList<StagedEmailAttachment> attachments);

signals:
  void composingChanged();

private:
  EmailModel& model_;
  bool composing_ = false;
};
