/*
 * Stores the application's inputs first, then signals, so listeners read the new ones.
 */
#include "SettingsModel.h"

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) {}

void SettingsModel::setInputs(SettingsInputs inputs) {
  inputs_ = std::move(inputs);
  emit inputsChanged();
}
