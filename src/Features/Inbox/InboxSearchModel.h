#pragma once

#include "Model/Common/TextMatch.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The inbox rows that match the search: a conversation whose display name, last-message
// preview or contact e-mail contains the text (trimmed of blanks and tabs), case ignored.
// Each row's searchable text is folded once and kept until the row changes, so a keystroke
// over thousands of rows costs one pass of plain comparisons.
class InboxSearchModel : public QSortFilterProxyModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The visible ids in order, for keyboard picking.
  Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)

public:
  explicit InboxSearchModel(QObject* parent = nullptr);

  QString search() const { return search_; }
  void setSearch(const QString& text);
  int count() const { return rowCount(); }
  QStringList ids() const;
  Q_INVOKABLE int indexOf(const QString& id) const;
  Q_INVOKABLE QString idAt(int row) const;

signals:
  void searchChanged();
  void countChanged();
  void idsChanged();

protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
  const QString& folded(int sourceRow) const;
  void forget(const QModelIndex& first, const QModelIndex& last);
  void shapeChanged();

  QString search_;
  TextMatch needle_{QString()};
  mutable QHash<QString, QString> folded_; // conversation id -> folded searchable text
  int idRole_ = -1;
  int lastCount_ = 0;
  bool filtering_ = false;
};
