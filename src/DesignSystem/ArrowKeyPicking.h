#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

// Up and Down move a list's selection through its rows, scrolling the list along; Escape drops
// the selection when the list allows it. The list owns the selection: it hears every change
// through select(id) and clear(), and passes the ids of its rows in display order (the order
// of its model's rows, so a ListView can scroll to the row).
//
//   ListView {
//       ArrowKeyPicking.ids: model.ids
//       ArrowKeyPicking.selected: model.selectedId      // undefined or "" for none
//       ArrowKeyPicking.clearable: true                 // Escape clears
//       ArrowKeyPicking.onSelect: id => model.select(id)
//       ArrowKeyPicking.onClear: model.clearSelection()
//   }
class ArrowKeyPicking : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ArrowKeyPicking is an attached property")
  QML_ATTACHED(ArrowKeyPicking)
  Q_PROPERTY(QStringList ids READ ids WRITE setIds NOTIFY idsChanged)
  Q_PROPERTY(QVariant selected READ selected WRITE setSelected NOTIFY selectedChanged)
  Q_PROPERTY(bool clearable READ clearable WRITE setClearable NOTIFY clearableChanged)

public:
  enum class Key { up, down, escape };
  struct Decision {
    bool handled = false;
    std::optional<QString> select; // the id to select and scroll to
    bool clear = false;
  };
  // What a key press does for these ids and this selection (none: no selection).
  static Decision decide(Key key, const QStringList& ids, const std::optional<QString>& selected, bool clearable);

  explicit ArrowKeyPicking(QObject* target);
  static ArrowKeyPicking* qmlAttachedProperties(QObject* target) { return new ArrowKeyPicking(target); }

  QStringList ids() const { return ids_; }
  void setIds(const QStringList& ids);
  QVariant selected() const { return selected_; }
  void setSelected(const QVariant& selected);
  bool clearable() const { return clearable_; }
  void setClearable(bool clearable);

Q_SIGNALS:
  void idsChanged();
  void selectedChanged();
  void clearableChanged();
  void select(const QString& id);
  void clear();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::optional<QString> selection() const;
  void scrollTo(qsizetype index);

  QQuickItem* item_;
  QStringList ids_;
  QVariant selected_;
  bool clearable_ = false;
};
