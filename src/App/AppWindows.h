#pragma once

#include "Model/App/Seams.h"

#include <QString>

class QWindow;

// The application's windows, found by object name among the top-level windows: "main", and
// "settings" and "updates" once built (at their first showing). Showing one restores it when
// minimised, opens it again when it was closed (closing only hides), raises it and gives it the focus.
class AppWindows final : public WindowControl {
public:
  static QWindow* find(const QString& objectName);
  // As find, building the window first when it is not there yet.
  static QWindow* findOrBuild(const QString& objectName);
  static void bringForward(QWindow* window);
  // Every window hidden (a launch at login in tray mode).
  static void hideAll();

  void showMainWindow() override;
  bool hasMainWindow() const override;
  void showSettings() override;
};
