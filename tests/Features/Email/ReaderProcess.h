#pragma once

#include "MailEngine.h"
#include "ViewSupport.h"

#include <QByteArray>

namespace emailtest {

// Before the application object of a test that shows the mail reader offscreen: the software
// scene graph with Chromium's GPU off; the sandbox is left to the reader's own start-up (these
// machines run as root), and the engine is prepared as the app prepares it.
inline void prepareReaderProcess() {
  viewtest::prepareProcess();
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  prepareMailEngine();
}

} // namespace emailtest
