#pragma once

#include "Core/Localization/Strings.h"
#include "Model/App/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

// The state and the flow of the sign-in form: what was typed, the remembered sign-in, one
// request at a time through the application model, and the failure as one sentence in the
// interface language. The view binds its fields here; nothing is kept after it closes.
//
// QML:   LoginForm { id: form }   TextField { text: form.email; onTextEdited: form.email = text }
//        Component.onCompleted: form.load()            onAccepted: form.signIn()
class LoginForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The application model it signs in through; nothing is sent without one.
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(Field focusField READ focusField WRITE setFocusField NOTIFY focusFieldChanged)
  Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY canSignInChanged)
  // The e-mail as the reset sheet starts with it (blanks and tabs at both ends removed).
  Q_PROPERTY(QString trimmedEmail READ trimmedEmail NOTIFY emailChanged)

public:
  enum class Field { None, Email, Password };
  Q_ENUM(Field)

  explicit LoginForm(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  QString email() const { return email_; }
  void setEmail(const QString& email);
  QString password() const { return password_; }
  void setPassword(const QString& password);
  bool remember() const { return remember_; }
  void setRemember(bool remember);
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  Field focusField() const { return focus_; }
  void setFocusField(Field field);
  bool canSignIn() const;
  QString trimmedEmail() const { return trim(email_); }

  // Fills the form from the remembered sign-in (the keychain item "login") unless something
  // was typed meanwhile, then puts the focus on the first field that needs typing.
  Q_INVOKABLE void load();
  // Starts a sign-in with the trimmed e-mail and the password as typed; nothing while one
  // runs or a field is empty. A failure is logged and shown; the fields keep their values.
  Q_INVOKABLE void signIn();
  // The interface language from the picker; a shown failure goes with the old language.
  Q_INVOKABLE void chooseLanguage(const QString& code);
  // The address the reset sheet sent its link to; none changes nothing.
  Q_INVOKABLE void takeResetEmail(const QString& address);

  // The banner's text for a failed sign-in.
  static QString message(const std::exception& error, const Strings& strings);
  static QString message(const std::exception_ptr& error, const Strings& strings);
  // Blanks and tabs at both ends go; line breaks stay.
  static QString trim(const QString& text);

Q_SIGNALS:
  void appChanged();
  void emailChanged();
  void passwordChanged();
  void rememberChanged();
  void busyChanged();
  void errorChanged();
  void focusFieldChanged();
  void canSignInChanged();

private:
  QPointer<AppModel> app_;
  void setBusy(bool busy);
  void setError(QString error);
  void recheck();

  QString email_;
  QString password_;
  bool remember_ = false;
  bool busy_ = false;
  QString error_;
  Field focus_ = Field::None;
  bool canSignIn_ = false;
  // Typed into since the view opened: a late keychain answer must not overwrite it.
  bool edited_ = false;
};
