/*
 * Keeps one process-wide pointer to the installed opener, null until setShared() sets it.
 */
#include "Platform/SystemOpener.h"

namespace {
SystemOpener*& installed() {
  static SystemOpener* opener = nullptr;
  return opener;
}
} // namespace

SystemOpener* SystemOpener::shared() { return installed(); }

void SystemOpener::setShared(SystemOpener* opener) { installed() = opener; }
