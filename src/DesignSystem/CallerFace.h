#pragma once

#include "Core/Api/Records/VisitorProfile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Lookups;

// What a call-center caller's avatar is drawn from: the call (a call record as the views read
// it, or undefined) and the visitor's session id when the call carries none. The session's
// profile (operating system, country) is asked for whenever the session id changes, and the
// avatar follows the profile when it lands.
//
//   CallerFace { id: face; call: row.call; sessionId: row.sessionId }
class CallerFace : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant call READ call WRITE setCall NOTIFY callChanged)
  Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY sessionIdChanged)
  Q_PROPERTY(QVariant name READ name NOTIFY faceChanged)
  Q_PROPERTY(QVariant email READ email NOTIFY faceChanged)
  Q_PROPERTY(QVariant os READ os NOTIFY faceChanged)
  Q_PROPERTY(QVariant countryCode READ countryCode NOTIFY faceChanged)

public:
  explicit CallerFace(QObject* parent = nullptr);

  // The session whose profile is shown: the call's visitor session, else `sessionId`.
  static std::optional<QString> sessionOf(const QVariantMap* call, const QString& sessionId);
  // The caller's name, falling back to the session id and then the call's id; none without
  // a call or session.
  static QVariant nameOf(const QVariantMap* call, const std::optional<QString>& session);

  QVariant call() const { return call_; }
  void setCall(const QVariant& call);
  QString sessionId() const { return sessionId_; }
  void setSessionId(const QString& sessionId);
  QVariant name() const;
  QVariant email() const;
  QVariant os() const;
  QVariant countryCode() const;

Q_SIGNALS:
  void callChanged();
  void sessionIdChanged();
  void faceChanged();

private:
  const QVariantMap* record() const;
  std::optional<VisitorProfile> profile() const;
  void follow();

  QVariant call_;
  QVariantMap record_;
  QString sessionId_;
  std::optional<QString> session_;
  QPointer<Lookups> lookups_;
  QMetaObject::Connection profiles_;
};
