#include "MailEngine.h"

#include "MailContent.h"

#include "Services/Log.h"

#include <QByteArray>

#include <unistd.h>

namespace {
bool started = false;
}

void prepareMailEngine() { MailContent::prepare(); }

bool mailEngineUnsandboxed() {
  return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
         qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

void startMailEngine() {
  if (started)
    return;
  started = true;
  if (::geteuid() != 0)
    return;
  if (!mailEngineUnsandboxed())
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  Log::write(QStringLiteral("[email reader] running as root: the web engine runs without its sandbox"));
}
