/*
 * Turns the event loop and a manual clock in small steps for tests, starts the simulator, and
 * reads the log back from disk.
 */
#include "TestSupport.h"

#include "Services/Log.h"

#include <QFile>

namespace testing {

void settle(int rounds) {
  for (int i = 0; i < rounds; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void advance(ManualClock& clock, double seconds, double step) {
  double left = seconds;
  // The tolerance absorbs rounding in the repeated subtraction, so a remainder such as 1e-17 does
  // not cost another turn.
  while (left > 1e-9) {
    const double d = std::min(step, left);
    clock.advance(d);
    settle();
    left -= d;
  }
}

SimFixture::SimFixture(bool tls) : sim_(std::make_unique<sim::BackendSim>()) {
  sim::BackendSim::Options o;
  o.tls = tls;
  if (!sim_->start(o))
    qFatal("backend simulator did not start");
}

QString readLog() {
  Log::flush();
  QFile f(Log::filePath());
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll());
}

} // namespace testing
