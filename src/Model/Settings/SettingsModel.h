#pragma once

#include "Model/Settings/AccountSettings.h"
#include "Model/Settings/DesktopSettings.h"
#include "Model/Settings/SettingsInputs.h"
#include "Model/Settings/StorageSettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The settings window's state, made anew at each opening: the account, desktop and storage
// panes' parts over the inputs of the application. Inert until its inputs are set.
class SettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built for each opening of the settings window")
  Q_PROPERTY(AccountSettings* account READ account CONSTANT)
  Q_PROPERTY(DesktopSettings* desktop READ desktop CONSTANT)
  Q_PROPERTY(StorageSettings* storage READ storage CONSTANT)

public:
  explicit SettingsModel(QObject* parent = nullptr);

  void setInputs(SettingsInputs inputs);
  const SettingsInputs& inputs() const { return inputs_; }

  AccountSettings* account() { return &account_; }
  DesktopSettings* desktop() { return &desktop_; }
  StorageSettings* storage() { return &storage_; }

Q_SIGNALS:
  void inputsChanged();

private:
  SettingsInputs inputs_;
  AccountSettings account_{*this};
  DesktopSettings desktop_{*this};
  StorageSettings storage_{*this};
};
