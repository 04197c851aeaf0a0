#pragma once

#include "Core/Api/Records/Team.h"
#include "Model/Common/KeyedListModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One row of the colleague list, with what the row draws already worked out.
struct ColleagueRow {
  Colleague colleague;
  QString name;
  QString preview;
  QString presence; // "active", "away", ... or "offline"
  QString roleLabel;
  friend bool operator==(const ColleagueRow&, const ColleagueRow&) = default;
};

// The colleagues the list shows, in the list's order, kept by user id, so rows slide when
// the order changes.
class ColleagueListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the colleagues model")
  // The user ids in the list's order, for keyboard picking.
  Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)

public:
  enum Role {
    UserIdRole = Qt::UserRole + 1,
    NameRole,
    PreviewRole,
    PresenceRole,
    RoleRole,      // the raw role
    RoleLabelRole, // its label, empty when none is shown
    EmailRole,
    AvatarUrlRole,
    UnreadRole,        // the count when at least 1, else 0
    LastMessageAtRole, // a date, or nothing
  };
  Q_ENUM(Role)

  explicit ColleagueListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<ColleagueRow>& rows() const { return rows_.list(); }
  void apply(const QList<ColleagueRow>& fresh);
  QStringList ids() const;

signals:
  void idsChanged();

private:
  KeyedRows<ColleagueRow> rows_;
};
