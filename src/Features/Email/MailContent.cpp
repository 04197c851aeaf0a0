/*
 * Decides what a displayed mail may load and where its links lead. publish stores the HTML under a
 * new URL, filter rules on requests, and serve answers from the page bytes or the thread's
 * attachments. navigate keeps the view on the published page and hands clicked links to follow.
 * The thread may be null, and then no attachment or inline image is found.
 */
#include "MailContent.h"

#include "MailEngine.h"

#include "Model/Email/EmailModel.h"
#include "Platform/SystemOpener.h"
#include "Services/Detach.h"
#include "Services/Log.h"

MailContent::MailContent(QObject* parent) : QObject(parent) {
  // Made before the view's profile: the engine's start-up is decided before Chromium starts.
  startMailEngine();
}

QUrl MailContent::publish(const QString& html) {
  shown_ = html;
  page_ = html.toUtf8();
  QUrl url;
  url.setScheme(QLatin1String(kScheme));
  url.setHost(QLatin1String(kPageHost));
  // The counter rises first, so each publish gets its own path: after /4 comes /5, even for
  // identical HTML. A URL from an earlier publish then no longer passes isPage.
  url.setPath(QLatin1Char('/') + QString::number(++pages_));
  pageUrl_ = url;
  return url;
}

bool MailContent::isPage(const QUrl& url) const {
  // The fragment is dropped before comparing, so /5#top still counts as page /5. Before the first
  // publish nothing matches.
  return !pageUrl_.isEmpty() && url.adjusted(QUrl::RemoveFragment) == pageUrl_;
}

void MailContent::setThread(EmailReader* thread) {
  if (thread == thread_)
    return;
  thread_ = thread;
  emit threadChanged();
}

MailContent::Verdict MailContent::judge(const QUrl& url, QUrl* redirect) const {
  const QString scheme = url.scheme();
  // The document itself, embedded data and the blank page.
  if (isPage(url) || scheme == QLatin1String("data") || scheme == QLatin1String("about"))
    return Verdict::allow;
  if (scheme == QLatin1String(kScheme))
    return thread_ && thread_->attachmentById(url.host()) ? Verdict::allow : Verdict::block;
  if (thread_) {
    const QHash<QString, QString> images = thread_->inlineImages();
    // Inline images are keyed by the full URL as the mail writes it. The value becomes the host of
    // a kScheme URL, which serve later reads back as the attachment id.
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
  // The query and user info are cut off, so tokens or passwords in them reach neither the log nor
  // the list.
  const QString text = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
  Log::write(QStringLiteral("[email reader] blocked ") + text);
  blocked_.append(text);
  emit blockedChanged();
}

void MailContent::refuse(const QUrl& url) {
  const QString text = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
  Log::write(QStringLiteral("[email reader] refused ") + text);
  refused_.append(text);
  emit refusedChanged();
}

void MailContent::follow(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme == QLatin1String(kScheme)) {
    if (!url.host().isEmpty() && thread_)
      thread_->openAttachment(url.host());
    return;
  }
  if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto")) {
    if (SystemOpener* opener = SystemOpener::shared())
      opener->openUrl(url);
    // Emitted even when there is no opener, so a listener still learns of the link.
    emit routed(url);
  }
}

MailContent::Verdict MailContent::filter(const QUrl& url, QUrl* redirect) {
  const Verdict verdict = judge(url, redirect);
  if (verdict == Verdict::block)
    note(url);
  return verdict;
}

void MailContent::serve(const QUrl& url, bool get, QObject* job, Reply reply) {
  using Kind = Answer::Kind;
  if (isPage(url) && get) {
    reply(Answer{Kind::body, QByteArrayLiteral("text/html;charset=utf-8"), page_});
    return;
  }
  const QString id = url.host();
  // The attachment is looked up again here, as the thread may have changed since the request was
  // judged.
  const std::optional<EmailAttachmentView> attachment = thread_ ? thread_->attachmentById(id) : std::nullopt;
  if (!attachment || !get) {
    reply(Answer{});
    return;
  }
  QPointer<QObject> pending(job);
  const QByteArray mime =
      attachment->contentType ? attachment->contentType->toUtf8() : QByteArrayLiteral("application/octet-stream");
  detach(thread_.data(), QStringLiteral("email attachment"),
         [pending, id, mime, reply = std::move(reply)](QPointer<EmailReader> self) -> QCoro::Task<void> {
           QByteArray data;
           try {
             // The page may be gone by the answer; the job with it.
             auto download = guarded(pending, self->attachmentBytes(id));
             data = co_await std::move(download);
           } catch (const std::exception& e) {
             // The failure is answered only while the job exists, then rethrown so that it also
             // leaves the coroutine.
             if (pending)
               reply(Answer{Kind::failed, {}, {}});
             throw;
           }
           // An attachment that arrives with no bytes gets the same default answer as an unknown
           // id.
           reply(data.isEmpty() ? Answer{} : Answer{Kind::body, mime, data});
         });
}

bool MailContent::navigate(const QUrl& url, bool mainFrame, bool linkClicked) {
  const QString scheme = url.scheme();
  // The expectation is used up by whichever navigation comes next, even one in a subframe or one
  // refused below. A later load of the same page URL therefore passes only with a fragment.
  const bool ours = expecting_ && mainFrame;
  expecting_ = false;
  if (url.isEmpty()) {
    refuse(url);
    return false;
  }
  // The page handed over by the view, and anchors within it.
  if (scheme == QLatin1String("about") || (isPage(url) && (ours || url.hasFragment())))
    return true;
  // Redirects, scripts and other moves without a click end here, whatever their scheme.
  if (!linkClicked) {
    refuse(url);
    return false;
  }
  if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto") ||
      (scheme == QLatin1String(kScheme) && !url.host().isEmpty())) {
    // The link opens elsewhere and false stops the view itself, so the mail stays on show.
    follow(url);
    return false;
  }
  refuse(url);
  return false;
}

void MailContent::openWindow(const QUrl& url, bool userInitiated) {
  // No window is created here: a user's request is treated like a clicked link, and others are
  // dropped without a record.
  if (userInitiated)
    follow(url);
}
