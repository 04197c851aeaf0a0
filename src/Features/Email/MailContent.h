#pragma once

#include "Model/Email/EmailModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QStringList>
#include <QUrl>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What keeps a received mail inside the reader's web view, beside the sanitiser and the page's
// own policy: the page itself is served from the attachment scheme (a data address holds only
// about 2 MB, and a long thread is more); every request the page makes passes the
// interceptor, which lets through the document itself and the attachment scheme, sends the inline images the page names
// to that scheme (served by the model, so the picture's own address is never asked) and blocks the rest; every
// navigation is decided here (attachment links to the model, web and mail links to the desktop, everything else
// refused).
class MailContent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(EmailModel* model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(QQuickWebEngineProfile* profile READ profile WRITE setProfile NOTIFY profileChanged)
  // The addresses blocked so far, oldest first.
  Q_PROPERTY(QStringList blocked READ blocked NOTIFY blockedChanged)
  // The navigations refused so far (links handed elsewhere are not among them).
  Q_PROPERTY(QStringList refused READ refused NOTIFY refusedChanged)

public:
  static constexpr const char* kScheme = "lumora-attachment";
  // The host of the page addresses; attachment ids are the hosts of the others.
  static constexpr const char* kPageHost = "thread-page";

  explicit MailContent(QObject* parent = nullptr);
  ~MailContent() override;

  // Before the application object exists: the web engine shares the window's graphics
  // context and knows the attachment scheme.
  static void prepare();

  EmailModel* model() const { return model_; }
  void setModel(EmailModel* model);
  QQuickWebEngineProfile* profile() const { return profile_; }
  void setProfile(QQuickWebEngineProfile* profile);
  const QStringList& blocked() const { return blocked_; }
  const QStringList& refused() const { return refused_; }

  // The web view is about to load a page of its own: that one navigation is let through.
  Q_INVOKABLE void expectLoad() { expecting_ = true; }
  // Whether `html` is not the page published last; before the first page it always is not.
  Q_INVOKABLE bool differs(const QString& html) const { return !shown_ || *shown_ != html; }
  // Keeps `html` as the page to serve and gives its address (a new one for every page).
  Q_INVOKABLE QUrl publish(const QString& html);
  // Whether `url` is the page published last (an anchor within it included).
  Q_INVOKABLE bool isPage(const QUrl& url) const;
  Q_INVOKABLE void decide(QWebEngineNavigationRequest* request);
  // A link that asks for a window of its own: routed like a followed link, no window opens.
  Q_INVOKABLE void newWindow(QWebEngineNewWindowRequest* request);

  // The request filter's rule, exposed for tests: the address to load instead (empty: as is),
  // or nothing when the request is blocked.
  enum class Verdict { allow, redirect, block };
  Verdict judge(const QUrl& url, QUrl* redirect) const;

signals:
  void modelChanged();
  void profileChanged();
  void blockedChanged();
  void refusedChanged();
  // A link was handed to the desktop.
  void routed(const QUrl& url);

private:
  class Interceptor;
  class SchemeHandler;
  void note(const QUrl& url);
  void refuse(QWebEngineNavigationRequest* request);
  void follow(const QUrl& url);

  QPointer<EmailModel> model_;
  QPointer<QQuickWebEngineProfile> profile_;
  Interceptor* interceptor_;
  SchemeHandler* handler_;
  QStringList blocked_;
  QStringList refused_;
  bool expecting_ = false;
  std::optional<QString> shown_;
  QByteArray page_;
  QUrl pageUrl_;
  int pages_ = 0;
};
