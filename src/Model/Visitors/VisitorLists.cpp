/*
 * Presents visitors, their countries, map pins and visit steps to QML as flat list models, and a
 * single visitor as a variant map. Each model keeps its rows in rows_, takes new lists through
 * apply(), which matches rows by a key, and answers data() from the stored row. Values that depend
 * on more than the row (the time, the language, the choice) are held beside the rows and worked
 * out when read, so their setters must announce the affected roles themselves. VisitorListModel
 * also hands out the whole map under one role.
 */
#include "Model/Visitors/VisitorLists.h"

#include "Core/Inbox/AvatarArt.h"
#include "Services/Text.h"

namespace {
// A missing value becomes an invalid QVariant, which QML sees as undefined and which put() below
// leaves out of the map.
template <class T> QVariant value(const std::optional<T>& v) { return v ? QVariant::fromValue(*v) : QVariant(); }
// A server text as the views lay it out: a few lines' worth. A longer one is cut here, so a
// megabyte never reaches the QML engine, which collects its garbage whenever a few megabytes
// of strings came in (a pause at every pick of such a visitor).
QVariant shown(const std::optional<QString>& text) {
  return text ? QVariant(Text::cut(*text, Text::kLinesLength)) : QVariant();
}
// An absent code, or one that has no flag, gives an empty string rather than an invalid value, so
// views can bind it as text.
QString flagOf(const std::optional<QString>& code) { return AvatarArt::flag(code).value_or(QString()); }
std::optional<QString> countryCode(const LiveVisitor& v) { return v.geo ? v.geo->countryCode : std::nullopt; }
} // namespace

namespace VisitorVariant {
// Builds a snapshot: later changes to the visitor, the language or the time need a new map.
// Optional fields that are missing have no key at all, whereas name, statusClass, flag and
// pageText are present for every visitor. Optional texts such as the page, the device and the
// place names go through shown(), which bounds their length.
QVariantMap of(const LiveVisitor& v, const Strings& strings, const QDateTime& now) {
  QVariantMap m;
  const auto put = [&m](const char* key, const QVariant& value) {
    if (value.isValid())
      m.insert(QString::fromLatin1(key), value);
  };
  put("id", v.id);
  put("visitorId", value(v.visitorId));
  put("workspaceId", value(v.workspaceId));
  put("status", value(v.status));
  put("currentPage", shown(v.currentPage));
  put("lastActivityAt", value(v.lastActivityAt));
  put("startedAt", value(v.startedAt));
  put("browser", value(v.browser));
  put("device", shown(v.device));
  put("os", value(v.os));
  put("referrer", shown(v.referrer));
  put("ipDisplay", value(v.ipDisplay));
  put("ipLocked", value(v.ipLocked));
  // The nested map is inserted whenever geo is set, even if none of its fields are, so a view must
  // still check the single keys. The contact and conversation maps below carry at least their id.
  if (v.geo) {
    QVariantMap g;
    const auto putGeo = [&g](const char* key, const QVariant& value) {
      if (value.isValid())
        g.insert(QString::fromLatin1(key), value);
    };
    putGeo("country", shown(v.geo->country));
    putGeo("countryCode", value(v.geo->countryCode));
    putGeo("region", shown(v.geo->region));
    putGeo("city", shown(v.geo->city));
    putGeo("latitude", value(v.geo->latitude));
    putGeo("longitude", value(v.geo->longitude));
    putGeo("source", value(v.geo->source));
    m.insert(QStringLiteral("geo"), g);
  }
  if (v.contact) {
    QVariantMap c{{QStringLiteral("id"), v.contact->id}};
    if (v.contact->name)
      c.insert(QStringLiteral("name"), *v.contact->name);
    if (v.contact->email)
      c.insert(QStringLiteral("email"), *v.contact->email);
    if (v.contact->avatarUrl)
      c.insert(QStringLiteral("avatarUrl"), *v.contact->avatarUrl);
    if (const auto code = v.contact->code())
      c.insert(QStringLiteral("code"), *code);
    m.insert(QStringLiteral("contact"), c);
  }
  if (v.conversation) {
    QVariantMap c{{QStringLiteral("id"), v.conversation->id}};
    if (v.conversation->status)
      c.insert(QStringLiteral("status"), *v.conversation->status);
    if (v.conversation->subject)
      c.insert(QStringLiteral("subject"), *v.conversation->subject);
    m.insert(QStringLiteral("conversation"), c);
  }
  m.insert(QStringLiteral("name"), Text::cut(VisitorText::name(v, strings), Text::kLinesLength));
  // Kept apart from "status", which holds the field as it is stored; this one is worked out from
  // the whole visitor.
  m.insert(QStringLiteral("statusClass"), VisitorText::status(v));
  put("location", shown(VisitorText::location(v.geo)));
  m.insert(QStringLiteral("flag"), flagOf(countryCode(v)));
  m.insert(QStringLiteral("pageText"), VisitorText::shortUrl(v.currentPage));
  // Without a last activity the key is missing here, while AgoTextRole answers with an empty
  // string.
  if (v.lastActivityAt)
    m.insert(QStringLiteral("agoText"), VisitorText::ago(*v.lastActivityAt, now, strings));
  return m;
}
} // namespace VisitorVariant

// --- VisitorListModel ---

VisitorListModel::VisitorListModel(QObject* parent) : KeyedListModel(parent) {}

// The signal names no roles, which tells views to read all of them again; names, ago texts and the
// visitor map are built from the strings. An empty list is skipped because its last index would be
// row -1.
void VisitorListModel::setStrings(Strings strings) {
  strings_ = std::move(strings);
  if (rows_.size() > 0)
    emit dataChanged(index(0), index(rows_.size() - 1));
}

// A list has no children, so a valid parent must report none; otherwise a tree-aware view or proxy
// would find the whole list again under each row.
int VisitorListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant VisitorListModel::data(const QModelIndex& index, int role) const {
  // Rejects an index that is invalid, out of range, from another model or below a parent, which
  // keeps the at() call within the rows.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const LiveVisitor& v = rows_.at(index.row());
  const Strings& strings = strings_;
  switch (role) {
  case VisitorIdRole:
    return v.id;
  case Qt::DisplayRole:
  case NameRole:
    return VisitorText::name(v, strings);
  case StatusRole:
    return VisitorText::status(v);
  case LocationRole:
    return value(VisitorText::location(v.geo));
  case FlagRole:
    return flagOf(countryCode(v));
  case CountryCodeRole:
    return value(countryCode(v));
  case CurrentPageRole:
    return value(v.currentPage);
  case PageTextRole:
    return VisitorText::shortUrl(v.currentPage);
  case LastActivityAtRole:
    return value(v.lastActivityAt);
  case AgoTextRole:
    // Computed against now_ and not the current clock, so all rows show ages for the same moment
    // and change only with setNow().
    return v.lastActivityAt ? VisitorText::ago(*v.lastActivityAt, now_, strings) : QString();
  case BrowserRole:
    return value(v.browser);
  case DeviceRole:
    return value(v.device);
  case OsRole:
    return value(v.os);
  case HasConversationRole:
    return v.conversation.has_value();
  case ConversationIdRole:
    return v.conversation ? QVariant(v.conversation->id) : QVariant();
  case ContactEmailRole:
    return v.contact ? value(v.contact->email) : QVariant();
  case AvatarUrlRole:
    return v.contact ? value(v.contact->avatarUrl) : QVariant();
  case VisitorRole:
    // Builds the complete map on every read, so a delegate that needs one field is better served
    // by that field's own role.
    return VisitorVariant::of(v, strings, now_);
  default:
    return {};
  }
}

QHash<int, QByteArray> VisitorListModel::roleNames() const {
  // These names are what QML delegates bind to, so renaming one breaks them without a compile
  // error. Qt::DisplayRole is not listed and stays reachable by number only.
  return {{VisitorIdRole, "visitorId"},
          {NameRole, "name"},
          {StatusRole, "status"},
          {LocationRole, "location"},
          {FlagRole, "flag"},
          {CountryCodeRole, "countryCode"},
          {CurrentPageRole, "currentPage"},
          {PageTextRole, "pageText"},
          {LastActivityAtRole, "lastActivityAt"},
          {AgoTextRole, "agoText"},
          {BrowserRole, "browser"},
          {DeviceRole, "device"},
          {OsRole, "os"},
          {HasConversationRole, "hasConversation"},
          {ConversationIdRole, "conversationId"},
          {ContactEmailRole, "contactEmail"},
          {AvatarUrlRole, "avatarUrl"},
          {VisitorRole, "visitor"}};
}

bool VisitorListModel::apply(const QList<LiveVisitor>& visitors) {
  // Taken before the rows change, because idsChanged concerns the sequence of ids and not the
  // contents. Going from a, b to b, a emits it; a new page for visitor a does not, though the
  // result is still true.
  const QStringList before = ids();
  const bool changed = applyRows(rows_, visitors, [](const LiveVisitor& v) { return v.id; });
  if (changed && ids() != before)
    emit idsChanged();
  return changed;
}

QStringList VisitorListModel::ids() const {
  QStringList out;
  out.reserve(rows_.size());
  for (const LiveVisitor& v : rows_.list())
    out.append(v.id);
  return out;
}

void VisitorListModel::setNow(const QDateTime& now) {
  if (now == now_)
    return;
  now_ = now;
  // VisitorRole is included because its map contains agoText; leaving it out would keep an old age
  // in views that use the map.
  refreshRoles({AgoTextRole, VisitorRole});
}

// --- VisitorCountryListModel ---

int VisitorCountryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant VisitorCountryListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const VisitorCountry& c = rows_.at(index.row());
  switch (role) {
  case CodeRole:
    return c.code;
  case Qt::DisplayRole:
  case NameRole:
    return c.name;
  case SortKeyRole:
    return c.sortKey;
  case FlagRole:
    return flagOf(c.code);
  case ChosenRole:
    // Comparing an optional with a plain code is false when nothing is chosen, so no row is marked
    // then.
    return chosen_ == c.code;
  default:
    return {};
  }
}

QHash<int, QByteArray> VisitorCountryListModel::roleNames() const {
  return {{CodeRole, "code"}, {NameRole, "name"}, {SortKeyRole, "sortKey"}, {FlagRole, "flag"}, {ChosenRole, "chosen"}};
}

bool VisitorCountryListModel::apply(const QList<VisitorCountry>& countries) {
  // The code is the row's identity, so a country that comes back with another name updates its row
  // instead of being a new one.
  return applyRows(rows_, countries, [](const VisitorCountry& c) { return c.code; });
}

// The choice is stored apart from the rows and is not checked against them: a code that is not
// listed marks no row, and it takes effect if that country arrives later.
void VisitorCountryListModel::setChosen(const std::optional<QString>& code) {
  if (code == chosen_)
    return;
  chosen_ = code;
  refreshRoles({ChosenRole});
}

// --- VisitorPinListModel ---

int VisitorPinListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant VisitorPinListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const VisitorPin& p = rows_.at(index.row());
  switch (role) {
  case PinIdRole:
    return p.id;
  case LatRole:
    return p.lat;
  case LngRole:
    return p.lng;
  case StatusRole:
    return p.status;
  case PlaceRole:
    return p.place;
  case PageRole:
    return p.page;
  case Qt::DisplayRole:
  case TooltipRole:
    // Put together by the pin on each read, and also given as the display text.
    return p.tooltip();
  case SelectedRole:
    // Selection goes by the pin's id, while apply() matches rows by its key; the two are separate
    // fields and must not be swapped.
    return selected_ == p.id;
  default:
    return {};
  }
}

QHash<int, QByteArray> VisitorPinListModel::roleNames() const {
  return {{PinIdRole, "pinId"}, {LatRole, "lat"},   {LngRole, "lng"},         {StatusRole, "status"},
          {PlaceRole, "place"}, {PageRole, "page"}, {TooltipRole, "tooltip"}, {SelectedRole, "selected"}};
}

// Takes a complete list and matches it to the present rows. The other two ways in suit a caller
// that already knows the difference: replace() is given the changed positions along with the pins,
// and the overload below takes prepared steps.
bool VisitorPinListModel::apply(const QList<VisitorPin>& pins) {
  return applyRows(rows_, pins, [](const VisitorPin& p) { return p.key; });
}

void VisitorPinListModel::replace(const QList<VisitorPin>& pins, const QList<int>& changed) {
  replaceRows(rows_, pins, changed);
}

void VisitorPinListModel::apply(const KeyedSteps<VisitorPin>& steps) { applySteps(rows_, 0, steps); }

// Survives a change of rows, as the id is held here and compared on each read. Passing nullopt
// clears the selection.
void VisitorPinListModel::setSelected(const std::optional<QString>& id) {
  if (id == selected_)
    return;
  selected_ = id;
  refreshRoles({SelectedRole});
}

// --- VisitStepListModel ---

VisitStepListModel::VisitStepListModel(QObject* parent) : KeyedListModel(parent) {}

// Of the roles here only the ago text is built from the strings. Labels are returned as stored in
// the rows, so a label in another language has to arrive through apply().
void VisitStepListModel::setStrings(Strings strings) {
  strings_ = std::move(strings);
  if (rows_.size() > 0)
    emit dataChanged(index(0), index(rows_.size() - 1));
}

int VisitStepListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant VisitStepListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const VisitStep& s = rows_.at(index.row());
  switch (role) {
  case StepIdRole:
    return s.id;
  case Qt::DisplayRole:
  case LabelRole:
    return s.label;
  case UrlRole:
    return value(s.url);
  case UrlTextRole:
    return VisitorText::shortUrl(s.url);
  case TitleRole:
    return value(s.title);
  case WhenRole:
    return value(s.when);
  case AgoTextRole:
    // A step without a time gives an empty text here and an invalid value for WhenRole.
    return s.when ? VisitorText::ago(*s.when, now_, strings_) : QString();
  case CurrentRole:
    return s.current;
  default:
    return {};
  }
}

QHash<int, QByteArray> VisitStepListModel::roleNames() const {
  return {{StepIdRole, "stepId"}, {LabelRole, "label"}, {UrlRole, "url"},         {UrlTextRole, "urlText"},
          {TitleRole, "title"},   {WhenRole, "when"},   {AgoTextRole, "agoText"}, {CurrentRole, "current"}};
}

bool VisitStepListModel::apply(const QList<VisitStep>& steps) {
  // Steps are matched by id and not by address, so two visits to the same page remain separate
  // rows as long as their ids differ.
  return applyRows(rows_, steps, [](const VisitStep& s) { return s.id; });
}

void VisitStepListModel::setNow(const QDateTime& now) {
  // An unchanged time returns early, which spares the views a needless reread of every row.
  if (now == now_)
    return;
  now_ = now;
  // Only the ago text depends on now_, so the other roles are not announced.
  refreshRoles({AgoTextRole});
}
