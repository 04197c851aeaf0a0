#pragma once

#include "Platform/StatusItem.h"

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

// StatusItem through QSystemTrayIcon: on freedesktop desktops a StatusNotifierItem with its
// menu exported over D-Bus. The count is drawn into the icon, which has no text of its own.
class QtStatusItem final : public StatusItem {
  Q_OBJECT
public:
  explicit QtStatusItem(QObject* parent = nullptr);
  ~QtStatusItem() override;

  void setShown(bool shown) override;
  bool isShown() const override { return tray_.isVisible(); }
  void setLabel(const QString& symbol, const QString& count) override;
  void setEntries(const QList<Entry>& entries) override;

  QMenu* menu() { return menu_.get(); }
  // The icon at `pixels`: the symbol in the brand colour and the count in a red badge.
  static QImage draw(const QString& symbol, const QString& count, int pixels);

private:
  void rebuild();

  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon tray_;
  QList<Entry> entries_;
  QString symbol_;
  QString count_;
};
