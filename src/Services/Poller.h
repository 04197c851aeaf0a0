#pragma once

#include "Services/Clock.h"
#include "Services/StopToken.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// A named, repeating job on the main thread: runs at once when started, then waits an
// interval its owner decides before every wait (never under 0.5 s, never past the clock's
// longest sleep), and can be kicked
// to run again without waiting. Failures never stop it.
class Poller {
public:
  using Work = std::function<QCoro::Task<void>(StopToken)>;
  using Interval = std::function<double()>;
  // True for a failure that is not worth a log line (the owner's say, e.g. a network that
  // is down). Cancellations are always quiet.
  using QuietFailure = std::function<bool(const std::exception&)>;

  Poller(QString name, Interval interval, Work work, QuietFailure quiet = {}, Clock* clock = nullptr);
  ~Poller(); // stops
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  void start();
  void stop();
  void kick();
  bool isStarted() const;
  const QString& name() const;

  static constexpr double kMinimumInterval = 0.5;
  // The wait the loop uses for an interval the owner returned.
  static double effectiveInterval(double seconds);

private:
  struct State;
  static QCoro::Task<void> loop(std::shared_ptr<State> state, StopToken stop);
  std::shared_ptr<State> state_;
};

// A round that runs `owner`'s member `work` while the owner lives and the round is not
// stopped; what a poller's work hands over when its owner may go first.
template <class Owner>
QCoro::Task<void> ownerRound(QPointer<Owner> owner, StopToken stop, QCoro::Task<void> (Owner::*work)(StopToken)) {
  if (!owner || stop.stopRequested())
    co_return;
  auto task = ((*owner).*work)(stop);
  co_await std::move(task);
}
