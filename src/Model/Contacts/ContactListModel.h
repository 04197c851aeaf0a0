#pragma once

#include "ContactItem.h"
#include "Model/Common/KeyedListModel.h"

#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The contacts the list shows (the model's visible items), kept by id. The roles hold a line's
// worth of each text (ContactShown), the avatar link whole.
class ContactListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of ContactsModel")
  // The contacts' ids in row order (keyboard picking).
  Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)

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

  const QList<ContactItem>& items() const { return items_.list(); }
  void apply(const QList<ContactItem>& fresh);
  QStringList ids() const { return ids_; }

signals:
  void idsChanged();

private:
  KeyedRows<ContactItem> items_;
  QStringList ids_;
};

// A list of records in their QML form (maps with an "id"), each key a role; kept by id. The
// profile's conversations and calls.
class RecordListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of ContactsModel")

public:
  // The roles are the keys, in order, then "record" (the whole map).
  explicit RecordListModel(QStringList keys, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<QVariantMap>& rows() const { return rows_.list(); }
  void apply(const QList<QVariantMap>& fresh);

private:
  QStringList keys_;
  KeyedRows<QVariantMap> rows_;
};
