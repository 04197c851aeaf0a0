#pragma once

#include "Platform/StatusItem.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

class AppModel;

// What the status item shows, kept in step with the model: present while signed in with
// the item allowed by the platform and wanted by the user; the icon for waiting calls or
// unread conversations with the unread count; the menu with the maintenance line, the
// main window, the counts, the waiting calls (when the call center is open), the two
// visibility switches (while presence runs), the settings and quitting.
class TrayMenu : public QObject {
  Q_OBJECT
public:
  TrayMenu(AppModel& app, StatusItem& item, std::function<void()> quit, QObject* parent = nullptr);

  bool shown() const;
  QString symbol() const;
  // The unread conversations in ASCII digits, "99+" above 99, none at 0.
  QString count() const;
  QList<StatusItem::Entry> entries() const;

  // What choosing an entry does ("open", "calls", "online", "invisible", "settings",
  // "quit"); a toggle passes its new state.
  void choose(const QString& id, bool checked);

private:
  void refresh();
  void followWatchers();

  AppModel& app_;
  StatusItem& item_;
  std::function<void()> quit_;
  QMetaObject::Connection queueLink_;
  QMetaObject::Connection presenceLink_;
};
