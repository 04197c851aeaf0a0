/*
 * Runs one update cycle at a time: the feed is fetched and parsed, the newest suitable release is
 * kept in found_, and that release is downloaded to a temporary file, verified and staged with the
 * installer. Checks come from a repeating timer loop or from the user, and both end in check(),
 * which may go on into download(). The two coroutines share busy_, which keeps them from
 * overlapping, and userInitiated_, which decides whether a failure is shown or falls back to idle.
 * Since the updater may be destroyed while either one waits for the network, they test a QPointer
 * before touching members again.
 */
#include "Platform/Update/Updater.h"

#include "Core/Api/ReplyWatch.h"
#include "Core/Config/TrustedCa.h"
#include "Platform/Update/UpdateInstaller.h"
#include "Platform/Update/UpdateSignature.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

namespace {
// Keeps nothing: the feed and the downloads carry no cookies.
class NoCookies final : public QNetworkCookieJar {
public:
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

QNetworkRequest requestFor(const QUrl& url) {
  QNetworkRequest request(url);
  request.setSslConfiguration(TrustedCa::configuration());
  // Redirects may not leave https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // A cached copy of the feed could hide a newer release, so the request goes to the network.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  return request;
}

bool secure(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
} // namespace

Updater::Updater(QByteArray publicKey, UpdateInstaller* installer, QString runningVersion, FeedSource feed,
                 QObject* parent)
    : QObject(parent), key_(std::move(publicKey)), installer_(installer), running_(std::move(runningVersion)),
      feed_(std::move(feed)), network_(std::make_unique<QNetworkAccessManager>()) {
  // The manager takes ownership of the jar, so it is not deleted here.
  network_->setCookieJar(new NoCookies);
  network_->setCache(nullptr);
}

Updater::~Updater() {
  // The loop tests its stop token before it uses its pointer, so stopping it here keeps it from
  // calling into a destroyed updater.
  if (loop_)
    loop_->requestStop();
}

void Updater::setState(State state) {
  if (state == state_)
    return;
  state_ = state;
  emit stateChanged();
}

void Updater::fail(const QString& why) {
  failure_ = why;
  Log::failure(QStringLiteral("update"), why);
  // A failed background check bothers nobody.
  setState(userInitiated_ ? State::failed : State::idle);
}

void Updater::start() {
  if (started_)
    return;
  started_ = true;
  scheduleChecks();
}

void Updater::setAutomaticChecks(bool on) {
  if (on == automaticChecks_)
    return;
  automaticChecks_ = on;
  scheduleChecks();
}

void Updater::setCheckInterval(double seconds) {
  if (seconds == interval_)
    return;
  interval_ = seconds;
  scheduleChecks();
}

void Updater::scheduleChecks() {
  // A running loop holds its own copy of the interval, so a change takes effect by replacing the
  // loop. The wait then starts afresh: with the default of 4 hours, a change made after 3 hours
  // puts the next check 4 hours away. Starting also waits one full interval before the first
  // check.
  if (loop_) {
    loop_->requestStop();
    loop_.reset();
  }
  if (!started_ || !automaticChecks_)
    return;
  loop_.emplace();
  detach(this, QStringLiteral("update check"), [interval = interval_, stop = loop_->token()](QPointer<Updater> self) {
    return checkLoop(self, interval, stop);
  });
}

QCoro::Task<void> Updater::checkLoop(QPointer<Updater> self, double interval, StopToken stop) {
  for (;;) {
    auto wait = guarded(self, Clock::shared().sleep(interval, stop));
    const bool due = co_await std::move(wait);
    // The stop may be requested after the sleep has already run out, so the token is tested as
    // well as the result.
    if (!due || stop.stopRequested())
      co_return;
    self->checkInBackground();
  }
}

void Updater::checkInBackground() {
  // A tick that meets a running check or download is dropped, not queued; the loop tries again one
  // interval later.
  if (busy_)
    return;
  detach(this, QStringLiteral("update check"), [](QPointer<Updater> self) { return self->check(false); });
}

void Updater::checkForUpdates() {
  if (busy_) {
    // The check under way now answers the user.
    userInitiated_ = true;
    return;
  }
  detach(this, QStringLiteral("update check"), [](QPointer<Updater> self) { return self->check(true); });
}

void Updater::install() {
  // dismiss() leaves found_ in place but sets the state to idle, so a dismissed release cannot be
  // installed until another check offers it again.
  if (busy_ || !found_ || state_ != State::available)
    return;
  // Makes fail() show a failed download even if a background check found the release.
  userInitiated_ = true;
  detach(this, QStringLiteral("update download"), [](QPointer<Updater> self) { return self->download(); });
}

void Updater::dismiss() {
  if (busy_)
    return;
  setState(State::idle);
}

QCoro::Task<void> Updater::check(bool byUser) {
  if (busy_)
    co_return;
  QPointer<Updater> self(this);
  // Set before the first suspension, so a second call made while the reply is pending returns at
  // once.
  busy_ = true;
  userInitiated_ = byUser;
  failure_.clear();
  setState(State::checking);
  // Without a feed source the URL stays empty, which secure() rejects below.
  const Feed feed = feed_ ? feed_() : Feed{};
  const QUrl url(feed.url.value_or(QString()), QUrl::StrictMode);
  if (!secure(url)) {
    busy_ = false;
    fail(QStringLiteral("no update feed"));
    co_return;
  }
  QNetworkReply* reply = network_->get(requestFor(url));
  ReplyLimits limits;
  limits.maxBytes = kMaxFeedBytes;
  auto watching = watchReply(reply, limits);
  const ReplyOutcome outcome = co_await std::move(watching);
  const QNetworkReply::NetworkError error = reply->error();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString errorText = reply->errorString();
  reply->deleteLater();
  // From here on members are used, so the coroutine must end if the updater was destroyed during
  // the wait.
  if (!self)
    co_return;
  // Cleared before the result is handled, because download() returns at once while busy_ is set.
  busy_ = false;
  if (outcome.end != ReplyEnd::finished) {
    fail(QStringLiteral("feed: ") + describeLimit(outcome.end, limits));
    co_return;
  }
  // The status is 0 when no HTTP response arrived, and the network error text is reported instead.
  // A 404 gives "feed: status 404".
  if (error != QNetworkReply::NoError || status != 200) {
    fail(QStringLiteral("feed: ") + (status ? QStringLiteral("status ") + QString::number(status) : errorText));
    co_return;
  }
  const std::optional<QList<AppcastItem>> items = Appcast::parse(outcome.body);
  if (!items) {
    fail(QStringLiteral("feed: not an appcast"));
    co_return;
  }
  // This also clears an earlier find when the feed no longer offers anything newer.
  found_ = Appcast::newest(*items, running_, feed.channels);
  if (!found_) {
    // Reads the member and not byUser, since checkForUpdates() may have claimed this check while
    // the feed was loading.
    setState(userInitiated_ ? State::upToDate : State::idle);
    co_return;
  }
  Log::write(QStringLiteral("[update] ") + found_->version + QStringLiteral(" available"));
  if (installer_ && installer_->kind() == UpdateInstaller::Kind::packageManaged) {
    setState(State::packageManaged);
    co_return;
  }
  // A release staged earlier is not downloaded a second time.
  if (installer_ && installer_->stagedVersion() == found_->version) {
    setState(State::ready);
    co_return;
  }
  if (!userInitiated_ && automaticDownloads_) {
    auto fetching = download();
    co_await std::move(fetching);
    co_return;
  }
  setState(State::available);
}

QCoro::Task<void> Updater::download() {
  if (busy_ || !found_ || !installer_ || installer_->kind() != UpdateInstaller::Kind::selfContained)
    co_return;
  QPointer<Updater> self(this);
  // The copy lives in the coroutine frame, so the length, version and signatures used after the
  // wait belong to the same feed item.
  const AppcastItem item = *found_;
  busy_ = true;
  failure_.clear();
  progress_ = 0;
  emit progressChanged();
  setState(State::downloading);
  // A declared length above 512 MiB is refused before a file or request exists. An item without a
  // length passes here and is held to the same cap while it arrives.
  if (item.length && *item.length > kMaxDownloadBytes) {
    busy_ = false;
    fail(QStringLiteral("download larger than allowed"));
    co_return;
  }
  // Written to its file as it arrives, never held whole in memory.
  const QString file = installer_->downloadFolder() + QStringLiteral("/download-") +
                       QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
  auto out = std::make_shared<QFile>(file);
  // NewOnly makes the open fail if the name is already taken, so no existing file is overwritten,
  // and only the owner gets access.
  if (!out->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    busy_ = false;
    fail(QStringLiteral("download: cannot be written"));
    co_return;
  }
  QNetworkReply* reply = network_->get(requestFor(item.url));
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    // Progress stays at 0 while the total is unknown; 30 of 120 bytes gives 0.25.
    const double p = total > 0 ? double(received) / double(total) : 0;
    if (p != progress_) {
      progress_ = p;
      emit progressChanged();
    }
  });
  ReplyLimits limits;
  limits.maxBytes = item.length ? *item.length : kMaxDownloadBytes;
  limits.silence = 60;
  limits.deadline = 3600;
  auto watching =
      watchReply(reply, limits, {}, [out](const QByteArray& piece) { return out->write(piece) == piece.size(); });
  const ReplyOutcome outcome = co_await std::move(watching);
  const QNetworkReply::NetworkError error = reply->error();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString errorText = reply->errorString();
  const QVariant promised = reply->header(QNetworkRequest::ContentLengthHeader);
  reply->deleteLater();
  // Flushed before closing so that an error in writing the last buffered bytes is noticed.
  const bool written = out->flush();
  out->close();
  // The name is random and known only here, so the partial file is removed even when the updater
  // is gone.
  if (!self) {
    QFile::remove(file);
    co_return;
  }
  busy_ = false;
  // What arrived, of how much: a download that broke off says so.
  const std::optional<qint64> expected = item.length          ? item.length
                                         : promised.isValid() ? std::optional<qint64>(promised.toLongLong())
                                                              : std::nullopt;
  const QString arrived = expected ? QStringLiteral("%1 of %2 bytes").arg(outcome.received).arg(*expected)
                                   : QStringLiteral("%1 bytes").arg(outcome.received);
  QString why;
  // The first matching cause is reported. With 400 of 1000 bytes received, a network error gives
  // "broke off after 400 of 1000 bytes", while a clean end gives "incomplete: 400 of 1000 bytes".
  // If neither the feed nor the server named a length, the size test is skipped.
  if (outcome.end != ReplyEnd::finished)
    why = describeLimit(outcome.end, limits);
  else if (status != 0 && status != 200)
    why = QStringLiteral("status ") + QString::number(status);
  else if (error != QNetworkReply::NoError)
    why = QStringLiteral("broke off after ") + arrived + QStringLiteral(" (") + errorText + QLatin1Char(')');
  else if (expected && outcome.received != *expected)
    why = QStringLiteral("incomplete: ") + arrived;
  else if (!written)
    why = QStringLiteral("cannot be written");
  if (!why.isEmpty()) {
    QFile::remove(file);
    fail(QStringLiteral("download: ") + why);
    co_return;
  }
  // Nothing is done with the file before both its signatures hold: its bytes, and the
  // version the feed names together with those bytes.
  if (!UpdateSignature::verifyRelease(key_, file, item.version, item.signature, item.versionSignature)) {
    QFile::remove(file);
    // For a background download fail() sets idle first, and the setState() below then raises it to
    // failed.
    fail(item.signature.isEmpty() || item.versionSignature.isEmpty()
             ? QStringLiteral("download ") + item.version + QStringLiteral(" is not signed: refused")
             : QStringLiteral("download ") + item.version + QStringLiteral(" does not match its signature: refused"));
    // A refused download is said even to a background check: it may be an attack.
    setState(State::failed);
    co_return;
  }
  if (!installer_->stage(file, item.version, item.signature, item.versionSignature)) {
    fail(QStringLiteral("download: cannot be kept"));
    co_return;
  }
  // Set explicitly, as a reply without a known total has left progress at 0.
  progress_ = 1;
  emit progressChanged();
  setState(State::ready);
}
