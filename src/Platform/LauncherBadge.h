#pragma once

#include <QtGlobal>

// The count on the application's launcher icon (the dock badge of other systems). Linux:
// the com.canonical.Unity.LauncherEntry signal that docks and task bars listen to.
class LauncherBadge {
public:
  virtual ~LauncherBadge() = default;
  // 0 or less removes the badge.
  virtual void setCount(qint64 count) = 0;
};
