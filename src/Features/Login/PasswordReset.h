#pragma once

#include "Model/App/AppModel.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The password-reset sheet's state: the address being edited, one request at a time that
// has the backend mail a reset link in the interface language, and then the sent state. A
// sheet closed while its request runs no longer shows the outcome.
//
// QML:   PasswordReset { id: reset; email: startingEmail }   onAccepted: reset.send()
class PasswordReset : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The application model it signs in through; nothing is sent without one.
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
  explicit PasswordReset(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  QString email() const { return email_; }
  void setEmail(const QString& email);
  bool busy() const { return busy_; }
  bool sent() const { return sent_; }
  QString error() const { return error_; }
  bool canSend() const { return canSend_; }

  // Whether a text looks like an e-mail address: after trimming blanks and tabs, something
  // before the first at sign, at least one character between it and the last full stop, and
  // no full stop at the end.
  Q_INVOKABLE static bool isEmail(const QString& text);
  // Nothing for an address that does not look like one or while a request runs.
  Q_INVOKABLE void send();

Q_SIGNALS:
  void appChanged();
  void emailChanged();
  void busyChanged();
  void sentChanged();
  void errorChanged();
  void canSendChanged();

private:
  QPointer<AppModel> app_;
  void setBusy(bool busy);
  void setError(QString error);
  void recheck();

  QString email_;
  bool busy_ = false;
  bool sent_ = false;
  QString error_;
  bool canSend_ = false;
};
