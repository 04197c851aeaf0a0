/*
 * Serves a flat list of conversations to Qt views, one row per record. apply() passes a fresh list
 * to the base class with the id as key, and data() works out each role from the stored record when
 * a view asks. Names and previews depend on strings_, which setStrings() replaces without a signal
 * of its own.
 */
#include "ConversationListModel.h"

#include "Core/Api/JSON.h"
#include "Core/Inbox/Display.h"

namespace {
// An absent text becomes an invalid QVariant while an empty one stays a string, so a view can tell
// them apart.
QVariant text(const std::optional<QString>& t) { return t ? QVariant(*t) : QVariant(); }
} // namespace

ConversationListModel::ConversationListModel(QObject* parent) : KeyedListModel(parent) {}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
  // Qt asks with a valid parent for the children of a row, and a flat list has none.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
  // Stops an index that is out of range or from another model before at() uses its row.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Conversation& c = rows_.at(index.row());
  switch (role) {
  case IdRole:
    return c.id;
  case ConversationRole:
    // The whole record is encoded on every request, so a single-value role costs a delegate less.
    return JSON::encode(c).toVariant();
  case Qt::DisplayRole:
  case NameRole:
    return Display::conversationName(c, strings_);
  case PreviewRole:
    return Display::preview(c.lastMessage, strings_);
  case LastActivityRole: {
    const std::optional<QDateTime> at = c.lastActivity();
    return at ? QVariant(*at) : QVariant();
  }
  case UnreadRole:
    return qint64(std::max<qint64>(c.unreadCount.value_or(0), 0));
  case HighPriorityRole:
    // A missing priority equals neither text and gives false.
    return c.priority == QLatin1String("high") || c.priority == QLatin1String("urgent");
  case AiHandledRole:
    return c.aiStateValue() == QLatin1String("ai_managed");
  case StatusRole:
    return c.status;
  case PriorityRole:
    return text(c.priority);
  case ChannelRole:
    return c.channelKey();
  case ContactNameRole:
    return c.contacts ? text(c.contacts->name) : QVariant();
  case ContactEmailRole:
    return c.contacts ? text(c.contacts->email) : QVariant();
  case AvatarUrlRole:
    return c.contacts ? text(c.contacts->avatarUrl) : QVariant();
  case VisitorOsRole:
    return text(c.visitorOs);
  case CountryCodeRole:
    return text(c.visitorCountryCode);
  default:
    return {};
  }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
  // QML delegates bind to these names, so renaming one breaks them. Qt::DisplayRole is answered by
  // data() but has no name here.
  return {{IdRole, "conversationId"},         {ConversationRole, "conversation"}, {NameRole, "name"},
          {PreviewRole, "preview"},           {LastActivityRole, "lastActivity"}, {UnreadRole, "unread"},
          {HighPriorityRole, "highPriority"}, {AiHandledRole, "aiHandled"},       {StatusRole, "status"},
          {PriorityRole, "priority"},         {ChannelRole, "channel"},           {ContactNameRole, "contactName"},
          {ContactEmailRole, "contactEmail"}, {AvatarUrlRole, "avatarUrl"},       {VisitorOsRole, "visitorOs"},
          {CountryCodeRole, "countryCode"}};
}

int ConversationListModel::indexOf(const QString& id) const {
  // Goes through at() by row, because list() can be out of row order while an update runs.
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_.at(i).id == id)
      return int(i);
  return -1;
}

void ConversationListModel::apply(const QList<Conversation>& fresh) {
  applyRows(rows_, fresh, [](const Conversation& c) { return c.id; });
}
