/*
 * Builds the sidebar's rows from the counters, the string table, the call queue and the answers of
 * its own SidebarGates. Each source signal leads to recompute(), which writes the whole list anew
 * and hands it to applyRows() to be matched with the current rows by name. The call queue is an
 * object that may be absent or replaced, so followCallQueue() moves the connection to the current
 * one before recomputing. Views then read the rows through data() and the role names.
 */
#include "SidebarModel.h"

#include "Model/Watchers/CallQueueWatcher.h"

namespace {

// A count that is not known yet is an invalid variant and becomes 0, which shows no counter.
int valueOf(const QVariant& count) { return count.isValid() ? count.toInt() : 0; }

} // namespace

// The gates are a child of this model and live as long as it does; their one signal covers the
// rows that come and go, channels included.
SidebarModel::SidebarModel(QObject* parent) : KeyedListModel(parent), gates_(new SidebarGates(this)) {
  connect(gates_, &SidebarGates::changed, this, &SidebarModel::recompute);
}

void SidebarModel::setApp(AppModel* app) {
  if (app == app_)
    return;
  if (app_) {
    disconnect(app_->counters(), nullptr, this, nullptr);
    disconnect(app_->live(), nullptr, this, nullptr);
    disconnect(app_->preferences(), nullptr, this, nullptr);
  }
  // Must be set before the gates get the app: their change signal can call recompute() at once,
  // which reads app_.
  app_ = app;
  // The gates connect to the counters before this model does. Qt calls slots in connection order,
  // so on countsChanged the gates are already up to date when recompute() reads them.
  gates_->setApp(app);
  if (app) {
    CountersState* counters = app->counters();
    connect(counters, &CountersState::countsChanged, this, &SidebarModel::recompute);
    connect(counters, &CountersState::unreadChanged, this, &SidebarModel::recompute);
    connect(counters, &CountersState::teamUnreadChanged, this, &SidebarModel::recompute);
    connect(counters, &CountersState::visitorsOnlineChanged, this, &SidebarModel::recompute);
    connect(app->live(), &LiveState::callQueueChanged, this, &SidebarModel::followCallQueue);
    connect(app->preferences(), &PreferencesState::stringsChanged, this, &SidebarModel::recompute);
  }
  emit appChanged();
  // Attaches to a queue that already exists and ends in recompute(), so the rows are filled, or
  // emptied for a null app, without waiting for a signal.
  followCallQueue();
}

void SidebarModel::followCallQueue() {
  // Dropping the stored handle needs no pointer to the old queue, which may be gone; an empty
  // handle, as on the first call, does nothing.
  disconnect(queue_);
  if (app_)
    if (CallQueueWatcher* queue = app_->live()->callQueue())
      queue_ = connect(queue, &CallQueueWatcher::queueChanged, this, &SidebarModel::recompute);
  recompute();
}

void SidebarModel::recompute() {
  // Stays empty without an app, so applying it clears the list.
  QList<Row> fresh;
  if (AppModel* app = app_) {
    const Strings& strings = app->preferences()->strings();
    const CountersState& counters = *app->counters();
    const SidebarGates::Rows& gates = gates_->rows();
    const CallQueueWatcher* queue = app->live()->callQueue();
    // Looks up the title by its key and appends the row even when it is not offered. A closed gate
    // therefore only sets shown to false, and the fixed rows keep their order.
    const auto add = [&](const QString& name, const QString& group, const QString& key, const QString& symbol,
                         int count, const QString& tint, const QString& countTint, bool shown) {
      fresh.append(Row{name, group, key, strings.get(key), symbol, count, tint, countTint, shown});
    };
    const QString inbox = QStringLiteral("inbox");
    const QString brand = QStringLiteral("brand");
    add(QStringLiteral("inbox:Open"), inbox, QStringLiteral("navInboxOpen"),
        QStringLiteral("bubble.left.and.bubble.right"), counters.unread(), {}, brand, true);
    add(QStringLiteral("inbox:Ai"), inbox, QStringLiteral("navInboxAi"), QStringLiteral("sparkles"),
        valueOf(counters.automated()), {}, QStringLiteral("ai"), gates.ai);
    add(QStringLiteral("inbox:NeedsHuman"), inbox, QStringLiteral("navInboxNeedsHuman"),
        QStringLiteral("person.fill.questionmark"), valueOf(counters.needsHuman()), {}, QStringLiteral("danger"),
        gates.needsHuman);
    // The pending and resolved rows pass a constant 0 and so have no counter.
    add(QStringLiteral("inbox:Pending"), inbox, QStringLiteral("navInboxPending"), QStringLiteral("clock"), 0, {},
        brand, true);
    add(QStringLiteral("inbox:Resolved"), inbox, QStringLiteral("navInboxResolved"), QStringLiteral("checkmark.circle"),
        0, {}, brand, true);
    add(QStringLiteral("inbox:Spam"), inbox, QStringLiteral("navInboxSpam"), QStringLiteral("xmark.bin"),
        valueOf(counters.spam()), {}, QStringLiteral("text3"), true);
    add(QStringLiteral("email"), inbox, QStringLiteral("emailInbox"), QStringLiteral("envelope"), 0, {}, brand,
        gates.email);
    // Channel rows bypass the helper because their title comes from the channel's label, not from
    // a string key. They are always shown, since the gates list only allowed channels. "telegram"
    // becomes "channel:telegram" with the symbol "paperplane".
    for (const QString& channel : gates.channels)
      fresh.append(Row{QStringLiteral("channel:") + channel,
                       inbox,
                       {},
                       gates_->channelLabel(channel),
                       SidebarGates::channelIcon(channel),
                       0,
                       {},
                       brand,
                       true});
    add(QStringLiteral("colleagues"), QStringLiteral("team"), QStringLiteral("navColleagues"),
        QStringLiteral("person.2.fill"), counters.teamUnread(), QStringLiteral("tintColleagues"), brand,
        gates.colleagues);
    const QString sections = QStringLiteral("sections");
    add(QStringLiteral("contacts"), sections, QStringLiteral("tabContacts"),
        QStringLiteral("person.crop.rectangle.stack.fill"), 0, QStringLiteral("tintContacts"), brand, gates.contacts);
    add(QStringLiteral("visitors"), sections, QStringLiteral("navVisitors"), QStringLiteral("globe"),
        counters.visitorsOnline(), QStringLiteral("tintVisitors"), QStringLiteral("success"), gates.visitors);
    add(QStringLiteral("analytics"), sections, QStringLiteral("navAnalytics"), QStringLiteral("chart.bar.xaxis"), 0,
        QStringLiteral("tintAnalytics"), brand, gates.analytics);
    // Without a queue the count is 0, but the row can still be shown, as that depends on the gate
    // alone.
    add(QStringLiteral("calls"), sections, QStringLiteral("navCallCenter"), QStringLiteral("phone.fill"),
        queue ? queue->waiting() : 0, QStringLiteral("tintCalls"), QStringLiteral("danger"), gates.calls);
  }
  // Names must be unique within the list. The prefix sees to that for channels: an "email" channel
  // is "channel:email", apart from the "email" row above.
  applyRows(rows_, fresh, [](const Row& r) { return r.name; });
}

// Returns a copy, so the result stays valid after the next recompute().
std::optional<SidebarModel::Row> SidebarModel::row(const QString& name) const {
  for (const Row& r : rows_.list())
    if (r.name == name)
      return r;
  return std::nullopt;
}

// The list is flat: a valid parent is a row, and rows have no children.
int SidebarModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
  // Rejects an index that is invalid, out of range, from another model or below a parent, so at()
  // is given an existing row.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Row& r = rows_.at(index.row());
  switch (role) {
  case NameRole:
    return r.name;
  case GroupRole:
    return r.group;
  case TextKeyRole:
    return r.textKey;
  // Views that ask for the standard display text get the title as well.
  case Qt::DisplayRole:
  case TitleRole:
    return r.title;
  case SymbolRole:
    return r.symbol;
  case CountRole:
    return r.count;
  case TintRole:
    return r.tint;
  case CountTintRole:
    return r.countTint;
  case ShownRole:
    return r.shown;
  default:
    return {};
  }
}

// These are the names delegates use; the count is read as model.counter, unlike the role's own
// name.
QHash<int, QByteArray> SidebarModel::roleNames() const {
  return {{NameRole, "name"},   {GroupRole, "group"},         {TextKeyRole, "textKey"},
          {TitleRole, "title"}, {SymbolRole, "symbol"},       {CountRole, "counter"},
          {TintRole, "tint"},   {CountTintRole, "countTint"}, {ShownRole, "shown"}};
}
