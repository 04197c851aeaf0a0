#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Model/App/PlatformState.h"

// What the settings window decides by rule: which tabs it has, where the selection goes when
// its tab leaves, the panes' heights, the help links and how one opens.
class SettingsRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  // The panes in tab order; "account" only while signed in, "storage" only while the platform
  // configuration enables it.
  Q_INVOKABLE static QStringList panes(bool signedIn, bool storage);
  // The pane to show once the conditions changed: `pane` while it still has a tab, else
  // "general".
  Q_INVOKABLE static QString fallback(const QString& pane, bool signedIn, bool storage);
  // The tab's text key and symbol.
  Q_INVOKABLE static QString titleKey(const QString& pane);
  Q_INVOKABLE static QString symbol(const QString& pane);

  // 200 points, and 38 for each help link.
  Q_INVOKABLE static int generalHeight(int helpItems);

  // The configured help links in menu order: { titleKey, url, systemImage }.
  Q_INVOKABLE static QVariantList helpItems(PlatformState* platform);
  // The version with the language's digits ("۱.۴.۲" in Persian; the dots stay).
  Q_INVOKABLE static QString version(const QString& language);
  // The desktop's notification settings, where it has a page for them.
  Q_INVOKABLE static bool canOpenSystemSettings();
  Q_INVOKABLE static void openSystemSettings();

  // The panes' heights by what they show; a pane whose content wraps taller grows with it.
  Q_INVOKABLE static int notificationsHeight(bool blocked) { return blocked ? 400 : 290; }
  Q_INVOKABLE static int desktopHeight() { return 290; }
  Q_INVOKABLE static int updatesHeight(bool required) { return required ? 260 : 170; }

  // Opens the link with the desktop's default handler when it is an https URL (the scheme as
  // written); false, and nothing opened, otherwise.
  Q_INVOKABLE static bool openLink(const QString& url);

  // The picture picker's filter: "<label> (*.png *.jpg ...)" with only the picture types this
  // installation can read.
  Q_INVOKABLE static QString photoFilter(const QString& label);
  // The path as plain text on the clipboard, replacing what was there.
  Q_INVOKABLE static void copyPath(const QString& path);
};
