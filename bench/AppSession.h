#pragma once

// The session the real app reads at launch, stored in the keyring of this session bus (the whole-process benches
// run inside tests/support/run-test --keyring --xvfb).
#include "Services/Keychain.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace bench {

inline bool storeSession(const QString& token) {
  KeychainSessionStore store;
  bool settled = false;
  QObject::connect(&store, &KeychainSessionStore::writesSettled, [&] { settled = true; });
  store.write(token);
  QElapsedTimer t;
  t.start();
  while (!settled && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return settled;
}

} // namespace bench
