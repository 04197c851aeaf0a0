// A launch with a session signed in before: the cached session is on screen before any
// request, the answers then refresh it, a refused session still signs out; and the launch
// snapshot's own reading and writing.
#include "Model/App/LaunchSnapshot.h"
#include "ModelHarness.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;

// What the model showed at the moment it first said "signed in".
struct FirstShown {
  // Stays at -1 until the first "signed in" is recorded, so 0 means "signed in with no request
  // made" and not "never signed in".
  int requests = -1;
  QString user;
  QString workspaceName;
  std::optional<QString> planName;
  WorkspacePlan::State plan = WorkspacePlan::State::loading;
  bool store = false;
  bool account = false;
};

// Must be connected before the launch starts, since the values are taken inside the phase signal
// itself; read after start, they would already include the answers.
void watchFirstSignedIn(AppModel& app, Harness& h, FirstShown& shown) {
  QObject::connect(app.session(), &SessionState::phaseChanged, &app, [&app, &h, &shown] {
    // A later return to "signed in" must not overwrite the first record, so a count already set
    // ends the slot.
    if (app.session()->phase() != Phase::SignedIn || shown.requests >= 0)
      return;
    shown.requests = h.requests(QStringLiteral("/"));
    shown.user = app.session()->userId();
    shown.workspaceName = app.workspace()->name();
    shown.planName = app.workspace()->plan().planName;
    shown.plan = app.workspace()->plan().state;
    shown.store = app.cache()->store() != nullptr;
    shown.account = app.session()->account().has_value();
  });
}

// Sets no more than the id and the workspace, enough to tell one stored row from another.
Conversation conversation(QStringView id) {
  Conversation c;
  c.id = id.toString();
  c.workspaceId = kWs;
  return c;
}

void setUserName(sim::BackendSim& sim, const QString& id, const QString& name) {
  QJsonArray users = sim.array(QStringLiteral("users"));
  for (qsizetype i = 0; i < users.size(); ++i) {
    // toObject() gives a copy, so the changed user has to be put back into the array and the array
    // back into the simulator. An unknown id leaves the users as they were.
    QJsonObject u = users.at(i).toObject();
    if (u.value(QStringLiteral("id")).toString() == id) {
      u[QStringLiteral("name")] = name;
      users.replace(i, u);
    }
  }
  sim.data(QStringLiteral("users")) = users;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot named with _data supplies the rows for the
// test of the same name. The tests make their own Harness, and most begin with signInOnce to have
// a snapshot on disk.
class AppLaunchTest : public QObject {
  Q_OBJECT

  // A first launch that signs in and leaves the snapshot the next launch shows.
  static bool signInOnce(Harness& h) {
    h.storeSession(kOwner);
    AppModel& app = h.make();
    if (!h.start() || app.session()->phase() != Phase::SignedIn)
      return false;
    // Being signed in doesn't mean the snapshot is on disk yet. Without this wait the next launch
    // could find nothing cached to show.
    const bool written = h.waitFor([] { return QFile::exists(LaunchSnapshot::path(kOwner)); });
    // The store's upkeep of this run has told its counts before the next run begins.
    if (!h.waitFor([&] { return h.log().contains(QStringLiteral("[store] open threads=")); }))
      return false;
    // The order matters: the model goes first, pending work then drains, and after that the
    // journal is cleared and the log marked. Clearing earlier would let a late request or log line
    // of this run count towards the next one.
    h.app.reset();
    testing::settle(20);
    h.fixture.sim().clearJournal();
    h.markLog();
    return written;
  }

private Q_SLOTS:
  void cachedSessionIsSignedInBeforeAnyRequest() {
    Harness h(false);
    QVERIFY(signInOnce(h));
    AppModel& app = h.make();
    FirstShown shown;
    watchFirstSignedIn(app, h, shown);
    QVERIFY(h.start());
    // The key check: the values compared below came from the disk, as the backend hadn't been
    // asked anything when they were recorded.
    QCOMPARE(shown.requests, 0);
    QCOMPARE(shown.user, kOwner);
    QCOMPARE(shown.workspaceName, QStringLiteral("Demo Shop"));
    QCOMPARE(shown.plan, WorkspacePlan::State::loaded);
    QCOMPARE(shown.planName, std::optional<QString>(QStringLiteral("Business")));
    QVERIFY(shown.store);
    QVERIFY(shown.account);
    QVERIFY(h.log().contains(QStringLiteral("launch from the cache")));
    // Then the answers came, in the order of any launch, and the store stayed open.
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QCOMPARE(h.requests(QStringLiteral("/api/auth/session")), 1);
    QCOMPARE(h.requests(QStringLiteral("/api/workspaces")), 2); // the list and the role
    QVERIFY(h.requests(QStringLiteral("/api/plans/workspace/")) >= 1);
    QVERIFY(h.requests(QStringLiteral("/api/account/me")) >= 1);
    QVERIFY(app.live()->presence() && app.live()->realtime());
    QVERIFY(h.waitFor([&] { return h.log().contains(QStringLiteral("[store] open threads=")); }));
    // One upkeep line in this run means that the store opened from the cache was kept when the
    // answers arrived, not closed and opened again.
    QCOMPARE(h.log().count(QStringLiteral("[store] open threads=")), 1);
    QCOMPARE(app.cache()->store()->scope(), (LocalStore::Scope{kOwner, kWs}));
  }

  // The cached inbox list is read on the store's thread once the keychain holds a session, ahead
  // of the store's upkeep, not once the shell built at "signed in" asks for it: a write queued on
  // the store at that moment comes after the read, so the rows shown are the ones stored before
  // the launch. With no session in the keychain no store is opened.
  void theCachedListIsReadBeforeTheShellIsBuilt_data() {
    QTest::addColumn<bool>("token");
    QTest::newRow("session kept") << true;
    QTest::newRow("no session") << false;
  }
  void theCachedListIsReadBeforeTheShellIsBuilt() {
    QFETCH(bool, token);
    Harness h(false);
    QVERIFY(signInOnce(h));
    {
      // A separate store writes the row and is closed before the model exists, so "c-before" is on
      // disk when the launch reads it.
      LocalStore store(LocalStore::Scope{kOwner, kWs});
      QVERIFY(h.finish(store.saveList(ConversationLists::key(InboxFilter::open), {conversation(u"c-before")},
                                      QStringLiteral("e1"))));
      QVERIFY(h.finish(store.close()));
    }
    // Empties the keychain but leaves the snapshot and the store files, so the missing token alone
    // decides the outcome of this row.
    if (!token)
      h.memory->write(std::nullopt);
    AppModel& app = h.make();
    // Both tasks are started inside the signal and finished after start, so they are held out here
    // where they outlive the slot.
    std::optional<QCoro::Task<void>> later;
    std::optional<QCoro::Task<std::optional<QList<Conversation>>>> shown;
    connect(app.session(), &SessionState::phaseChanged, &app, [&] {
      if (app.session()->phase() != Phase::SignedIn || shown)
        return;
      // The write is queued before the list is asked for. If the list were read on demand, the
      // read would come after this write and return "c-after"; getting "c-before" proves that the
      // read was queued earlier.
      later = app.cache()->store()->saveList(ConversationLists::key(InboxFilter::open), {conversation(u"c-after")},
                                             QStringLiteral("e2"));
      shown = app.cache()->lists()->cached(InboxFilter::open);
    });
    QVERIFY(h.start());
    if (!token) {
      QVERIFY(!shown);
      QCOMPARE(app.session()->phase(), Phase::SignedOut);
      QVERIFY(!app.cache()->store() && !app.cache()->lists());
      return;
    }
    QVERIFY(shown);
    // There are two layers of optional, resultOf's own around the one cached() returns, and both
    // must hold a value before the rows are used.
    const std::optional<std::optional<QList<Conversation>>> rows = h.resultOf(std::move(*shown));
    QVERIFY(rows && *rows);
    QCOMPARE((*rows)->size(), 1);
    QCOMPARE((*rows)->first().id, QStringLiteral("c-before"));
    // Lets the queued write complete before the harness and its store are torn down.
    QVERIFY(h.finish(std::move(*later)));
  }

  // The rows name one thing that changes on the backend between the two launches, so that the
  // cached value and the fetched one differ.
  void answersAfterTheCachedFrameUpdateTheSession_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("plan") << QStringLiteral("plan");
    QTest::newRow("user's name") << QStringLiteral("user");
    QTest::newRow("workspace's name") << QStringLiteral("workspace");
  }
  void answersAfterTheCachedFrameUpdateTheSession() {
    QFETCH(QString, change);
    Harness h(false);
    QVERIFY(signInOnce(h));
    sim::BackendSim& sim = h.fixture.sim();
    if (change == QLatin1String("plan")) {
      // The nested objects are copies, so the change is written back from the inside out: modules
      // into plan, plan into plans, plans into the simulator. Turning contacts off as well shows
      // that the module flags are refreshed along with the plan's name.
      QJsonObject plans = sim.data(QStringLiteral("plans")).toObject();
      QJsonObject plan = plans.value(kWs).toObject();
      plan[QStringLiteral("plan")] = QJsonObject{{QStringLiteral("name"), QStringLiteral("Starter")}};
      QJsonObject modules = plan.value(QStringLiteral("modules")).toObject();
      modules[QStringLiteral("contacts")] = false;
      plan[QStringLiteral("modules")] = modules;
      plans[kWs] = plan;
      sim.data(QStringLiteral("plans")) = plans;
    } else if (change == QLatin1String("user")) {
      setUserName(sim, kOwner, QStringLiteral("Leyla K."));
    } else {
      QJsonArray workspaces = sim.array(QStringLiteral("workspaces"));
      QJsonObject w = workspaces.first().toObject();
      w[QStringLiteral("name")] = QStringLiteral("Renamed Shop");
      workspaces.replace(0, w);
      sim.data(QStringLiteral("workspaces")) = workspaces;
    }
    AppModel& app = h.make();
    FirstShown shown;
    watchFirstSignedIn(app, h, shown);
    // Collects the state at each plan change from before the start, so that a brief fall back to
    // loading would be caught at the end.
    QList<WorkspacePlan::State> plans;
    connect(app.workspace(), &WorkspaceState::planChanged, &app, [&] { plans << app.workspace()->plan().state; });
    QSignalSpy names(app.session(), &SessionState::myNameChanged);
    QVERIFY(h.start());
    QCOMPARE(shown.requests, 0);
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    // Reads the file anew at each call, so the waits below notice when the refreshed answer has
    // been saved for the next launch.
    const auto snapshot = [] { return LaunchSnapshot::read(kOwner, kWs); };
    if (change == QLatin1String("plan")) {
      QCOMPARE(shown.planName, std::optional<QString>(QStringLiteral("Business")));
      // The answers come after the cached frame, read on a worker: wait for them.
      QVERIFY(h.waitFor([&] { return app.workspace()->plan().planName == QStringLiteral("Starter"); }));
      QVERIFY(!app.workspace()->plan().contacts());
      QVERIFY(h.waitFor([&] { return snapshot() && snapshot()->plan.planName == QStringLiteral("Starter"); }));
    } else if (change == QLatin1String("user")) {
      QVERIFY(h.waitFor([&] { return app.session()->user()->fullName == QStringLiteral("Leyla K."); }));
      QVERIFY(names.count() >= 1);
      QVERIFY(h.waitFor([&] { return snapshot() && snapshot()->user.fullName == QStringLiteral("Leyla K."); }));
    } else {
      QCOMPARE(shown.workspaceName, QStringLiteral("Demo Shop"));
      QVERIFY(h.waitFor([&] { return app.workspace()->name() == QStringLiteral("Renamed Shop"); }));
      QVERIFY(h.waitFor([&] { return snapshot() && snapshot()->workspace.name == QStringLiteral("Renamed Shop"); }));
    }
    // The shell's sections never went back to a loading plan on the way.
    QVERIFY(!plans.contains(WorkspacePlan::State::loading));
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loaded);
  }

  void refusedSessionSignsOutFromTheCachedSession() {
    Harness h(false);
    h.storeSession(kOwner);
    {
      AppModel& first = h.make();
      QVERIFY(h.start());
      QCOMPARE(first.session()->phase(), Phase::SignedIn);
      QVERIFY(h.waitFor([] { return QFile::exists(LaunchSnapshot::path(kOwner)); }));
      h.app.reset();
      testing::settle(20);
    }
    // Listed after the first run has ended and before the refused one begins, as the reference for
    // the comparison at the end.
    const QStringList files = Harness::storeFiles(kOwner);
    // The token is refused by the backend but still held in the keychain, so the launch shows the
    // cached session first and learns of the refusal from the answer.
    h.fixture.sim().revokeToken(*h.memory->token());
    h.fixture.sim().clearJournal();
    AppModel& app = h.make();
    QList<Phase> phases;
    connect(app.session(), &SessionState::phaseChanged, &app, [&] { phases << app.session()->phase(); });
    QVERIFY(h.start());
    // The exact list matters: the cached session does appear, and the refusal then leads straight
    // to signed out with no phase between.
    QCOMPARE(phases, (QList<Phase>{Phase::SignedIn, Phase::SignedOut}));
    QCOMPARE(h.memory->token(), std::optional<QString>());
    QVERIFY(!app.session()->user());
    QVERIFY(!app.workspace()->isOpen());
    QVERIFY(!app.cache()->store());
    QVERIFY(!app.live()->presence() && !app.live()->realtime());
    // The refusal stops the launch at the session check, before the workspace list is asked for.
    QCOMPARE(h.requests(QStringLiteral("/api/workspaces")), 0);
    // The local sign-out keeps the cache files, as after any refused session.
    h.pass(1);
    // Compared after some virtual time has passed, so that a late deletion would show as well.
    QCOMPARE(Harness::storeFiles(kOwner), files);
  }

  // Signing in again after the cached session was refused, at once or after it ran for a
  // while: nothing of the refused session runs on, neither its requests nor its realtime
  // connection, for minutes afterwards.
  void signingInAgainLeavesNothingOfTheRefusedSession_data() {
    QTest::addColumn<bool>("refusedAtOnce");
    QTest::addColumn<bool>("keychain");
    QTest::newRow("refused at launch") << true << false;
    QTest::newRow("refused while live") << false << false;
    QTest::newRow("refused at launch, keychain") << true << true;
    QTest::newRow("refused while live, keychain") << false << true;
  }
  void signingInAgainLeavesNothingOfTheRefusedSession() {
    QFETCH(bool, refusedAtOnce);
    QFETCH(bool, keychain);
    Harness h(keychain);
    QVERIFY(signInOnce(h));
    // Reads the token from wherever this row keeps it: the harness's memory store if there is one,
    // otherwise the keychain. It is called again after the new sign-in and then gives the new
    // token.
    const auto token = [&] {
      return h.memory ? h.memory->token().value_or(QString())
                      : QString::fromUtf8(testing::run(Keychain::read(QStringLiteral("session"))).data);
    };
    const QString refused = token();
    if (refusedAtOnce)
      h.fixture.sim().revokeToken(refused);
    AppModel& app = h.make();
    QVERIFY(h.start());
    if (!refusedAtOnce) {
      QCOMPARE(app.session()->phase(), Phase::SignedIn);
      QVERIFY(h.waitFor([&] { return app.live()->realtimeConnected(); }));
      h.fixture.sim().revokeToken(refused);
      // Revoking comes first, so that when the dropped connection has to be made again the model
      // is already holding a refused token.
      h.server->dropAll();
      QVERIFY(h.drive([&] { return app.session()->phase() == Phase::SignedOut; }, 60, 1));
    }
    QCOMPARE(app.session()->phase(), Phase::SignedOut);
    QVERIFY(h.finish(app.signIn(QStringLiteral("owner@demo.vantik.test"), QStringLiteral("vantik-demo"), false)));
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QVERIFY(h.waitFor([&] { return app.live()->realtimeConnected(); }));
    // Cleared once the new session's link is up, so what is recorded from here on belongs to the
    // long wait below.
    h.fixture.sim().clearJournal();
    h.markLog();
    // Eight virtual minutes, 480 seconds in steps of 2. With a drop after 35 silent seconds that
    // leaves room for up to 13 reconnects, in which anything left of the old session could show
    // itself.
    h.pass(8 * 60, 2);
    // The harness's server sends no pings, so the link is dropped for silence every 35 virtual
    // seconds and comes back after a virtual back-off: the new session's link is judged by
    // whether it comes up again while virtual time moves, not by one sampled moment.
    QVERIFY(h.drive([&] { return app.live()->realtimeConnected(); }, 60, 0.5));
    QStringList stale;
    // Compares with the new token and doesn't search for the old one, so a request sent without
    // any token counts as stale too.
    for (const sim::JournalEntry& e : h.fixture.sim().journal())
      if (e.header("Authorization") != "Bearer " + token().toUtf8())
        stale << e.method + QLatin1Char(' ') + e.path;
    QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QStringLiteral(", "))));
    // Shows that the new session did make requests in that time; an empty stale list would prove
    // nothing if the journal were empty.
    QVERIFY(h.requests(QStringLiteral("/api/plans/workspace/")) >= 1);
    QVERIFY2(!h.log().contains(QStringLiteral("[error]")), qPrintable(h.log()));
    QVERIFY2(!h.log().contains(QStringLiteral("[realtime] failed")), qPrintable(h.log()));
  }

  void anotherIdentityLeavesNothingOfTheCachedOne() {
    Harness h(false);
    QVERIFY(signInOnce(h));
    // The snapshot and the remembered owner still belong to kOwner, while the keychain now holds a
    // token of kAgent.
    h.storeSession(kAgent);
    AppModel& app = h.make();
    QList<Phase> phases;
    connect(app.session(), &SessionState::phaseChanged, &app, [&] { phases << app.session()->phase(); });
    QVERIFY(h.start());
    // The owner's cached session comes up first. Once the backend names another user the model
    // drops back to launching, and it signs in again as the agent.
    QCOMPARE(phases, (QList<Phase>{Phase::SignedIn, Phase::Launching, Phase::SignedIn}));
    QCOMPARE(app.session()->userId(), kAgent);
    QCOMPARE(app.session()->account()->id, kAgent);
    QCOMPARE(app.cache()->store()->scope(), (LocalStore::Scope{kAgent, kWs}));
    QCOMPARE(LocalCache::rememberedOwner(), std::optional<QString>(kAgent));
    // The new identity gets a snapshot of its own, so the next launch can start from the agent's
    // data.
    QVERIFY(h.waitFor([] { return LaunchSnapshot::read(kAgent, kWs).has_value(); }));
  }

  void backendDownKeepsTheCachedSession() {
    Harness h(false);
    QVERIFY(signInOnce(h));
    // Stopped before the model is made, so whatever is shown below can only come from the disk.
    h.fixture.sim().stop();
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QCOMPARE(app.session()->userId(), kOwner);
    QVERIFY(app.session()->account());
    QCOMPARE(app.workspace()->name(), QStringLiteral("Demo Shop"));
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loaded);
    QVERIFY(app.workspace()->plan().contacts());
    QCOMPARE(app.cache()->store()->scope(), (LocalStore::Scope{kOwner, kWs}));
    // An unreachable backend is logged as an error and leaves the session signed in, unlike a
    // refusal, which signs out.
    QVERIFY(h.log().contains(QStringLiteral("[error] restore session: ")));
  }

  void withoutATokenNothingCachedIsShown() {
    Harness h(false);
    QVERIFY(signInOnce(h));
    // The snapshot file is still there; without a token it must not be used.
    h.memory->write(std::nullopt);
    AppModel& app = h.make();
    QList<Phase> phases;
    connect(app.session(), &SessionState::phaseChanged, &app, [&] { phases << app.session()->phase(); });
    QVERIFY(h.start());
    // A single entry: the cached session didn't appear even for a moment, and no session request
    // was sent either.
    QCOMPARE(phases, QList<Phase>{Phase::SignedOut});
    QVERIFY(!app.session()->user());
    QVERIFY(!app.cache()->store());
    QCOMPARE(h.requests(QStringLiteral("/api/auth/session")), 0);
  }

  void fullSignOutTakesTheSnapshot() {
    Harness h(false);
    QVERIFY(signInOnce(h));
    AppModel& app = h.make();
    QVERIFY(h.start());
    // Signing out on purpose removes the snapshot, whereas the local sign-out after a refused
    // session keeps the cache files.
    QVERIFY(h.finish(app.signOut()));
    QVERIFY(!QFile::exists(LaunchSnapshot::path(kOwner)));
  }

  void snapshotReadsBackWhole_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QByteArray>("bytes"); // empty: as written
    QTest::addColumn<bool>("found");
    QTest::newRow("as written") << QStringLiteral("u-1") << QStringLiteral("w-1") << QByteArray() << true;
    // Looks for "w-2" in a snapshot whose open workspace is "w-1". It must not be found, although
    // "w-2" is in the saved list of workspaces.
    QTest::newRow("another workspace") << QStringLiteral("u-1") << QStringLiteral("w-2") << QByteArray() << false;
    // Ends in the middle of a key, as an interrupted write would, so it doesn't parse as JSON.
    QTest::newRow("cut short") << QStringLiteral("u-1") << QStringLiteral("w-1") << QByteArray("{\"version\":1,\"us")
                               << false;
    QTest::newRow("another version") << QStringLiteral("u-1") << QStringLiteral("w-1")
                                     << QByteArray("{\"version\":9,\"plan\":{}}") << false;
    // Valid JSON with the right version and the right workspace, so the missing user is the one
    // reason left to reject it.
    QTest::newRow("no user") << QStringLiteral("u-1") << QStringLiteral("w-1")
                             << QByteArray("{\"version\":1,\"plan\":{},\"workspace\":{\"id\":\"w-1\"}}") << false;
  }
  void snapshotReadsBackWhole() {
    QFETCH(QString, user);
    QFETCH(QString, workspace);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, found);
    QTemporaryDir root;
    // Filled with a mix of set, empty and null values, so that a field lost or given a default on
    // the way to the file and back makes a comparison below fail.
    LaunchSnapshot s;
    s.user.id = QStringLiteral("u-1");
    s.user.fullName = QStringLiteral("Leyla");
    s.account = Account{QStringLiteral("u-1"), QStringLiteral("l@x.test"), AccountProfile{QStringLiteral("L"), {}}};
    s.workspaces = {Workspace{QStringLiteral("w-1"), QStringLiteral("One"), {}, {}},
                    Workspace{QStringLiteral("w-2"), QStringLiteral("Two"), QStringLiteral("two"), {}}};
    s.workspace = s.workspaces.first();
    s.plan.state = WorkspacePlan::State::loaded;
    s.plan.planName = QStringLiteral("Business");
    s.plan.role = QStringLiteral("owner");
    s.plan.callCenterVisible = false;
    // Three cases have to stay apart in the file: a key that is true or false, a key present with
    // no value, and a key that is absent.
    s.plan.modules = {{QStringLiteral("contacts"), true}, {QStringLiteral("voice_video"), std::nullopt}};
    s.plan.features = {{QStringLiteral("inbox_team_chat"), false}};
    s.plan.channels = {{QStringLiteral("sms"), true}};
    QVERIFY(s.write(root.path()));
    if (!bytes.isEmpty()) {
      // Replaces a file that was just written correctly, at the same path, so a failed read is due
      // to these bytes and not to a missing file.
      QFile file(LaunchSnapshot::path(QStringLiteral("u-1"), root.path()));
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    }
    const std::optional<LaunchSnapshot> back = LaunchSnapshot::read(user, workspace, root.path());
    QCOMPARE(back.has_value(), found);
    // The rejected rows end here, as there is no snapshot to compare.
    if (!found)
      return;
    QCOMPARE(back->user, s.user);
    QCOMPARE(back->account, s.account);
    QCOMPARE(back->workspaces, s.workspaces);
    QCOMPARE(back->workspace, s.workspace);
    QVERIFY(back->plan == s.plan);
    // A key with none still stops the lookup of its other spelling.
    QVERIFY(!back->plan.moduleInPlan(u"voice_video"));
    QVERIFY(back->plan.contacts());
    // Masks out the read bits of group and others and expects none of them set, since the file
    // holds the user's account data.
    QCOMPARE(QFile::permissions(LaunchSnapshot::path(QStringLiteral("u-1"), root.path())) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
  }
};

// Runs on a QCoreApplication without a GUI, so nothing in these tests may create a window.
QTEST_GUILESS_MAIN(AppLaunchTest)
#include "tst_app_launch.moc"
