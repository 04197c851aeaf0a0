#pragma once

#include "Model/Common/TextMatch.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ConversationListModel;

// The inbox rows that match the search: a conversation whose display name, last-message
// preview or contact e-mail contains the text (trimmed of blanks and tabs), case ignored.
// Each row's searchable text is folded once and kept until the row changes. A key tests the
// kept texts in row order in one pass before the proxy asks row by row, and the ids and the
// count are told only when a key changed which rows show.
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
  QString idOf(int sourceRow) const;
  const QString& folded(int sourceRow) const;
  void forget(const QModelIndex& first, const QModelIndex& last);
  void sourceChanged();
  void shapeChanged();
  void tellShape();

  QString search_;
  TextMatch needle_{QString()};
  QPointer<ConversationListModel> list_;
  mutable QHash<QString, QString> folded_; // conversation id -> folded searchable text
  QList<QString> byRow_;                   // the folded texts in source row order, while rowsKept_
  QList<bool> accepted_;                   // by source row, during a key's filter pass
  bool rowsKept_ = false;                  // no source change since byRow_ was read
  mutable QStringList ids_;
  mutable bool idsKept_ = false;
  int lastCount_ = 0;
  bool filtering_ = false;
  bool reshaped_ = false; // rows came or went while the filter ran
};
