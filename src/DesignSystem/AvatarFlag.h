#pragma once

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

// An avatar's country flag: the emoji of `text` in `font`, laid out as a Text would lay it out,
// shown as an image painted once per flag, font and device pixel ratio for the whole process.
// The colour emoji font is a bitmap font whose glyphs are PNGs; drawn as text, each new font
// engine or glyph cache decodes and scales them again, on the first frame that shows them.
//
//   AvatarFlag { text: AvatarStyle.flag(size, countryCode); font: Typeface.systemFont(11) }
class AvatarFlag : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
public:
  explicit AvatarFlag(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QFont font() const { return font_; }
  void setFont(const QFont& font);

  // The size a Text of `text` in `font` takes (its implicit size).
  static QSizeF textSize(const QString& text, const QFont& font);
  // `text` in `font` painted on a transparent image at `dpr`, made once and kept.
  static QImage image(const QString& text, const QFont& font, double dpr);
  // How many images have been painted so far.
  static int painted();

Q_SIGNALS:
  void textChanged();
  void fontChanged();

private:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void resize();

  QString text_;
  QFont font_;
};
