#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The application's item in the desktop's status area (the menu-bar item of other systems):
// an icon with a count drawn into it and a menu. Linux: a StatusNotifierItem through
// QSystemTrayIcon (the frame's QtStatusItem). Main thread only.
class StatusItem : public QObject {
  Q_OBJECT
public:
  struct Entry {
    enum class Kind { action, text, toggle, separator };
    Kind kind = Kind::action;
    QString id;     // what triggered() reports (actions and toggles)
    QString title;  // shown as plain text
    QString symbol; // an optional symbol name drawn before the title
    bool checked = false;
    QString shortcut; // the shortcut shown beside the title, e.g. "Ctrl+Q"
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  using QObject::QObject;
  ~StatusItem() override = default;

  virtual void setShown(bool shown) = 0;
  virtual bool isShown() const = 0;
  // The icon: a symbol name, and a count text drawn into it (none when empty).
  virtual void setLabel(const QString& symbol, const QString& count) = 0;
  virtual void setEntries(const QList<Entry>& entries) = 0;

Q_SIGNALS:
  // An action or a toggle of the menu was chosen (a toggle reports its new state).
  void triggered(const QString& id, bool checked);
  // The icon itself was clicked.
  void activated();
};
