#include "MailContent.h"

#include "MailEngine.h"

#include "Model/Email/EmailModel.h"
#include "Platform/SystemOpener.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QQuickWebEngineProfile>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick>

class MailContent::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
  explicit Interceptor(MailContent* owner) : QWebEngineUrlRequestInterceptor(owner), owner_(owner) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    QUrl target;
    switch (owner_->judge(info.requestUrl(), &target)) {
    case Verdict::allow:
      return;
    case Verdict::redirect:
      info.redirect(target);
      return;
    case Verdict::block:
      info.block(true);
      owner_->note(info.requestUrl());
      return;
    }
  }

private:
  MailContent* owner_;
};

class MailContent::SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
  explicit SchemeHandler(MailContent* owner) : QWebEngineUrlSchemeHandler(owner), owner_(owner) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (owner_->isPage(job->requestUrl()) && job->requestMethod() == "GET") {
      auto* body = new QBuffer(job);
      body->setData(owner_->page_);
      body->open(QIODevice::ReadOnly);
      job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
      return;
    }
    EmailModel* model = owner_->model();
    const QString id = job->requestUrl().host();
    const std::optional<EmailAttachmentView> attachment = model ? model->attachmentById(id) : std::nullopt;
    if (!attachment || job->requestMethod() != "GET") {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    QPointer<QWebEngineUrlRequestJob> pending(job);
    const QByteArray mime =
        attachment->contentType ? attachment->contentType->toUtf8() : QByteArrayLiteral("application/octet-stream");
    detach(model, QStringLiteral("email attachment"),
           [pending, id, mime](QPointer<EmailModel> self) -> QCoro::Task<void> {
             QByteArray data;
             try {
               // The page may be gone by the answer; the job with it.
               auto download = guarded(pending, self->attachmentBytes(id));
               data = co_await std::move(download);
             } catch (const std::exception& e) {
               if (pending)
                 pending->fail(QWebEngineUrlRequestJob::RequestFailed);
               throw;
             }
             if (data.isEmpty()) {
               pending->fail(QWebEngineUrlRequestJob::UrlNotFound);
               co_return;
             }
             auto* body = new QBuffer(pending);
             body->setData(data);
             body->open(QIODevice::ReadOnly);
             pending->reply(mime, body);
           });
  }

private:
  MailContent* owner_;
};

MailContent::MailContent(QObject* parent)
    : QObject(parent), interceptor_(new Interceptor(this)), handler_(new SchemeHandler(this)) {
  // Made before the view's profile: the engine's start-up is decided before Chromium starts.
  startMailEngine();
}

MailContent::~MailContent() {
  if (profile_) {
    profile_->setUrlRequestInterceptor(nullptr);
    profile_->removeUrlSchemeHandler(handler_);
  }
}

void MailContent::prepare() {
  // The attachment id is the host. The page's policy names the inline images by their https
  // address; the interceptor sends those here, so this scheme must not be held to it. It only
  // ever serves the open thread's own attachments.
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
  QtWebEngineQuick::initialize();
}

QUrl MailContent::publish(const QString& html) {
  shown_ = html;
  page_ = html.toUtf8();
  QUrl url;
  url.setScheme(QLatin1String(kScheme));
  url.setHost(QLatin1String(kPageHost));
  url.setPath(QLatin1Char('/') + QString::number(++pages_));
  pageUrl_ = url;
  return url;
}

bool MailContent::isPage(const QUrl& url) const {
  return !pageUrl_.isEmpty() && url.adjusted(QUrl::RemoveFragment) == pageUrl_;
}

void MailContent::setModel(EmailModel* model) {
  if (model == model_)
    return;
  model_ = model;
  emit modelChanged();
}

void MailContent::setProfile(QQuickWebEngineProfile* profile) {
  if (profile == profile_)
    return;
  if (profile_) {
    profile_->setUrlRequestInterceptor(nullptr);
    profile_->removeUrlSchemeHandler(handler_);
  }
  profile_ = profile;
  if (profile_) {
    profile_->setUrlRequestInterceptor(interceptor_);
    profile_->installUrlSchemeHandler(kScheme, handler_);
  }
  emit profileChanged();
}

MailContent::Verdict MailContent::judge(const QUrl& url, QUrl* redirect) const {
  const QString scheme = url.scheme();
  // The document itself, embedded data and the blank page.
  if (isPage(url) || scheme == QLatin1String("data") || scheme == QLatin1String("about"))
    return Verdict::allow;
  if (scheme == QLatin1String(kScheme))
    return model_ && model_->attachmentById(url.host()) ? Verdict::allow : Verdict::block;
  if (model_) {
    const QHash<QString, QString> images = model_->inlineImages();
    const auto it = images.constFind(url.toString());
    if (it != images.constEnd()) {
      if (redirect) {
        QUrl local;
        local.setScheme(QLatin1String(kScheme));
        local.setHost(*it);
        *redirect = local;
      }
      return Verdict::redirect;
    }
  }
  return Verdict::block;
}

void MailContent::note(const QUrl& url) {
  const QString text = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
  Log::write(QStringLiteral("[email reader] blocked ") + text);
  blocked_.append(text);
  emit blockedChanged();
}

void MailContent::refuse(QWebEngineNavigationRequest* request) {
  request->reject();
  const QString text = request->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
  Log::write(QStringLiteral("[email reader] refused ") + text);
  refused_.append(text);
  emit refusedChanged();
}

void MailContent::follow(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme == QLatin1String(kScheme)) {
    if (!url.host().isEmpty() && model_)
      model_->openAttachmentById(url.host());
    return;
  }
  if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto")) {
    if (SystemOpener* opener = SystemOpener::shared())
      opener->openUrl(url);
    emit routed(url);
  }
}

void MailContent::decide(QWebEngineNavigationRequest* request) {
  if (!request)
    return;
  const QUrl url = request->url();
  const QString scheme = url.scheme();
  const bool ours = expecting_ && request->isMainFrame();
  expecting_ = false;
  if (url.isEmpty()) {
    refuse(request);
    return;
  }
  // The page handed over by the view, and anchors within it.
  if (scheme == QLatin1String("about") || (isPage(url) && (ours || url.hasFragment()))) {
    request->accept();
    return;
  }
  if (request->navigationType() != QWebEngineNavigationRequest::LinkClickedNavigation) {
    refuse(request);
    return;
  }
  if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto") ||
      (scheme == QLatin1String(kScheme) && !url.host().isEmpty())) {
    request->reject();
    follow(url);
    return;
  }
  refuse(request);
}

void MailContent::newWindow(QWebEngineNewWindowRequest* request) {
  if (request && request->isUserInitiated())
    follow(request->requestedUrl());
}
