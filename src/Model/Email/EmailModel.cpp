/*
 * Holds the section's state and keeps its thread list current: a Poller repeats load() for the
 * first page, and loadOlder() adds further pages on request. Each list request carries the
 * generation it was made under; reload() raises that number, so rows for an earlier folder, search
 * or mailbox are dropped on arrival. setInputs() must supply an API and a workspace before
 * anything is asked, and activate() starts the polling. Changes to the rows or the connection pass
 * through setters that refresh the derived state through updateDerived().
 */
#include "Model/Email/EmailModel.h"

#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Poller.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// An undated thread counts as older than any dated one, which puts it last when sorting and below
// any dated cutoff in merge().
qint64 timeOf(const EmailThreadSummary& t) {
  return t.lastMessageAt ? t.lastMessageAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

// Members are built in declaration order, so the plain fields such as inputs_ and unsent_ exist
// before the four parts receive a reference to this model.
EmailModel::EmailModel(QObject* parent)
    : QObject(parent), threads_(*this), reader_(*this), compose_(*this), reply_(*this) {
  connect(&threads_, &EmailThreads::loadingChanged, this, &EmailModel::loadingChanged);
}

EmailModel::~EmailModel() {
  // Work still in flight resumes into a closed model and leaves it alone.
  life_.requestStop();
  // closed() is already true at this point, so a load cancelled by this reset skips endLoad().
  poller_.reset();
  threads_.stopSearch();
}

void EmailModel::setInputs(EmailInputs inputs) {
  // Both comparisons must be made before the move below overwrites the old inputs.
  const bool sameMailbox = inputs.api == inputs_.api && inputs.workspaceId == inputs_.workspaceId;
  const bool attachChanged = inputs.canAttachFiles != inputs_.canAttachFiles;
  inputs_ = std::move(inputs);
  reader_.stringsChanged();
  if (attachChanged)
    emit canAttachFilesChanged();
  if (sameMailbox)
    return;
  reload();
  // Without a poller the section has not been started, and start() will make this check itself.
  if (poller_ && ready())
    detach(this, QStringLiteral("email connection"), [](QPointer<EmailModel> self) { return checkConnection(self); });
}

void EmailModel::log(const QString& area, const std::exception& error) const {
  Log::failure(area, errorDescription(error));
}

// --- Start and stop ---

void EmailModel::start() {
  // A second start would replace the running poller and check the connection again.
  if (poller_)
    return;
  QPointer<EmailModel> self(this);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("email"), [] { return kPollInterval; }, [self](StopToken stop) { return load(self, stop); },
      isTransport);
  poller_->start();
  detach(this, QStringLiteral("email connection"), [](QPointer<EmailModel> guard) { return checkConnection(guard); });
  threads_.applySearch();
}

void EmailModel::activate() {
  if (shown_.activate())
    start();
}

void EmailModel::deactivate() {
  if (shown_.deactivate())
    stop();
}

void EmailModel::stop() {
  // The panes count again from nothing: the next activate() starts the loops.
  shown_ = ActiveCount();
  poller_.reset();
  threads_.stopSearch();
}

void EmailModel::refresh() { kickPoller(); }

void EmailModel::kickPoller() {
  // Without a poller this does nothing: a reload() while stopped just resets the list, and the
  // next start() fetches it.
  if (poller_)
    poller_->kick();
}

QCoro::Task<void> EmailModel::nextTurn() { co_await NextTurn{}; }

// --- First page ---

QCoro::Task<void> EmailModel::load(QPointer<EmailModel> self, StopToken stop) {
  if (!self || self->closed() || !self->ready())
    co_return;
  // The question is noted before the await: folder, search or workspace may change while the
  // answer is on its way.
  const int g = self->generation_;
  LumoraAPI* api = self->inputs_.api;
  const QString workspace = *self->inputs_.workspaceId;
  const EmailFolder folder = self->threads_.folder();
  const QString search = self->threads_.appliedSearch();
  try {
    auto request = guarded(self, api->emailThreads(workspace, folder, search, std::nullopt, stop));
    const EmailThreadPage page = co_await std::move(request);
    if (self->closed())
      co_return;
    if (self->generation_ == g) {
      const QList<EmailThreadSummary> fresh = page.threads.value_or(QList<EmailThreadSummary>{});
      const auto [merged, keptOlder] = merge(self->threads(), fresh, page.nextBefore.has_value());
      self->setThreads(merged);
      // When older rows were kept, the current cursor already points past them. Taking the first
      // page's cursor after three pages are loaded would make loadMore() fetch page two again.
      if (!keptOlder)
        self->threads_.setNextBefore(page.nextBefore);
      self->threads_.setError(std::nullopt);
    }
    self->endLoad(g);
  } catch (const Cancelled&) {
    // A stop during the load: no text, but the list is no longer loading.
    if (self && !self->closed())
      self->endLoad(g);
    throw;
  } catch (const ApiError& e) {
    if (!self || self->closed())
      throw;
    if (e.failure != ApiFailure::unauthorized && e.status == 409) {
      // No linked mailbox: not an error. A list already reset for another folder or
      // search is left alone, and so is another workspace's connection.
      if (self->inputs_.workspaceId == workspace)
        self->setConnection(MailboxConnection{false, std::nullopt, std::nullopt});
      if (self->generation_ == g)
        self->setThreads({});
      self->threads_.setError(std::nullopt);
      self->endLoad(g);
      // Ends normally instead of rethrowing, so the Poller does not see a missing mailbox as a
      // failure.
      co_return;
    }
    // A refused sign-in puts no text on the list but is still rethrown to the Poller.
    if (e.failure != ApiFailure::unauthorized)
      self->threads_.setError(ErrorText::of(e, self->inputs_.strings));
    self->endLoad(g);
    throw;
  } catch (const std::exception&) {
    if (self && !self->closed())
      self->endLoad(g);
    throw;
  }
}

void EmailModel::endLoad(int generation) {
  // If a load of generation 4 ends after reload() has moved to 5, the flag stays on for the first
  // page still awaited.
  if (generation_ == generation)
    threads_.setLoading(false);
}

// Fresh rows win, and older ones are kept below them. With a@100, x@95, b@90, c@70 held and a@110,
// b@90 arriving with more to follow, the cutoff is 90: c stays, while x is dropped because the
// page would have included it. The result is a, b, c and true. When no more pages follow, the
// fresh page is the whole list and nothing is kept.
std::pair<QList<EmailThreadSummary>, bool> EmailModel::merge(const QList<EmailThreadSummary>& current,
                                                             const QList<EmailThreadSummary>& fresh, bool hasMore) {
  QSet<QString> ids;
  for (const EmailThreadSummary& t : fresh)
    ids.insert(t.id);
  std::optional<qint64> cutoff;
  if (hasMore && !fresh.isEmpty()) {
    // Starts at the maximum so that the first row lowers it. One undated fresh row lowers it to
    // the minimum, and then only undated old rows can be kept.
    cutoff = std::numeric_limits<qint64>::max();
    for (const EmailThreadSummary& t : fresh)
      cutoff = std::min(*cutoff, timeOf(t));
  }
  QList<EmailThreadSummary> out = fresh;
  bool kept = false;
  if (cutoff)
    for (const EmailThreadSummary& t : current)
      if (!ids.contains(t.id) && timeOf(t) <= *cutoff) {
        // A time equal to the cutoff is kept too, since a page can end between two threads of the
        // same time.
        out.append(t);
        kept = true;
      }
  return {sorted(out), kept};
}

QList<EmailThreadSummary> EmailModel::sorted(QList<EmailThreadSummary> threads) {
  std::stable_sort(threads.begin(), threads.end(),
                   [](const EmailThreadSummary& a, const EmailThreadSummary& b) { return timeOf(a) > timeOf(b); });
  return threads;
}

// --- Older pages ---

void EmailModel::loadMore() {
  if (!ready() || !threads_.nextBefore() || threads_.loadingMore())
    return;
  // Set before detaching, so repeated calls while scrolling start one request.
  threads_.setLoadingMore(true);
  const int g = generation_;
  const QString cursor = *threads_.nextBefore();
  detach(this, QStringLiteral("email more"),
         [g, cursor](QPointer<EmailModel> self) { return loadOlder(self, g, cursor); });
}

QCoro::Task<void> EmailModel::loadOlder(QPointer<EmailModel> self, int generation, QString cursor) {
  auto turning = guarded(self, nextTurn());
  co_await std::move(turning);
  if (self->closed())
    co_return;
  if (!self->ready()) {
    // The flag has to be cleared on this way out as well, or loadMore() would refuse to run from
    // then on.
    self->threads_.setLoadingMore(false);
    co_return;
  }
  try {
    // Folder and search are read after the extra turn; if reload() came in between, the generation
    // no longer matches and the answer is ignored.
    auto request =
        guarded(self, self->inputs_.api->emailThreads(*self->inputs_.workspaceId, self->threads_.folder(),
                                                      self->threads_.appliedSearch(), cursor, self->lifeToken()));
    const EmailThreadPage page = co_await std::move(request);
    if (self->closed())
      co_return;
    if (self->generation_ == generation) {
      // Rows can shift between pages when new mail arrives, so ids already held are skipped, as
      // are repeats within the page. The held row wins here, the reverse of merge().
      QSet<QString> held;
      for (const EmailThreadSummary& t : self->threads())
        held.insert(t.id);
      QList<EmailThreadSummary> rows = self->threads();
      for (const EmailThreadSummary& t : page.threads.value_or(QList<EmailThreadSummary>{}))
        if (!held.contains(t.id)) {
          held.insert(t.id);
          rows.append(t);
        }
      self->setThreads(sorted(rows));
      // An empty cursor marks the last page, and loadMore() then does nothing.
      self->threads_.setNextBefore(page.nextBefore);
    }
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (!self || self->closed())
      co_return;
    // The cursor is untouched by a failure, so the next loadMore() asks for the same page.
    self->log(QStringLiteral("email more"), e);
  }
  // Cleared whatever the generation, because reload() does not reset this flag.
  self->threads_.setLoadingMore(false);
}

void EmailModel::reload() {
  ++generation_;
  setThreads({});
  threads_.setNextBefore(std::nullopt);
  threads_.setLoading(true);
  threads_.setError(std::nullopt);
  kickPoller();
}

// --- The connection ---

QCoro::Task<void> EmailModel::checkConnection(QPointer<EmailModel> self) {
  if (!self || self->closed() || !self->ready())
    co_return;
  // A failed request leaves by exception, so the connection counts as checked only after an
  // answer.
  auto request = guarded(self, self->inputs_.api->mailboxConnection(*self->inputs_.workspaceId, self->lifeToken()));
  const std::optional<MailboxConnection> connection = co_await std::move(request);
  if (self->closed())
    co_return;
  // The connection is set first, so listeners to the checked signal already read the answer.
  self->setConnection(connection);
  self->setConnectionChecked();
}

QString EmailModel::mailboxAddress() const {
  return connection_ && connection_->emailAddress ? *connection_->emailAddress : QString();
}

// --- Fields ---

void EmailModel::setThreads(const QList<EmailThreadSummary>& threads) {
  if (threads_.setThreads(threads))
    updateDerived();
}

void EmailModel::setConnection(const std::optional<MailboxConnection>& connection) {
  const auto same = [](const std::optional<MailboxConnection>& a, const std::optional<MailboxConnection>& b) {
    // Presence is compared first, so both sides hold a value whenever the fields are read.
    return a.has_value() == b.has_value() &&
           (!a || (a->connected == b->connected && a->emailAddress == b->emailAddress && a->status == b->status));
  };
  if (same(connection, connection_))
    return;
  connection_ = connection;
  // The rows learn the new address before the signal, so its listeners find the list up to date.
  threads_.rowList()->setMe(connection_ ? connection_->emailAddress : std::nullopt);
  emit connectionChanged();
  updateDerived();
}

void EmailModel::setConnectionChecked() {
  if (connectionChecked_)
    return;
  connectionChecked_ = true;
  emit connectionCheckedChanged();
  updateDerived();
}

void EmailModel::updateDerived() {
  reader_.listChanged();
  threads_.updateCounts();
}
