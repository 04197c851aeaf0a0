#pragma once

#include "ViewSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <time.h>

namespace bench {

// What a view benchmark's process needs before its QGuiApplication: the offscreen platform, and
// preferences, caches and the log in a folder of its own, out of the user's.
class ViewProcess {
public:
  ViewProcess() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      qputenv(name, QFile::encodeName(home_.filePath(QString::fromLatin1(name))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_.path()));
    viewtest::prepareProcess();
  }

private:
  QTemporaryDir home_;
};

// The calling thread's processor time in ms: on a loaded machine a frame's wall time also
// counts the time the thread waited for a core, this does not.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace bench
