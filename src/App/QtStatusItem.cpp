/*
 * Shows the application's tray icon with a drawn count and a menu built from a list of entries.
 * New labels redraw the icon and new entries rebuild the menu; both are compared with the last
 * ones kept, so repeated calls cost little. Clicks on the icon and choices in the menu leave as
 * the signals activated and triggered.
 */
#include "App/QtStatusItem.h"

#include "DesignSystem/Palette.h"
#include "DesignSystem/Symbols.h"

#include <QAction>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

QtStatusItem::QtStatusItem(QObject* parent) : StatusItem(parent), menu_(std::make_unique<QMenu>()) {
  // The tray icon does not take ownership of the menu. The menu is declared before it and so
  // outlives it.
  tray_.setContextMenu(menu_.get());
  tray_.setToolTip(QStringLiteral("Vantik"));
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
      emit activated();
  });
}

QtStatusItem::~QtStatusItem() { tray_.hide(); }

void QtStatusItem::setShown(bool shown) { tray_.setVisible(shown); }

QImage QtStatusItem::draw(const QString& symbol, const QString& count, int pixels) {
  QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  if (const std::optional<Symbols::Entry> entry = Symbols::find(symbol)) {
    QImage glyph = Symbol::render(entry->resource, QSize(pixels, pixels));
    // Tint the black outline.
    QPainter tint(&glyph);
    // SourceIn keeps the glyph's alpha and replaces its colour, so the antialiased edges survive
    // the tint.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(glyph.rect(), Palette::color(Palette::Brand, Palette::Light));
    tint.end();
    p.drawImage(0, 0, glyph);
  }
  if (!count.isEmpty()) {
    QFont font;
    font.setBold(true);
    // Whole-number scaling from a 22-pixel icon: 9 pixels of text at 22, 6 at 16, 26 at 64, never
    // below 6.
    font.setPixelSize(std::max(6, pixels * 9 / 22));
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int height = std::max(8, pixels * 12 / 22);
    // At least as wide as high, so a short count sits in a circle; a long one widens the badge up
    // to the icon's full width.
    const int width = std::min(pixels, std::max(height, metrics.horizontalAdvance(count) + height / 2));
    const QRectF badge(pixels - width, pixels - height, width, height);
    QPainterPath pill;
    pill.addRoundedRect(badge, height / 2.0, height / 2.0);
    p.fillPath(pill, Palette::color(Palette::Danger, Palette::Light));
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, count);
  }
  p.end();
  return canvas;
}

void QtStatusItem::setLabel(const QString& symbol, const QString& count) {
  // The icon test lets the first call through even when both strings are empty, like the initial
  // members.
  if (symbol == symbol_ && count == count_ && !tray_.icon().isNull())
    return;
  symbol_ = symbol;
  count_ = count;
  QIcon icon;
  // Several sizes are drawn separately so that the badge is laid out for each instead of being
  // scaled.
  for (int size : {16, 22, 32, 48, 64})
    icon.addPixmap(QPixmap::fromImage(draw(symbol, count, size)));
  tray_.setIcon(icon);
  tray_.setToolTip(count.isEmpty() ? QStringLiteral("Vantik") : QStringLiteral("Vantik (%1)").arg(count));
}

void QtStatusItem::setEntries(const QList<Entry>& entries) {
  if (entries == entries_) {
    // Same entries: a toggle the user flipped still goes back to the state it stands for.
    const QList<QAction*> actions = menu_->actions();
    // Separators are actions too, so an index means the same entry in both lists. setChecked()
    // does not emit QAction::triggered, so nothing is reported back.
    for (int i = 0; i < actions.size() && i < entries_.size(); ++i)
      if (entries_[i].kind == Entry::Kind::toggle)
        actions[i]->setChecked(entries_[i].checked);
    return;
  }
  entries_ = entries;
  rebuild();
}

void QtStatusItem::rebuild() {
  // Deletes the old actions, and their connections go with them.
  menu_->clear();
  for (const Entry& e : entries_) {
    if (e.kind == Entry::Kind::separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* a = menu_->addAction(e.title);
    if (!e.symbol.isEmpty())
      if (const std::optional<Symbols::Entry> s = Symbols::find(e.symbol))
        a->setIcon(QIcon(QPixmap::fromImage(Symbol::render(s->resource, QSize(32, 32)))));
    if (!e.shortcut.isEmpty())
      a->setShortcut(QKeySequence(e.shortcut));
    switch (e.kind) {
    case Entry::Kind::text:
      a->setEnabled(false);
      break;
    case Entry::Kind::toggle:
      a->setCheckable(true);
      a->setChecked(e.checked);
      break;
    default:
      break;
    }
    // The id is copied because `e` refers into entries_, which a later setEntries() replaces. Qt
    // flips a checkable action before triggered, so isChecked() is the new state; for other
    // entries it is false.
    const QString id = e.id;
    connect(a, &QAction::triggered, this, [this, id, a] { emit triggered(id, a->isChecked()); });
  }
}
