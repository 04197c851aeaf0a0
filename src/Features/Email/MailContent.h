#pragma once

#include "MailReaderPort.h"
#include "Model/Email/EmailReader.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What keeps a received mail inside the reader's web view, beside the sanitiser and the page's
// own policy: the page itself is served from the attachment scheme (a data address holds only
// about 2 MB, and a long thread is more); every request the page makes passes the
// interceptor, which lets through the document itself and the attachment scheme, sends the inline images the page names
// to that scheme (served by the model, so the picture's own address is never asked) and blocks the rest; every
// navigation is decided here (attachment links to the model, web and mail links to the desktop, everything else
// refused). The web engine's side of it (the filter, the scheme's handler, the view's requests)
// is in the reader's own module, which asks here through MailReaderPort.
class MailContent : public QObject, public MailReaderPort {
  Q_OBJECT
  Q_INTERFACES(MailReaderPort)
  QML_ELEMENT
  Q_PROPERTY(EmailReader* thread READ thread WRITE setThread NOTIFY threadChanged)
  // The addresses blocked so far, oldest first.
  Q_PROPERTY(QStringList blocked READ blocked NOTIFY blockedChanged)
  // The navigations refused so far (links handed elsewhere are not among them).
  Q_PROPERTY(QStringList refused READ refused NOTIFY refusedChanged)

public:
  // The host of the page addresses; attachment ids are the hosts of the others.
  static constexpr const char* kPageHost = "thread-page";

  explicit MailContent(QObject* parent = nullptr);

  EmailReader* thread() const { return thread_; }
  void setThread(EmailReader* thread);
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

  // The request filter's rule, exposed for tests: the address to load instead (empty: as is),
  // or nothing when the request is blocked.
  Verdict judge(const QUrl& url, QUrl* redirect) const;

  Verdict filter(const QUrl& url, QUrl* redirect) override;
  void serve(const QUrl& url, bool get, QObject* job, Reply reply) override;
  bool navigate(const QUrl& url, bool mainFrame, bool linkClicked) override;
  // Routed like a followed link; no window opens.
  void openWindow(const QUrl& url, bool userInitiated) override;

signals:
  void threadChanged();
  void blockedChanged();
  void refusedChanged();
  // A link was handed to the desktop.
  void routed(const QUrl& url);

private:
  void note(const QUrl& url);
  void refuse(const QUrl& url);
  void follow(const QUrl& url);

  QPointer<EmailReader> thread_;
  QStringList blocked_;
  QStringList refused_;
  bool expecting_ = false;
  std::optional<QString> shown_;
  QByteArray page_;
  QUrl pageUrl_;
  int pages_ = 0;
};
