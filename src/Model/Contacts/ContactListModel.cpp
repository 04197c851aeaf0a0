/*
 * Two flat list models that views read by role: one over contact items, one over maps whose keys
 * become the roles. New content comes in through apply(), which passes the whole fresh list and an
 * id function to applyRows(); data() reads from the kept rows. The contact model also holds its
 * ids in row order and signals when that list changes.
 */
#include "ContactListModel.h"

#include "ContactShown.h"

namespace {

QString itemId(const ContactItem& item) { return item.contact.id; }
// A map without an "id" gets the empty string as its key.
QString recordId(const QVariantMap& row) { return row.value(QStringLiteral("id")).toString(); }
// A row lays out a line's worth of each text; its menu asks the model for the whole values.
QVariant optional(const std::optional<QString>& s) { return s ? QVariant(ContactShown::line(*s)) : QVariant(); }

} // namespace

ContactListModel::ContactListModel(QObject* parent) : KeyedListModel(parent) {}

// A valid parent is itself a row, and rows have no children.
int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : items_.size(); }

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  // Past this check the row lies inside the list, so at() needs no test of its own.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const ContactItem& item = items_.at(index.row());
  const Contact& c = item.contact;
  switch (role) {
  case IdRole:
    return c.id;
  case Qt::DisplayRole:
  case NameRole:
    return ContactShown::line(item.name);
  case LocationRole:
    return ContactShown::line(item.location);
  case DetailLineRole:
    return ContactShown::line(item.detailLine());
  case EmailRole:
    return optional(c.email);
  case PhoneRole:
    return optional(c.phone);
  case AvatarUrlRole:
    return c.avatarUrl ? QVariant(*c.avatarUrl) : QVariant();
  case VisitorCodeRole:
    return optional(c.visitorCode);
  case OsRole:
    return item.profile && item.profile->device ? optional(item.profile->device->os) : QVariant();
  case CountryCodeRole:
    return item.profile && item.profile->geo ? optional(item.profile->geo->countryCode) : QVariant();
  case ItemRole:
    // The map is encoded anew at each read, which costs more than reading a single field through
    // its role.
    return item.toVariant();
  default:
    return {};
  }
}

QHash<int, QByteArray> ContactListModel::roleNames() const {
  return {{IdRole, "contactId"},
          {NameRole, "name"},
          {LocationRole, "location"},
          {DetailLineRole, "detailLine"},
          {EmailRole, "email"},
          {PhoneRole, "phone"},
          {AvatarUrlRole, "avatarUrl"},
          {VisitorCodeRole, "visitorCode"},
          {OsRole, "os"},
          {CountryCodeRole, "countryCode"},
          {ItemRole, "item"}};
}

void ContactListModel::apply(const QList<ContactItem>& fresh) {
  applyRows(items_, fresh, &itemId);
  QStringList ids;
  ids.reserve(fresh.size());
  for (const ContactItem& item : fresh)
    ids.append(item.contact.id);
  // A changed name or phone leaves the ids equal and signals nothing here; an added, removed or
  // moved row does. The rows are applied before this, so a listener finds them up to date.
  if (ids == ids_)
    return;
  ids_ = std::move(ids);
  emit idsChanged();
}

RecordListModel::RecordListModel(QStringList keys, QObject* parent) : KeyedListModel(parent), keys_(std::move(keys)) {}

int RecordListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const QVariantMap& row = rows_.at(index.row());
  // Undoes the numbering of roleNames(). With the keys "id" and "title", k is 0 and 1 for them and
  // 2, the number of keys, for the whole map. A key the row lacks gives an invalid QVariant.
  const int k = role - (Qt::UserRole + 1);
  if (k >= 0 && k < keys_.size())
    return row.value(keys_.at(k));
  if (k == keys_.size())
    return row;
  if (role == Qt::DisplayRole)
    return row.value(QStringLiteral("id"));
  return {};
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < keys_.size(); ++i)
    names.insert(Qt::UserRole + 1 + i, keys_.at(i).toUtf8());
  names.insert(Qt::UserRole + 1 + int(keys_.size()), "record");
  return names;
}

void RecordListModel::apply(const QList<QVariantMap>& fresh) { applyRows(rows_, fresh, &recordId); }
