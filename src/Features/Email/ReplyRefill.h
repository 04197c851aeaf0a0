#pragma once

#include "Model/Email/EmailModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// When the reply box fills its address rows again, over what was typed: whenever the reply
// mode changes, and whenever the open thread's number of messages changes (a message came
// in, or the reply went and the thread was read again).
class ReplyRefill : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(EmailModel* model READ model WRITE setModel NOTIFY modelChanged)

public:
  explicit ReplyRefill(QObject* parent = nullptr) : QObject(parent) {}

  EmailModel* model() const { return model_; }
  void setModel(EmailModel* model);

signals:
  void modelChanged();
  void refill();

private:
  void recount();

  QPointer<EmailModel> model_;
  int count_ = 0;
  QList<QMetaObject::Connection> links_;
};
