#pragma once

#include "BackendSim.h"
#include "Services/Clock.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>

#include <functional>
#include <memory>

namespace testing {

// Installs a ManualClock as the shared clock for the life of the object.
class ManualClockScope {
public:
  ManualClockScope() { Clock::setShared(&clock); }
  ~ManualClockScope() { Clock::setShared(nullptr); }
  ManualClock clock;
};

// Runs queued event-loop work (posted resumes, removals) until nothing is left.
void settle(int rounds = 5);

// Advances the manual clock in steps, letting queued work run between them.
void advance(ManualClock& clock, double seconds, double step = 0.05);

// An in-process backend simulator on an ephemeral loopback port.
class SimFixture {
public:
  explicit SimFixture(bool tls = false);
  sim::BackendSim& sim() { return *sim_; }
  QUrl origin() const { return sim_->origin(); }

private:
  std::unique_ptr<sim::BackendSim> sim_;
};

// The whole log file as text (after flushing).
QString readLog();

} // namespace testing
