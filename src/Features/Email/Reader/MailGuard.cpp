/*
 * Turns the web engine's callbacks into calls on MailReaderPort, and the answers back into engine
 * actions. The interceptor and the scheme handler keep only a pointer to their MailGuard and ask
 * it for the port at each request, so a content that is set, replaced or destroyed takes effect
 * with the next one. Without a port, requests are blocked or failed, navigations rejected and new
 * windows ignored. Setting a profile hooks both into it; replacing it or destroying the guard
 * unhooks them.
 */
#include "MailGuard.h"

#include "MailReaderPort.h"

#include <QBuffer>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {
// Once, before the engine starts (a later registration is ignored). The page's policy names the
// inline images by their https address; the filter sends those here, so this scheme must not be
// held to it. It only ever serves the open thread's own attachments.
void registerScheme() {
  static bool done = false;
  if (done)
    return;
  done = true;
  QWebEngineUrlScheme scheme(MailReaderPort::kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}
} // namespace

class MailGuard::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
  explicit Interceptor(MailGuard* owner) : QWebEngineUrlRequestInterceptor(owner), owner_(owner) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    MailReaderPort* port = owner_->port();
    QUrl target;
    // No port counts as a block, so nothing loads without having been judged.
    switch (port ? port->filter(info.requestUrl(), &target) : MailReaderPort::Verdict::block) {
    case MailReaderPort::Verdict::allow:
      return;
    case MailReaderPort::Verdict::redirect:
      info.redirect(target);
      return;
    case MailReaderPort::Verdict::block:
      info.block(true);
      return;
    }
  }

private:
  MailGuard* owner_;
};

class MailGuard::SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
  explicit SchemeHandler(MailGuard* owner) : QWebEngineUrlSchemeHandler(owner), owner_(owner) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    MailReaderPort* port = owner_->port();
    if (!port) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The answer may come after the engine has dropped the job; the pointer then reads null and
    // the answer is discarded.
    QPointer<QWebEngineUrlRequestJob> pending(job);
    port->serve(job->requestUrl(), job->requestMethod() == "GET", job, [pending](const MailReaderPort::Answer& a) {
      if (!pending)
        return;
      switch (a.kind) {
      case MailReaderPort::Answer::Kind::body: {
        // The engine reads the buffer after this callback has returned, so it lives on the heap as
        // a child of the job and goes with it.
        auto* body = new QBuffer(pending);
        body->setData(a.body);
        body->open(QIODevice::ReadOnly);
        pending->reply(a.mime, body);
        return;
      }
      case MailReaderPort::Answer::Kind::notFound:
        pending->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      case MailReaderPort::Answer::Kind::failed:
        pending->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
      }
    });
  }

private:
  MailGuard* owner_;
};

MailGuard::MailGuard(QObject* parent)
    : QObject(parent), interceptor_(new Interceptor(this)), handler_(new SchemeHandler(this)) {
  registerScheme();
}

MailGuard::~MailGuard() {
  // Both hooks are children of this object and are deleted after this body, by ~QObject, so the
  // profile must let go of them first. A profile that died earlier reads as null here.
  if (profile_) {
    profile_->setUrlRequestInterceptor(nullptr);
    profile_->removeUrlSchemeHandler(handler_);
  }
}

// The cast compares the interface id, not the C++ type; it gives null for no content, a destroyed
// one, or one with another id.
MailReaderPort* MailGuard::port() const { return qobject_cast<MailReaderPort*>(content_.data()); }

void MailGuard::setContent(QObject* content) {
  if (content == content_)
    return;
  content_ = content;
  if (content && !port())
    qWarning("MailGuard: the content is not a MailReaderPort of this build: every request is refused");
  emit contentChanged();
}

void MailGuard::setProfile(QQuickWebEngineProfile* profile) {
  if (profile == profile_)
    return;
  if (profile_) {
    profile_->setUrlRequestInterceptor(nullptr);
    profile_->removeUrlSchemeHandler(handler_);
  }
  profile_ = profile;
  if (profile_) {
    profile_->setUrlRequestInterceptor(interceptor_);
    profile_->installUrlSchemeHandler(MailReaderPort::kScheme, handler_);
  }
  emit profileChanged();
}

void MailGuard::decide(QWebEngineNavigationRequest* request) {
  if (!request)
    return;
  MailReaderPort* p = port();
  const bool linkClicked = request->navigationType() == QWebEngineNavigationRequest::LinkClickedNavigation;
  // A missing port falls through to reject().
  if (p && p->navigate(request->url(), request->isMainFrame(), linkClicked))
    request->accept();
  else
    request->reject();
}

void MailGuard::newWindow(QWebEngineNewWindowRequest* request) {
  if (request && port())
    port()->openWindow(request->requestedUrl(), request->isUserInitiated());
}
