// The list half: loading the workspace's contacts with their profiles, the display items,
// the search and the contact named on the command line.
#include "ContactsModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// The "=" belongs to the prefix, so the id is whatever follows it: "--contact=42" gives "42", and
// a bare "--contact" does not match.
const QString kLaunchPrefix = QStringLiteral("--contact=");

// Without an api the workspace counts as not open, whatever its id. start() and load() both ask
// here, so load() may use inputs_.api once it has an id.
std::optional<QString> openWorkspaceId(const ContactsInputs& inputs) {
  return inputs.api ? inputs.workspaceId : std::nullopt;
}
} // namespace

// QCoreApplication must exist by now, since its arguments are copied here; setLaunchArguments()
// can still replace them until openLaunchContact() reads them.
ContactsModel::ContactsModel(QObject* parent)
    : QObject(parent), launchArguments_(QCoreApplication::arguments()),
      chatList_({QStringLiteral("id"), QStringLiteral("status"), QStringLiteral("subject"), QStringLiteral("aiState"),
                 QStringLiteral("createdAt"), QStringLiteral("updatedAt"), QStringLiteral("handledByAi"),
                 QStringLiteral("handledByOperator"), QStringLiteral("operatorName"), QStringLiteral("operatorAvatar"),
                 QStringLiteral("lastMessageBody"), QStringLiteral("messageCount")}),
      callList_({QStringLiteral("id"), QStringLiteral("callType"), QStringLiteral("direction"), QStringLiteral("state"),
                 QStringLiteral("durationSeconds"), QStringLiteral("waitSeconds"), QStringLiteral("createdAt"),
                 QStringLiteral("agentName"), QStringLiteral("agentAvatar"), QStringLiteral("recordingAvailable"),
                 QStringLiteral("conversationId")}) {}

ContactsModel::~ContactsModel() { stop(); }

void ContactsModel::setInputs(ContactsInputs inputs) {
  // Compared before the move, because inputs_ still holds the old language here. relabel() must
  // come after the move, since it reads the new strings. Nothing is loaded until start() or
  // reload().
  const bool relabelled = inputs.strings.language() != inputs_.strings.language();
  inputs_ = std::move(inputs);
  if (relabelled)
    relabel();
  emit lookupsChanged();
}

const Strings& ContactsModel::strings() const { return inputs_.strings; }

// --- Lifecycle ---

void ContactsModel::activate() {
  if (!panes_.activate())
    return;
  emit activeChanged();
  start();
}

void ContactsModel::deactivate() {
  if (!panes_.deactivate())
    return;
  emit activeChanged();
  stop();
}

void ContactsModel::start() {
  const std::optional<QString> ws = openWorkspaceId(inputs_);
  // A new workspace drops the old selection and list before its own load begins. For the same
  // workspace the data stays on screen and reload() replaces it when it finishes.
  if (ws != loadedWorkspace_) {
    loadedWorkspace_ = ws;
    clearSelection();
    raw_.clear();
    setAll({});
    setLoading(true);
  }
  reload();
  // A profile whose load never finished (the view left meanwhile, or no workspace was
  // open) loads again; a finished one, successful or failed, is not repeated.
  if (shown_ && !calls_ && !detailError_) {
    // A copy, so the reference passed to startDetail() does not point into shown_, which may
    // change meanwhile.
    const ContactItem item = *shown_;
    startDetail(item);
  }
}

void ContactsModel::reload() {
  if (listTask_)
    listTask_->requestStop();
  // A stop request alone cannot recall a load that has already got its answer. With load 3
  // running, this makes the current number 4, and load 3 drops its result when it compares the
  // two.
  ++listGeneration_;
  listTask_.emplace();
  detach(this, QStringLiteral("contacts"),
         [generation = listGeneration_, stop = listTask_->token()](QPointer<ContactsModel> self) {
           return load(self, generation, stop);
         });
}

void ContactsModel::stop() {
  // Empties the pane count too, so the next activate() counts from zero.
  if (std::exchange(panes_, ActiveCount()).active())
    emit activeChanged();
  if (listTask_)
    listTask_->requestStop();
  if (detailTask_)
    detailTask_->requestStop();
  listTask_.reset();
  detailTask_.reset();
  // Outdates loads still in flight, so neither their results nor their errors are applied.
  // loading_ is left alone: a list load cut short still shows as loading until a later one ends.
  ++listGeneration_;
  ++detailGeneration_;
}

// --- Loading ---

QCoro::Task<void> ContactsModel::load(QPointer<ContactsModel> self, int generation, StopToken stop) {
  const std::optional<QString> ws = openWorkspaceId(self->inputs_);
  if (!ws) {
    self->setLoading(false);
    co_return;
  }
  QList<Contact> contacts;
  try {
    auto reading = guarded(self, self->inputs_.api->contacts(*ws, stop));
    contacts = co_await std::move(reading);
  } catch (const std::exception& e) {
    // self comes first, as the model may have been destroyed during the wait. A cancelled or
    // outdated load ends silently; only a current, real failure reaches failList().
    if (self && generation == self->listGeneration_ && !dynamic_cast<const Cancelled*>(&e))
      self->failList(e);
    co_return;
  }
  if (generation != self->listGeneration_)
    co_return;

  QStringList ids;
  ids.reserve(contacts.size());
  for (const Contact& c : contacts)
    ids.append(c.id);
  auto looking = guarded(self, self->inputs_.api->contactProfiles(*ws, ids, stop));
  const LumoraAPI::ProfileMap profiles = co_await std::move(looking);
  // Checked again after the second wait, since reload() or stop() may have run while this
  // coroutine was suspended.
  if (generation != self->listGeneration_)
    co_return;

  // Stamps of none, 10:00 and 12:00 come out as 12:00, 10:00, none. The stable sort keeps the
  // received order among equal or missing stamps, so rows do not swap places between reloads.
  std::stable_sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
    const std::optional<QDateTime> x = stamp(a), y = stamp(b);
    return x && (!y || *x > *y);
  });
  self->raw_.clear();
  self->raw_.reserve(contacts.size());
  for (const Contact& c : contacts) {
    const auto found = profiles.constFind(c.id);
    // A contact without a profile stays in the list, with an empty one.
    self->raw_.append({c, found == profiles.constEnd() ? std::nullopt : std::optional<VisitorProfile>(*found)});
  }
  // Fills all_ from raw_ first, because openLaunchContact() below looks the id up there.
  self->relabel();
  self->setError(std::nullopt);
  self->setLoading(false);
  self->openLaunchContact();
}

void ContactsModel::failList(const std::exception& e) {
  Log::failure(QStringLiteral("contacts"), errorDescription(e));
  // A failed refresh over a filled list is only logged, so the contacts already shown stay usable.
  if (all_.isEmpty())
    setError(ErrorText::of(e, strings()));
  setLoading(false);
}

std::optional<QDateTime> ContactsModel::stamp(const Contact& contact) {
  return contact.updatedAt ? contact.updatedAt : contact.createdAt;
}

// Rebuilds the display items from raw_ without fetching, after a load as well as after a change of
// language. The selected contact's shown item is replaced too; if its id is no longer listed, the
// old item remains.
void ContactsModel::relabel() {
  QList<ContactItem> items;
  items.reserve(raw_.size());
  const Strings& s = strings();
  for (const auto& [contact, profile] : raw_)
    items.append(ContactItem(contact, profile, s));
  setAll(std::move(items));
  if (selectedId_) {
    const auto it =
        std::find_if(all_.cbegin(), all_.cend(), [this](const ContactItem& i) { return i.contact.id == *selectedId_; });
    if (it != all_.cend())
      setShown(*it);
  }
}

void ContactsModel::openLaunchContact() {
  if (launchContactHandled_)
    return;
  // Set before the search, so the first successful load uses up the one chance even when the id is
  // not listed. A failed load never gets here and leaves it open.
  launchContactHandled_ = true;
  for (const QString& argument : launchArguments_) {
    if (!argument.startsWith(kLaunchPrefix))
      continue;
    const QString id = argument.mid(kLaunchPrefix.size());
    if (std::any_of(all_.cbegin(), all_.cend(), [&](const ContactItem& i) { return i.contact.id == id; }))
      select(std::optional<QString>(id));
    // The first matching argument decides; later ones are ignored.
    return;
  }
}

// --- Search ---

QList<ContactItem> ContactsModel::visible() const {
  const QString query = search_.trimmed();
  if (query.isEmpty())
    return all_.mid(0, kShown);
  const Language language = strings().language();
  const QString folded = ContactItem::foldQuery(query, language);
  // The query is folded once for the current language and compared that way only with items whose
  // searchLanguage() is the same. Other items, and a query holding a null character, go through
  // matches() with the unfolded text.
  const bool foldable = !query.contains(QChar(0));
  QList<ContactItem> out;
  out.reserve(std::min<qsizetype>(all_.size(), kShown));
  for (const ContactItem& item : all_) {
    const bool kept =
        foldable && item.searchLanguage() == language ? item.matchesFolded(folded) : item.matches(query, language);
    if (!kept)
      continue;
    out.append(item);
    // Stops at the limit: with 2,000 matches only the first 500 in list order are returned.
    if (out.size() == kShown)
      break;
  }
  return out;
}

void ContactsModel::refreshVisible() { contactList_.apply(visible()); }

// --- Observable fields ---

void ContactsModel::setAll(QList<ContactItem> all) {
  // A reload that brought identical items ends here, leaving the view untouched. Otherwise the
  // visible rows are updated before the signal, so its listeners find both in step.
  if (all == all_)
    return;
  all_ = std::move(all);
  refreshVisible();
  emit allChanged();
}

void ContactsModel::setLoading(bool on) {
  if (on == loading_)
    return;
  loading_ = on;
  emit loadingChanged();
}

void ContactsModel::setError(std::optional<QString> error) {
  if (error == error_)
    return;
  error_ = std::move(error);
  emit errorChanged();
}

void ContactsModel::setSearch(const QString& text) {
  // Compares the text as typed, while visible() trims it: going from "ann" to "ann " still emits
  // searchChanged, though the same rows match.
  if (text == search_)
    return;
  search_ = text;
  refreshVisible();
  emit searchChanged();
}
