#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MirroringWatch;

// The symbol names the views use ("phone.fill", "xmark.circle.fill", ...) and the icon each
// stands for. The table is src/DesignSystem/symbols.json: a name maps to "<weight>/<icon>" of
// @phosphor-icons/core (".fill" names to the fill weight). The build copies exactly the SVGs the
// table names into the resources and fails when one is missing. A view that needs a new name
// adds it to the table; a name that is not there is refused at run time and by the tests.
class Symbols : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  using QObject::QObject;

  enum class Flip { never, inRightToLeft, inLeftToRight };
  struct Entry {
    QString resource; // ":/symbols/<weight>/<icon>.svg"
    Flip flip = Flip::never;
  };
  static std::optional<Entry> find(const QString& name);
  // Every name of the table, sorted.
  Q_INVOKABLE static QStringList names();

  Q_INVOKABLE bool has(const QString& name) const { return find(name).has_value(); }
};

// One symbol, drawn in `color` in a `size` x `size` square (size in points). Its implicit
// size is that square. A name missing from the table draws nothing and logs a warning.
// Drawn as a texture node: every Symbol of a window with the same icon, colour and pixel size
// shares one texture, rendered once at the window's device pixel ratio.
//
//   Symbol { name: "magnifyingglass"; size: 12; color: AppPalette.text3 }
class Symbol : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
  // Whether the current name exists in the table.
  Q_PROPERTY(bool known READ known NOTIFY nameChanged)

public:
  explicit Symbol(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  void setName(const QString& name);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double size() const { return size_; }
  void setSize(double size);
  bool known() const { return entry_.has_value(); }

  void componentComplete() override;

  // The symbol's outline rendered black on transparent at `pixels` (for tests and caching).
  static QImage render(const QString& resource, QSize pixels);

Q_SIGNALS:
  void nameChanged();
  void colorChanged();
  void sizeChanged();

private:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

  QString name_;
  QColor color_ = Qt::black;
  double size_ = 13;
  std::optional<Symbols::Entry> entry_;
  MirroringWatch* mirroring_;
};
