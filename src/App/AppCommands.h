#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppModel;
class QJSEngine;
class QQmlEngine;

// The menu commands of the main window and their gates: the inbox filters (always), the
// sections the gate plan opens (all closed while the plan is not loaded), the help links of
// the platform configuration, the update check (only with an updater), the settings and
// quitting. QML reaches it as the singleton AppCommands (module Vantik.App).
class AppCommands : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool contacts READ contacts NOTIFY gatesChanged)
  Q_PROPERTY(bool visitors READ visitors NOTIFY gatesChanged)
  Q_PROPERTY(bool callCenter READ callCenter NOTIFY gatesChanged)
  Q_PROPERTY(bool teamChat READ teamChat NOTIFY gatesChanged)
  Q_PROPERTY(bool email READ email NOTIFY gatesChanged)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT)
  // [{title, url, symbol}] in menu order.
  Q_PROPERTY(QVariantList helpLinks READ helpLinks NOTIFY helpLinksChanged)

public:
  explicit AppCommands(AppModel& app, QObject* parent = nullptr);
  ~AppCommands() override;
  static AppCommands* instance();
  static AppCommands* create(QQmlEngine* qml, QJSEngine* js);

  bool contacts() const { return gates_.contacts; }
  bool visitors() const { return gates_.visitors; }
  bool callCenter() const { return gates_.callCenter; }
  bool teamChat() const { return gates_.teamChat; }
  bool email() const { return gates_.email; }
  bool canCheckForUpdates() const;
  QVariantList helpLinks() const { return helpLinks_; }

  // The shortcut as this platform writes it ("Ctrl+1").
  Q_INVOKABLE static QString shortcutText(const QString& sequence);

  // Opens (or brings forward) the main window on the open inbox.
  Q_INVOKABLE void openInbox();
  // The inbox with a filter ("Open", "Pending", "Resolved").
  Q_INVOKABLE void showInbox(const QString& filter);
  // "contacts", "visitors", "calls", "colleagues", "email": only while its gate is open.
  Q_INVOKABLE void showSection(const QString& page);
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void showSettings();
  // Opens a help link (https only).
  Q_INVOKABLE bool openLink(const QString& url);
  Q_INVOKABLE void quit();

Q_SIGNALS:
  void gatesChanged();
  void helpLinksChanged();

private:
  struct Gates {
    bool contacts = false, visitors = false, callCenter = false, teamChat = false, email = false;
    friend bool operator==(const Gates&, const Gates&) = default;
  };
  void updateGates();
  void updateHelpLinks();

  AppModel& app_;
  Gates gates_;
  QVariantList helpLinks_;
};
