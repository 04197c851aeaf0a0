#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Writing an e-mail to an address that came from the server (a contact's, a colleague's).
// The whole address is percent-encoded into the link, so an address holding "?", "&" or
// "#" stays one address and can never add headers, recipients or a body to the mail.
class ContactActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;

  // "mailto:" and the encoded address; none for an empty address.
  static std::optional<QUrl> mailto(const QString& address);
  // Asks the desktop's mail application to open a new mail; false when nothing opened.
  static bool openMail(const QString& address);

  Q_INVOKABLE bool sendEmail(const QString& address) const { return openMail(address); }
  Q_INVOKABLE bool canSendEmail(const QString& address) const { return mailto(address).has_value(); }
};
