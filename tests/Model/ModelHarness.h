#pragma once

// One application model against the in-process simulator, on virtual time, with the real
// keychain of the test's private session (or a memory store) and the real user defaults of
// the test's private home.

#include "Core/Cache/LocalStore.h"
#include "Core/Config/AppBrand.h"
#include "Model/App/AppModel.h"
#include "Services/FileCache.h"
#include "Services/Keychain.h"
#include "Services/Log.h"
#include "Services/Paths.h"
#include "Services/Preferences.h"
#include "TestSupport.h"
#include "realtime/RealtimeServer.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace model_testing {

// Each list under the model tester, for as long as the result lives.
inline std::vector<std::unique_ptr<QAbstractItemModelTester>>
testersOf(std::initializer_list<QAbstractItemModel*> lists) {
  std::vector<std::unique_ptr<QAbstractItemModelTester>> out;
  for (QAbstractItemModel* list : lists)
    out.push_back(
        std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::QtTest));
  return out;
}

inline const QString kWs = QStringLiteral("ws-demo");
inline const QString kWsTwo = QStringLiteral("ws-two");
inline const QString kOwner = QStringLiteral("u-owner");
inline const QString kAgent = QStringLiteral("u-agent1");

struct Harness {
  testing::ManualClockScope time;
  testing::SimFixture fixture;
  sim::RealtimeServer* server = sim::RealtimeServer::of(fixture.sim());
  std::unique_ptr<MemorySessionStore> memory;
  std::unique_ptr<AppModel> app;
  qsizetype logStart = 0;

  // `keychain`: the session lives in the keychain item "session" (the test runs with a
  // private keyring); otherwise in memory.
  explicit Harness(bool keychain = true) {
    settingsStore()->clear();
    QDir(LocalStore::root()).removeRecursively();
    AppBrand::overrideApiOrigin(fixture.origin());
    server->nowMs = [this] { return time.clock.now().toMSecsSinceEpoch(); };
    server->setPingInterval(0);
    if (!keychain)
      memory = std::make_unique<MemorySessionStore>();
    else
      testing::run(Keychain::write(QStringLiteral("session"), std::nullopt));
    logStart = testing::readLog().size();
  }
  ~Harness() {
    app.reset();
    testing::settle(20);
    AppBrand::overrideApiOrigin(QUrl());
    if (QTest::currentTestFailed())
      qWarning().noquote() << "log since the start of the test:\n" << log();
  }

  // A stored session of `user` (in the keychain or the memory store).
  QString storeSession(const QString& user) {
    const QString token = fixture.sim().issueToken(user);
    if (memory)
      memory->write(token);
    else
      testing::run(Keychain::write(QStringLiteral("session"), token.toUtf8()));
    return token;
  }
  void rememberWorkspace(const QString& id) {
    AppSettings s = AppSettings::load();
    s.workspaceId = id;
    s.save();
  }
  AppModel& make() {
    AppModel::Options o;
    o.sessionStore = memory.get();
    app = std::make_unique<AppModel>(o);
    return *app;
  }

  // Runs a task of the model to its end while virtual time moves on in small steps (each
  // step waits a little in real time, so that the simulator answers before the clock moves).
  struct Running {
    QCoro::Task<void> task;
    bool done = false;
  };
  static QCoro::Task<void> runToEnd(std::shared_ptr<Running> r) {
    co_await std::move(r->task);
    r->done = true;
  }
  bool finish(QCoro::Task<void> task, double maxSeconds = 30, double step = 0.25) {
    auto running = std::make_shared<Running>(Running{std::move(task)});
    runToEnd(running);
    return drive([&] { return running->done; }, maxSeconds, step);
  }
  template <class T> struct Result {
    QCoro::Task<T> task;
    std::optional<T> value;
  };
  template <class T> static QCoro::Task<void> collect(std::shared_ptr<Result<T>> r) {
    T value = co_await std::move(r->task);
    r->value.emplace(std::move(value));
  }
  // The task's result, or none when it did not finish in time.
  template <class T> std::optional<T> resultOf(QCoro::Task<T> task, double maxSeconds = 30) {
    auto r = std::make_shared<Result<T>>(Result<T>{std::move(task), std::nullopt});
    collect(r);
    drive([&] { return r->value.has_value(); }, maxSeconds, 0.25);
    return r->value;
  }
  bool drive(const std::function<bool()>& done, double maxSeconds, double step) {
    for (double spent = 0; !done() && spent <= maxSeconds; spent += step) {
      quiesce(done);
      if (!done())
        testing::advance(time.clock, step);
    }
    return done();
  }
  // Runs the event loop until nothing has happened for a few rounds in a row: the requests
  // under way have been answered (the simulator runs on this thread too), so virtual time
  // may move on.
  static void quiesce(const std::function<bool()>& done = {}, int idleRounds = 12) {
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    QElapsedTimer t;
    t.start();
    for (int idle = 0; idle < idleRounds && t.elapsed() < 3000;) {
      if (done && done())
        return;
      if (dispatcher->processEvents(QEventLoop::AllEvents)) {
        idle = 0;
      } else {
        ++idle;
        QThread::msleep(1);
      }
    }
  }
  // Starts the model and waits until start-up has decided.
  bool start() { return finish(app->start()); }

  // Virtual time, in steps; between them the requests under way are answered.
  void pass(double seconds, double step = 0.5) {
    for (double t = 0; t < seconds - 1e-9; t += step) {
      testing::advance(time.clock, std::min(step, seconds - t), 0.05);
      quiesce();
    }
  }
  bool waitFor(const std::function<bool()>& done, int realMs = 5000) {
    for (int i = 0; i < realMs / 5 && !done(); ++i) {
      time.clock.advance(0);
      QTest::qWait(5);
    }
    return done();
  }

  QString log() const { return testing::readLog().mid(logStart); }
  void markLog() { logStart = testing::readLog().size(); }

  // Requests the simulator received since the journal was last cleared, naming `text`
  // in their target (a path segment or a query value).
  int requestsNaming(const QString& text, const QString& pathPrefix = QStringLiteral("/api/")) {
    int n = 0;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(pathPrefix))
      if (QString::fromUtf8(e.rawTarget).contains(text) || QString::fromUtf8(e.body).contains(text))
        ++n;
    return n;
  }
  int requests(const QString& pathPrefix) { return int(fixture.sim().journalFor(pathPrefix).size()); }

  // A second workspace of the demo users, with the demo plan.
  void addSecondWorkspace() {
    QJsonArray workspaces = fixture.sim().array(QStringLiteral("workspaces"));
    workspaces.append(QJsonObject{{QStringLiteral("id"), kWsTwo},
                                  {QStringLiteral("name"), QStringLiteral("Second Shop")},
                                  {QStringLiteral("slug"), QStringLiteral("second-shop")},
                                  {QStringLiteral("members"), QJsonArray{kOwner, QStringLiteral("u-admin"), kAgent}}});
    fixture.sim().data(QStringLiteral("workspaces")) = workspaces;
    QJsonObject plans = fixture.sim().data(QStringLiteral("plans")).toObject();
    plans.insert(kWsTwo, plans.value(kWs));
    fixture.sim().data(QStringLiteral("plans")) = plans;
    QJsonObject capabilities = fixture.sim().data(QStringLiteral("capabilities")).toObject();
    capabilities.insert(kWsTwo, capabilities.value(kWs));
    fixture.sim().data(QStringLiteral("capabilities")) = capabilities;
  }

  static QStringList storeFiles(const QString& userId) {
    QStringList out;
    const QString folder = LocalStore::folder(userId);
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
      if (!f.fileName().endsWith(QLatin1String("-wal")) && !f.fileName().endsWith(QLatin1String("-shm")) &&
          !f.fileName().endsWith(QLatin1String("-journal")))
        out << f.fileName();
    return out;
  }
};

} // namespace model_testing
