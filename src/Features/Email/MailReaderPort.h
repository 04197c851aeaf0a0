#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

// What the reader's web engine module (Vantik.MailReader, a plugin loaded with the first mail
// shown) asks of the app's MailContent. The plugin links Qt alone and reaches the app through
// these virtual calls, never by symbol, so the program maps no web engine library until then.
// Header only. Any change here bumps the interface id, so that a plugin of another build is
// refused (the reader then shows the plain text) rather than called wrongly.
class MailReaderPort {
public:
  // The scheme of the page and of its attachments (an attachment's id is the host).
  static constexpr const char* kScheme = "lumora-attachment";
  enum class Verdict { allow, redirect, block };
  // One answer of the attachment scheme.
  struct Answer {
    enum class Kind { body, notFound, failed };
    Kind kind = Kind::notFound;
    QByteArray mime;
    QByteArray body;
  };
  using Reply = std::function<void(const Answer&)>;

  virtual ~MailReaderPort() = default;

  // The request filter: whether a request the page makes loads as it is, loads `*redirect`
  // instead, or is blocked (and noted as blocked).
  virtual Verdict filter(const QUrl& url, QUrl* redirect) = 0;
  // A request of the attachment scheme (`get`: its method is GET), answered through `reply` now
  // or later; nothing is answered once `job` is gone.
  virtual void serve(const QUrl& url, bool get, QObject* job, Reply reply) = 0;
  // Whether the view goes ahead with a navigation; links are handed elsewhere and refused here.
  virtual bool navigate(const QUrl& url, bool mainFrame, bool linkClicked) = 0;
  // A link that asks for a window of its own.
  virtual void openWindow(const QUrl& url, bool userInitiated) = 0;
};

#define VANTIK_MAIL_READER_PORT_IID "app.vantik.MailReaderPort/1"
Q_DECLARE_INTERFACE(MailReaderPort, VANTIK_MAIL_READER_PORT_IID)
