#pragma once

#include "Model/App/AppModel.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The operations behind the workspace header and the account corner: refreshing the
// workspace list, switching workspace, the presence changes with the message of the last
// failed one, and signing out, on the application model it is given (nothing without one). Each
// runs to its end even when the view that started it goes.
class AccountActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The message of the last failed presence change; the alert shows while it is set.
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(QString statusError READ statusError WRITE setStatusError NOTIFY statusErrorChanged)

public:
  explicit AccountActions(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  QString statusError() const { return statusError_; }
  void setStatusError(const QString& error);

  Q_INVOKABLE void refreshWorkspaces();
  // Nothing for the workspace already open; during a call the model asks first.
  Q_INVOKABLE void switchWorkspace(const QString& workspaceId);
  // The result of the change that finishes last decides statusError.
  Q_INVOKABLE void setInvisible(bool invisible);
  Q_INVOKABLE void scheduleOff();
  Q_INVOKABLE void signOut();

  // The presence line's colour name in the account menu: warning off schedule, success when
  // active, warning when away, text3 otherwise.
  Q_INVOKABLE static QString presenceColorName(const QString& state, bool offSchedule);

Q_SIGNALS:
  void appChanged();
  void statusErrorChanged();

private:
  QPointer<AppModel> app_;
  QString statusError_;
};
