#pragma once

// Two signed-in operators of the demo workspace against one in-process simulator on virtual
// time, each with its own application model, realtime connection and team-chat model; the
// team lists run under QAbstractItemModelTester.

#include "ColleaguesModel.h"
#include "ModelHarness.h"

#include "Model/App/Navigation.h"
#include "Model/App/SectionComposition.h"

#include <QAbstractItemModelTester>

namespace team_testing {

using namespace model_testing;

inline const QString kMessagesRoute = QStringLiteral("/api/team-chat/messages");
inline const QString kThreadRoute = QStringLiteral("/api/team-chat/thread");
inline const QString kColleaguesRoute = QStringLiteral("/api/team-chat/colleagues");
inline const QString kUploadRoute = QStringLiteral("/api/attachments/upload");

struct TeamHarness : Harness {
  std::unique_ptr<MemorySessionStore> agentMemory = std::make_unique<MemorySessionStore>();
  std::unique_ptr<AppModel> agentApp;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

  // `agent`: a second operator (u-agent1) signs in too.
  explicit TeamHarness(bool agent = true) : Harness(false) {
    storeSession(kOwner);
    rememberWorkspace(kWs);
    make();
    if (!start() || app->session()->phase() != SessionState::Phase::SignedIn)
      qWarning() << "the owner could not sign in";
    if (agent) {
      agentMemory->write(fixture.sim().issueToken(kAgent));
      AppModel::Options o;
      o.sessionStore = agentMemory.get();
      agentApp = std::make_unique<AppModel>(o);
      if (!finish(agentApp->start()) || agentApp->session()->phase() != SessionState::Phase::SignedIn)
        qWarning() << "the agent could not sign in";
    }
    const auto live = [](AppModel* a) { return !a || (a->live()->realtimeConnected() && a->live()->teamRealtime()); };
    if (!waitFor([&] { return live(app.get()) && live(agentApp.get()); }))
      qWarning() << "the realtime connections did not come up";
    for (AppModel* a : {app.get(), agentApp.get()})
      if (a)
        a->navigation()->setRoute(Route::section(Route::Kind::Colleagues));
    fixture.sim().clearJournal();
    markLog();
  }
  ~TeamHarness() {
    agentApp.reset();
    testing::settle(20);
  }

  // Built unconnected under the model testers, then connected; connected again when the
  // language or the presence service changes.
  std::unique_ptr<ColleaguesModel> model(AppModel* of) {
    auto m = std::make_unique<ColleaguesModel>();
    for (QAbstractItemModel* list :
         {static_cast<QAbstractItemModel*>(m->colleagueList()), static_cast<QAbstractItemModel*>(m->rowModel())})
      testers.push_back(
          std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::QtTest));
    ColleaguesModel* raw = m.get();
    const auto connect = [raw, of] { raw->setInputs(colleaguesInputs(*of)); };
    QObject::connect(of->live(), &LiveState::presenceChanged, raw, connect);
    QObject::connect(of->preferences(), &PreferencesState::stringsChanged, raw, connect);
    connect();
    return m;
  }
  bool listed(ColleaguesModel& m) {
    return waitFor([&] { return m.loaded() && !m.loading(); }) && quiet();
  }
  bool opened(ColleaguesModel& m, const QString& peer) {
    m.select(peer);
    return waitFor([&] { return !m.threadLoading(); }) && quiet();
  }
  bool quiet() {
    quiesce();
    return true;
  }

  void fail(const QString& method, const QString& route, int status = 500, int times = -1, bool hold = false) {
    sim::Fault f;
    f.status = status;
    f.times = times;
    f.hold = hold;
    fixture.sim().setFault(method, route, f);
  }
  // The next `n` team sends are refused, storing nothing.
  void refuseSends(int n) { fixture.sim().data(QStringLiteral("refused_team_sends")) = n; }
  // The next `n` team sends are answered only at release().
  void holdSends(int n) { fail(QStringLiteral("POST"), kMessagesRoute, 0, n, true); }
  QList<sim::JournalEntry> requests(const QString& method, const QString& path) {
    QList<sim::JournalEntry> out;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(path))
      if (e.method == method && e.path == path)
        out << e;
    return out;
  }
};

// The texts of a thread's message rows (day separators left out), oldest first.
inline QStringList bodies(const QList<ChatRow>& rows) {
  QStringList out;
  for (const ChatRow& r : rows)
    if (r.side != ChatRow::Side::day)
      out << r.body;
  return out;
}

inline const Colleague* find(const ColleaguesModel& m, const QString& userId) {
  for (const Colleague& c : m.colleagues())
    if (c.userId == userId)
      return &c;
  return nullptr;
}

} // namespace team_testing
