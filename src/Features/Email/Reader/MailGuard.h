#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QtQml/qqmlregistration.h>

class MailReaderPort;

// The reader's hooks into the web engine, for one view and its profile: every request the page
// makes passes the filter, the attachment scheme (the page itself included) is served, and every
// navigation and new window is decided, all by the app's MailContent (`content`). Made before the
// profile: the first one tells the engine about the attachment scheme before the engine starts.
class MailGuard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The app's MailContent (any object that implements MailReaderPort).
  Q_PROPERTY(QObject* content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(QQuickWebEngineProfile* profile READ profile WRITE setProfile NOTIFY profileChanged)

public:
  explicit MailGuard(QObject* parent = nullptr);
  ~MailGuard() override;

  QObject* content() const { return content_; }
  void setContent(QObject* content);
  QQuickWebEngineProfile* profile() const { return profile_; }
  void setProfile(QQuickWebEngineProfile* profile);

  Q_INVOKABLE void decide(QWebEngineNavigationRequest* request);
  Q_INVOKABLE void newWindow(QWebEngineNewWindowRequest* request);

signals:
  void contentChanged();
  void profileChanged();

private:
  class Interceptor;
  class SchemeHandler;
  MailReaderPort* port() const;

  QPointer<QObject> content_;
  QPointer<QQuickWebEngineProfile> profile_;
  Interceptor* interceptor_;
  SchemeHandler* handler_;
};
