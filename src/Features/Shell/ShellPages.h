#pragma once

#include "Model/App/AppModel.h"
#include "Pages.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The main window's hold on its feature models: a new set of Pages whenever the signed-in
// flag, the user, the open workspace or the language changes (the old set stopped first), and
// none while nobody is signed in. A route change, a refreshed workspace record or anything
// else leaves the set alone. Builds nothing until `app` is set.
//
// QML:   ShellPages { id: session; app: shell.app }   PageList { pages: session.pages }
class ShellPages : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(Pages* pages READ pages NOTIFY pagesChanged)
  Q_PROPERTY(QString sessionKey READ sessionKey NOTIFY sessionKeyChanged)

public:
  explicit ShellPages(QObject* parent = nullptr);
  ~ShellPages() override;

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);
  Pages* pages() const { return pages_; }
  QString sessionKey() const { return sessionKey_; }

  // "<user id>|<workspace id>|<language>", each absent part written "-".
  static QString sessionKey(const QString& userId, const QString& workspaceId, const QString& language);

  // The window left the screen (or its content is going away): the set's loops end, the set
  // stays until rebuilt.
  Q_INVOKABLE void stop();
  // The window is on screen again: a stopped set is replaced by a new one, whose models start
  // as their views ask; a running set stays.
  Q_INVOKABLE void resume();

  void classBegin() override {}
  void componentComplete() override;

Q_SIGNALS:
  void appChanged();
  void pagesChanged();
  void sessionKeyChanged();

private:
  void follow();
  void rebuild();

  QPointer<AppModel> app_;
  QPointer<Pages> pages_;
  QString sessionKey_;
  QString builtFor_;
  bool complete_ = false;
};
