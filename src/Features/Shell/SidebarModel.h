#pragma once

#include "Model/App/AppModel.h"
#include "Model/Common/KeyedListModel.h"
#include "SidebarGates.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The sidebar's rows in order: the inbox group (the inbox filters, the e-mail inbox, then the
// channel inboxes), the team row, and the sections (contacts, visitors, analytics, the call
// center). Each row has its route name, its text (and the string-table key it comes from),
// its symbol, its counter, the palette names of its tile tint and counter colour, and whether
// the gates offer it. Rows are kept by name; a counter that changes changes only its row.
// Shows nothing until `app` is set.
//
// QML:   SidebarModel { id: rows; app: sidebar.app }
//        Repeater { model: rows; delegate: SidebarRow { visible: model.shown && model.group === "inbox" } }
//        tint: AppPalette[model.tint]
class SidebarModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(SidebarGates* gates READ gates CONSTANT)

public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    GroupRole,
    TextKeyRole,
    TitleRole,
    SymbolRole,
    CountRole,
    TintRole,
    CountTintRole,
    ShownRole
  };
  Q_ENUM(Role)

  struct Row {
    QString name;      // the route's name (ShellRoutes)
    QString group;     // "inbox", "team" or "sections"
    QString textKey;   // the string-table key of the title; empty for a channel
    QString title;     // in the interface language
    QString symbol;    // the symbol's name
    int count = 0;     // the counter; 0 shows none
    QString tint;      // the palette name of the section tile's tint; empty for the inbox rows
    QString countTint; // the palette name of the counter's colour
    bool shown = false;
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit SidebarModel(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);
  SidebarGates* gates() const { return gates_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const QList<Row>& rows() const { return rows_.list(); }
  // The row of a route name; none when there is no such row.
  std::optional<Row> row(const QString& name) const;

Q_SIGNALS:
  void appChanged();

private:
  void recompute();
  void followCallQueue();

  QPointer<AppModel> app_;
  SidebarGates* gates_;
  KeyedRows<Row> rows_;
  QMetaObject::Connection queue_;
};
