#pragma once

#include "ContactItem.h"

#include "Model/DiffingListModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The contacts the list shows (the model's visible items), changed only by diffing.
class ContactListModel : public DiffingListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the contacts model")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    LocationRole,
    DetailLineRole, // the row's second line: e-mail, else phone, else company
    EmailRole,
    PhoneRole,
    AvatarUrlRole,
    VisitorCodeRole,
    OsRole,
    CountryCodeRole,
    ItemRole, // every field, as ContactItem::toVariant
  };
  Q_ENUM(Role)

  explicit ContactListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<ContactItem>& items() const { return items_; }
  int count() const { return int(items_.size()); }
  void apply(const QList<ContactItem>& fresh);

signals:
  void countChanged();

private:
  QList<ContactItem> items_;
};

// A list of records in their QML form (maps with an "id"), each key a role; changed only
// by diffing. The profile's conversations and calls.
class RecordListModel : public DiffingListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by a section model")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
  // The roles are the keys, in order, then "record" (the whole map).
  explicit RecordListModel(QStringList keys, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<QVariantMap>& rows() const { return rows_; }
  int count() const { return int(rows_.size()); }
  void apply(const QList<QVariantMap>& fresh);

signals:
  void countChanged();

private:
  QStringList keys_;
  QList<QVariantMap> rows_;
};
