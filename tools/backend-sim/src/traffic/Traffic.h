#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace sim {
class BackendSim;

// Life on the demo workspace while nobody is looking: callers enter the call-center queue
// over time and give up when nobody answers (a missed call in the history), a colleague
// takes some of them and ends them later; website visitors arrive, move from page to page,
// fall idle and leave. Off until started. The simulated time is `now`, so in-process tests
// run it on their virtual clock: the call-center and visitor routes catch the scene up to
// `now` before they answer. A seeded generator keeps every run the same.
class Traffic : public QObject {
  Q_OBJECT
public:
  struct Rhythm {
    double callEvery = 45;       // seconds between new callers (each gap 0.6 to 1.4 times this)
    double giveUpAfter = 300;    // a caller nobody answers hangs up (missed)
    double colleagueShare = 0.3; // how many callers a colleague takes
    double colleagueAfter = 70;  // when the colleague takes one (0.6 to 1.4 times)
    double colleagueTalk = 150;  // how long the colleague talks (0.6 to 1.4 times)
    int maxWaiting = 8;          // no new callers while this many wait
    double visitorEvery = 20;    // seconds between arrivals on the website
    double browseEvery = 40;     // between two pages of one visitor (0.4 to 1.6 times)
    double idleAfter = 120;      // no page for this long: idle
    double stayFor = 480;        // a visit's length (0.4 to 1.6 times)
    double forgetAfter = 1800;   // a visitor gone this long leaves the list
    int maxVisitors = 40;        // no arrivals while this many are on the site
    int crowdAtStart = 10;       // visitors already on the site when it starts
    double catchUpLimit = 3600;  // a longer gap is skipped, not replayed
  };

  explicit Traffic(BackendSim& sim);
  ~Traffic() override;
  // The simulator's traffic (made on first use).
  static Traffic* of(BackendSim& sim);

  Rhythm rhythm;
  QString workspaceId = QStringLiteral("ws-demo");
  QString colleagueId = QStringLiteral("u-agent1");
  // Simulated time; the wall clock unless a test plugs in its own.
  std::function<QDateTime()> now;

  // `live`: a one-second timer moves the scene on by itself (and publishes its visitor
  // events) even when nobody asks. Starting moves the demo's waiting calls and visitors to
  // the present and lets a first crowd arrive.
  void start(bool live = false);
  void stop();
  bool running() const { return running_; }
  // Plays the scene up to `now`.
  void catchUp();

  // What happened so far, for tests and the log.
  int callersArrived() const { return callersArrived_; }
  int visitorsArrived() const { return visitorsArrived_; }

private:
  struct CallPlan {
    QDateTime giveUpAt;
    std::optional<QDateTime> colleagueAt;
    std::optional<QDateTime> hangUpAt;
  };
  struct VisitorPlan {
    QDateTime nextMove;
    std::optional<QDateTime> leaveAt; // none: stays (the demo's own visitors)
    std::optional<QDateTime> goneAt;
    qint64 nextViewId = 0;
  };

  void step(const QDateTime& t);
  void rebase(const QDateTime& t);
  void arriveCaller(const QDateTime& t);
  void advanceCalls(const QDateTime& t);
  void arriveVisitor(const QDateTime& t);
  void advanceVisitors(const QDateTime& t);
  void movePage(QJsonObject& visitor, VisitorPlan& plan, const QDateTime& t);
  void publishVisitors(const QString& kind, const QString& sessionId);
  void addEvent(const QString& callId, const QString& type, const QString& actor, const QDateTime& t);
  double spread(double base, double low, double high);
  static QString iso(const QDateTime& t);

  BackendSim& sim_;
  bool running_ = false;
  std::unique_ptr<QTimer> timer_;
  QRandomGenerator rng_{20261219u};
  QDateTime clock_;
  QDateTime nextCaller_;
  QDateTime nextVisitor_;
  QHash<QString, CallPlan> calls_;
  QHash<QString, VisitorPlan> visitors_;
  int callersArrived_ = 0;
  int visitorsArrived_ = 0;
  int serial_ = 0;
};

// The control route that starts and stops it from outside the process.
void registerTrafficRoutes(BackendSim& sim);

} // namespace sim
