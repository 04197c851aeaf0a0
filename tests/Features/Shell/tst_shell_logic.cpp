// The rules behind the shell's views, on a real application model against the simulator:
// when the feature models are rebuilt, which sidebar rows exist, the banners and their links,
// the call cards' texts and the maintenance end time.
#include "Core/Localization/Digits.h"
#include "DesignSystem/Palette.h"
#include "FakeNotifications.h"
#include "Features/Shell/CallCards.h"
#include "Features/Shell/MaintenanceText.h"
#include "Features/Shell/Pages.h"
#include "Features/Shell/ShellActions.h"
#include "Features/Shell/ShellBannerList.h"
#include "Features/Shell/ShellPages.h"
#include "Features/Shell/ShellRoutes.h"
#include "Features/Shell/SidebarGates.h"
#include "Features/Shell/SidebarModel.h"
#include "Model/Watchers/CallNames.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "ModelHarness.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotimer.h>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;

// Records the links handed to the desktop instead of opening them.
class LinkSink : public QObject {
  Q_OBJECT
public:
  // Takes over the four schemes for the whole process, so QDesktopServices::openUrl calls this
  // object's open slot instead of starting a browser or mail program. It has to exist before a
  // test triggers a link. A scheme missing from the list would still go to the real desktop, so a
  // new test link with another scheme needs an entry here and in the destructor.
  LinkSink() {
    for (const char* scheme : {"https", "http", "mailto", "ftp"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
  }
  // The handlers are process-wide and point at this object. Left registered, they would make a
  // link in a later test call into a destroyed sink.
  ~LinkSink() override {
    for (const char* scheme : {"https", "http", "mailto", "ftp"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  // Links in the order they were opened; tests also read its size to prove that a refused link
  // opened nothing.
  QList<QUrl> opened;
public Q_SLOTS:
  // Has to stay a slot named open that takes one QUrl, because the constructor registers it by
  // that name and Qt looks it up through the meta-object.
  void open(const QUrl& url) { opened << url; }
};

// Turns on the plan's switches, features and modules, so two plans from this helper differ in the
// role alone. When a gate closes between planWith("owner") and planWith("agent"), the role closed
// it.
WorkspacePlan planWith(const QString& role) {
  WorkspacePlan plan;
  plan.state = WorkspacePlan::State::loaded;
  plan.role = role;
  plan.aiAgentEnabled = true;
  plan.aiCustomerVisible = true;
  plan.aiAutoAnswer = true;
  plan.callCenterVisible = true;
  plan.features = {{QStringLiteral("inbox_ai_queue"), true},
                   {QStringLiteral("inbox_needs_human"), true},
                   {QStringLiteral("inbox_team_chat"), true}};
  plan.modules = {{QStringLiteral("contacts"), true},
                  {QStringLiteral("visitor_tracking"), true},
                  {QStringLiteral("call_center"), true},
                  {QStringLiteral("web_analytics"), true},
                  {QStringLiteral("email_inbox"), true}};
  // One plan channel is refused and one is granted, under lower-case keys. Names missing here,
  // such as sms and shopify-chat, let the gate test tell an ungranted plan channel from one that
  // the plan doesn't govern.
  plan.channels = {{QStringLiteral("telegram"), false}, {QStringLiteral("whatsapp"), true}};
  return plan;
}

// Leaves the severity, the link and its label unset for the test to fill in. The dismissible flag
// keeps its default, and the banner order test relies on that default making c1 closable.
DesktopCampaign campaign(const QString& id) {
  DesktopCampaign c;
  c.id = id;
  c.kind = QStringLiteral("announcement");
  c.title = QStringLiteral("Title ") + id;
  c.body = QStringLiteral("Body ") + id;
  return c;
}

// Turns a campaign back into the JSON the simulator serves, so the tests take the same route as a
// real reply: request, parsing, then the engagement service. A missing title or body goes out as
// an empty string, while an unset severity, link or label leaves its key out altogether.
QJsonObject wireCampaign(const DesktopCampaign& c) {
  QJsonObject o{{QStringLiteral("id"), c.id},
                {QStringLiteral("kind"), c.kind},
                {QStringLiteral("title"), c.title.value_or(QString())},
                {QStringLiteral("body"), c.body.value_or(QString())},
                {QStringLiteral("dismissible"), c.dismissible}};
  if (c.severity)
    o.insert(QStringLiteral("severity"), *c.severity);
  if (c.ctaUrl)
    o.insert(QStringLiteral("cta_url"), *c.ctaUrl);
  // Tests whether the label is set, not whether it has text. A label set to an empty string is
  // therefore sent as "", which is how the banner order test gets a link with a blank label.
  if (c.ctaLabel)
    o.insert(QStringLiteral("cta_label"), *c.ctaLabel);
  return o;
}

// Sets no link and no severity; a test that needs them assigns them before handing the broadcast
// to the engagement service.
DesktopBroadcast broadcast(const QString& id, const QString& title) {
  DesktopBroadcast b;
  b.id = id;
  b.title = title;
  return b;
}

// Built the way QML builds it: the parser status runs once the object is complete.
std::unique_ptr<ShellPages> shellPages() {
  // The application model is set between classBegin and componentComplete, as QML would assign a
  // property, so it is already there when the completion step runs.
  auto pages = std::make_unique<ShellPages>();
  pages->classBegin();
  pages->setApp(AppModel::instance());
  pages->componentComplete();
  return pages;
}

} // namespace

// Each test makes its own Harness and shell object, changes the application model directly and
// reads what the shell object reports. Slots ending in _data supply the rows for the test of the
// same name, and init and cleanup run around each row, so hooks and the fake daemon don't carry
// over.
class ShellLogicTest : public QObject {
  Q_OBJECT

  // Signed in as the owner of the demo workspace (and a second one).
  static void signIn(Harness& h) {
    // The second workspace, the session and the remembered workspace are put in place before
    // make() and start(), so that start() finds them and ends in the signed-in phase without a
    // login step. Tests that switch workspace need the second one.
    h.addSecondWorkspace();
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
  }

  // Serves these announcements and asks the engagement service for them.
  static void serveAnnouncements(Harness& h, const QList<DesktopCampaign>& campaigns) {
    // Replaces the simulator's campaigns, empties its broadcasts, refreshes, and then runs the
    // event loop until the service holds as many announcements as were served. Tests that want
    // broadcasts set them on the engagement service after this returns.
    QJsonArray wired;
    for (const DesktopCampaign& c : campaigns)
      wired.append(wireCampaign(c));
    QJsonObject data = h.fixture.sim().data(QStringLiteral("campaigns")).toObject();
    data.insert(QStringLiteral("campaigns"), wired);
    data.insert(QStringLiteral("broadcasts"), QJsonArray());
    // The object edited above is a copy taken by toObject(), so it must be written back before
    // refresh() asks for it.
    h.fixture.sim().data(QStringLiteral("campaigns")) = data;
    h.app->engagement()->refresh();
    QVERIFY(h.waitFor([&] { return h.app->engagement()->announcements().size() == campaigns.size(); }));
  }

  // Notifications are allowed, so only the tests that want the notifications-off banner see it.
  std::unique_ptr<FakeNotificationDaemon> notifications;

private Q_SLOTS:
  // Empty hooks replace those of the test before. Hooks here capture local counters by reference,
  // so one left installed would write to variables that no longer exist. Tests without their own
  // hooks also count on the empty set, as the one where the notifications banner has no button
  // does.
  void init() {
    ShellActions::install({});
    notifications = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(notifications->registered());
  }
  // Drops the fake daemon before the next init() makes and registers another.
  void cleanup() { notifications.reset(); }

  // A missing user or workspace is written as a dash, which keeps the key at three parts: no user,
  // no workspace and "en" give "-|-|en". The null QString() stands for the missing part.
  void sessionKey_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::newRow("nobody") << QString() << QString() << "en"
                            << "-|-|en";
    QTest::newRow("user without workspace") << "u-1" << QString() << "fa"
                                            << "u-1|-|fa";
    QTest::newRow("both") << "u-1"
                          << "ws-1"
                          << "tr"
                          << "u-1|ws-1|tr";
  }
  void sessionKey() {
    QFETCH(QString, user);
    QFETCH(QString, workspace);
    QFETCH(QString, language);
    QFETCH(QString, key);
    QCOMPARE(ShellPages::sessionKey(user, workspace, language), key);
  }

  // The models count as reused when the holder returns the same pointer and the static build
  // counter stands still, and as rebuilt when the pointer differs and the counter has gone up by
  // one.
  void pagesAreBuiltOnlyWhenTheSessionChanges() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    auto holder = shellPages();
    // A QPointer turns null when the set is destroyed, so the checks further down can ask about
    // the old set without touching freed memory.
    QPointer<Pages> first = holder->pages();
    QVERIFY(first);
    // Other tests in this process build sets too, so the counter is compared with this starting
    // value and not with a fixed number.
    const int built = Pages::builtCount();
    QCOMPARE(holder->sessionKey(), kOwner + u'|' + kWs + u'|' + app.preferences()->languageCode());

    // Moving between sections, a channel inbox and back reuses the same models.
    QPointer<EmailModel> email = first->email();
    for (const QString& name : {QStringLiteral("contacts"), QStringLiteral("channel:whatsapp"),
                                QStringLiteral("inbox:Pending"), QStringLiteral("inbox:Open")})
      app.navigation()->setRoute(ShellRoutes::route(name));
    QCOMPARE(holder->pages(), first.data());
    QCOMPARE(first->email(), email.data());
    QCOMPARE(Pages::builtCount(), built);

    // A refreshed record of the open workspace (new name) keeps them too.
    Workspace renamed = *app.workspace()->workspace();
    // Only the name differs. The id is the part that enters the session key, so the key, and with
    // it the set of models, stays the same.
    renamed.name = QStringLiteral("Renamed Shop");
    app.workspace()->setWorkspace(renamed);
    QCOMPARE(holder->pages(), first.data());

    // A language switch builds a new set after stopping the old one.
    app.preferences()->setLanguage(Language::tr);
    // Holds whether or not the old set has been deleted yet: if it has, first.data() is null and
    // the line proves that a new set exists.
    QVERIFY(holder->pages() != first.data());
    // The old set may be gone or still waiting for deletion; what must not happen is that it lives
    // on without having been stopped.
    QVERIFY(first.isNull() || first->stopped());
    QCOMPARE(Pages::builtCount(), built + 1);
    QPointer<Pages> second = holder->pages();

    // So does a workspace switch.
    Workspace two;
    // The id alone is filled in, and it is enough for the switch.
    two.id = kWsTwo;
    QVERIFY(h.finish(app.switchWorkspace(two)));
    QCOMPARE(app.workspace()->id(), kWsTwo);
    QVERIFY(holder->pages());
    QVERIFY(holder->pages() != second.data());
    QVERIFY(second.isNull() || second->stopped());
    // The language is still the Turkish chosen above, so the key changes in its middle part alone.
    QCOMPARE(holder->sessionKey(), kOwner + u'|' + kWsTwo + QStringLiteral("|tr"));

    // Signing out leaves no set.
    QVERIFY(h.finish(app.signOut()));
    QCOMPARE(holder->pages(), nullptr);
  }

  // The session's section models are built with the session, connected before any view shows
  // them: the desk takes a pending call before any of its panes appears.
  void theSectionModelsAreConnectedForTheSession() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    auto holder = shellPages();
    Pages* pages = holder->pages();
    QVERIFY(pages && pages->contacts() && pages->visitors() && pages->callCenter());
    // Compares addresses: the section must work with the application's own API object, not another
    // instance.
    QCOMPARE(pages->contacts()->inputs().api, &app.api());
    QCOMPARE(pages->contacts()->inputs().workspaceId, std::optional<QString>(kWs));
    QCOMPARE(pages->visitors()->inputs().workspaceId, std::optional<QString>(kWs));
    QCOMPARE(pages->visitors()->inputs().visitorEvents, &app.live()->visitorEvents);
    // Copied session ids reach the system clipboard.
    QVERIFY(pages->visitors()->inputs().clipboard);
    // Calls the function handed to the visitors model directly and reads the system clipboard
    // back, so the whole route is checked without a view.
    pages->visitors()->inputs().clipboard(QStringLiteral("vs-copied"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("vs-copied"));

    CallCenterModel* desk = pages->callCenter();
    // The call queue appears some time after sign-in, so the test waits for it before comparing
    // pointers or using its poller.
    QVERIFY(h.waitFor([&] { return app.live()->callQueue() != nullptr; }));
    QCOMPARE(desk->inputs().queue, app.live()->callQueue());
    QCOMPARE(desk->inputs().userId, kOwner);
    // Asks the poller to run now. The wait that follows then ends when the simulator's waiting
    // callers reach the desk.
    app.live()->callQueue()->poller()->kick();
    QVERIFY(h.waitFor([&] { return desk->queue()->waitingCount() > 0; }));
    const QString queued = desk->queue()->rows()->items().first().entry.callSessionId;
    // No pane yet: the desk the shell built takes it all the same.
    app.navigation()->setPendingCall(Navigation::PendingCall{queued, false});
    // Checked without running the event loop: the desk must take the call, and clear it from the
    // navigation, while setPendingCall() is still running.
    QVERIFY(!app.navigation()->pendingCall());
    QCOMPARE(desk->selection()->selectedId(), queued);
    // Zero viewers proves that no pane was attached, so the selection above came from the model by
    // itself.
    QCOMPARE(desk->viewers(), 0);
  }

  // With no session stored, start() still succeeds but nobody is signed in. The holder then has no
  // set of models, and its key has dashes for the user and the workspace.
  void noPagesBeforeSigningIn() {
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    auto holder = shellPages();
    QCOMPARE(holder->pages(), nullptr);
    QCOMPARE(holder->sessionKey(), QStringLiteral("-|-|") + h.app->preferences()->languageCode());
  }

  // One SidebarGates object stays connected throughout and is asked again after each change of
  // plan, counters or platform settings. Its answers must follow at once, as no event loop runs
  // between a change and the check.
  void sidebarRowsFollowTheGates() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    SidebarGates gates;
    gates.setApp(AppModel::instance());

    // An agent: no e-mail and no channel inboxes, whatever the channels hold.
    app.counters()->setChannels({QStringLiteral("whatsapp"), QStringLiteral("shopify-chat")});
    app.workspace()->setPlan(planWith(QStringLiteral("agent")));
    QVERIFY(!gates.email());
    QVERIFY(gates.channels().isEmpty());
    QVERIFY(gates.contacts());
    QVERIFY(!gates.analytics()); // web analytics is for owners and admins
    // The role comparison is exact.
    app.workspace()->setPlan(planWith(QStringLiteral("Owner")));
    QVERIFY(!gates.email());

    // An owner: a plan channel only when the plan holds true for it (looked up lower-cased),
    // any other channel whatever the plan says, each under its own spelling.
    app.counters()->setChannels({QStringLiteral("Telegram"), QStringLiteral("whatsapp"), QStringLiteral("shopify-chat"),
                                 QStringLiteral("sms")});
    // Traced through: Telegram is looked up as "telegram", which holds false, and is dropped. Then
    // whatsapp holds true and stays, shopify-chat is no plan channel and stays, and sms is a plan
    // channel with no entry and is dropped. The rest keep their order.
    app.workspace()->setPlan(planWith(QStringLiteral("owner")));
    QVERIFY(gates.email());
    QCOMPARE(gates.channels(), (QStringList{QStringLiteral("whatsapp"), QStringLiteral("shopify-chat")}));
    QVERIFY(gates.ai() && gates.needsHuman() && gates.colleagues() && gates.contacts() && gates.visitors() &&
            gates.analytics() && gates.calls());
    // Every row agrees with the model's own gate.
    QCOMPARE(gates.calls(), app.navigation()->isAllowed(Route::section(Route::Kind::Calls)));

    // With no automated counter and auto-answer on, the AI row stays.
    SidebarCounts none;
    app.counters()->setCounts(none);
    QVERIFY(gates.ai());

    // The platform's contacts section off hides the row even though the plan has contacts.
    PlatformConfig config = app.platform()->config();
    // The config is a local copy, so the change takes effect when apply() hands it back.
    config.sections.contacts = false;
    app.platform()->apply(config, false);
    QVERIFY(!gates.contacts());
    QVERIFY(!app.navigation()->isAllowed(Route::section(Route::Kind::Contacts)));

    // While the plan is not loaded only the always-shown rows and the plain channels remain.
    app.workspace()->setPlan(WorkspacePlan::loading());
    QVERIFY(!gates.ai() && !gates.needsHuman() && !gates.email() && !gates.calls());
  }

  void sidebarModelRowsFollowGatesAndCounters() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    SidebarModel rows;
    // Listens to the model's signals and turns a broken rule, such as rows appearing without an
    // insert or a reset, into a test failure. It is created before setApp() so that it watches the
    // first fill as well.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(rows.rowCount(), 0); // nothing without the application model
    app.counters()->setChannels({QStringLiteral("whatsapp")});
    app.workspace()->setPlan(planWith(QStringLiteral("owner")));
    rows.setApp(&app);

    // The list holds a row for each entry, shown or not, so this order fixes the row numbers used
    // below.
    QStringList names;
    for (const SidebarModel::Row& r : rows.rows())
      names << r.name + QLatin1Char('/') + r.group;
    QCOMPARE(names, (QStringList{"inbox:Open/inbox", "inbox:Ai/inbox", "inbox:NeedsHuman/inbox", "inbox:Pending/inbox",
                                 "inbox:Resolved/inbox", "inbox:Spam/inbox", "email/inbox", "channel:whatsapp/inbox",
                                 "colleagues/team", "contacts/sections", "visitors/sections", "analytics/sections",
                                 "calls/sections"}));
    // Each row's shown flag is the gate's, its symbol and tints are the sidebar's.
    QCOMPARE(rows.row(QStringLiteral("email"))->shown, rows.gates()->email());
    QCOMPARE(rows.row(QStringLiteral("calls"))->shown, rows.gates()->calls());
    QCOMPARE(rows.row(QStringLiteral("channel:whatsapp"))->symbol,
             SidebarGates::channelIcon(QStringLiteral("whatsapp")));
    QCOMPARE(rows.row(QStringLiteral("channel:whatsapp"))->title,
             rows.gates()->channelLabel(QStringLiteral("whatsapp")));
    QCOMPARE(rows.row(QStringLiteral("inbox:Ai"))->countTint, QStringLiteral("ai"));
    QCOMPARE(rows.row(QStringLiteral("visitors"))->tint, QStringLiteral("tintVisitors"));
    QCOMPARE(rows.row(QStringLiteral("visitors"))->countTint, QStringLiteral("success"));
    QCOMPARE(rows.row(QStringLiteral("inbox:Open"))->title,
             app.preferences()->strings().get(QStringLiteral("navInboxOpen")));
    Palette palette;
    for (const SidebarModel::Row& r : rows.rows()) {
      // Tints are names of Palette properties. A misspelt name raises no error but yields an
      // invalid colour, which is what is caught here. A row may go without a tint, but its count
      // tint must name a colour.
      if (!r.tint.isEmpty())
        QVERIFY2(palette.property(r.tint.toLatin1()).value<QColor>().isValid(), qPrintable(r.tint));
      QVERIFY2(palette.property(r.countTint.toLatin1()).value<QColor>().isValid(), qPrintable(r.countTint));
    }

    // A counter changes its row alone, in place.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    app.counters()->setVisitorsOnline(7);
    QCOMPARE(rows.row(QStringLiteral("visitors"))->count, 7);
    QCOMPARE(changes.count(), 1);
    // Counted from zero in the list above: six inbox filters take 0 to 5, email 6, whatsapp 7,
    // colleagues 8, contacts 9 and visitors 10. Adding a channel or a fixed row before visitors
    // moves this number.
    QCOMPARE(changes.first().first().value<QModelIndex>().row(), 10);
    // A gate that closes hides its row; the row stays in its place.
    app.workspace()->setPlan(planWith(QStringLiteral("agent")));
    QVERIFY(!rows.row(QStringLiteral("email"))->shown);
    QVERIFY(!rows.row(QStringLiteral("channel:whatsapp"))); // channel rows come and go
    // The channel row disappeared without a model reset, so views keep their other rows and their
    // state.
    QCOMPARE(resets.count(), 0);
  }

  // The main counter moves but no gate gives a different answer, so the changed signal must stay
  // silent. Otherwise each new count would make the sidebar work its gates out again.
  void sidebarTellsOnlyOfRealChanges() {
    Harness h(false);
    signIn(h);
    SidebarGates gates;
    gates.setApp(AppModel::instance());
    QSignalSpy changed(&gates, &SidebarGates::changed);
    SidebarCounts counts = h.app->counters()->counts();
    // Adding five guarantees a new value even when the counter was unset: nothing becomes 5 and 3
    // becomes 8. A silent signal therefore can't be explained by an unchanged count.
    counts.main = counts.main.value_or(0) + 5;
    h.app->counters()->setCounts(counts);
    QCOMPARE(changed.count(), 0);
  }

  // The match is exact, unlike the plan lookup in the gates, which ignores case: "Telegram" gets
  // the general bubble here, while "telegram" gets the paper plane.
  void channelIcon_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("telegram") << "telegram"
                              << "paperplane";
    QTest::newRow("bale") << "bale"
                          << "paperplane";
    QTest::newRow("whatsapp") << "whatsapp"
                              << "phone.bubble";
    QTest::newRow("instagram") << "instagram"
                               << "camera";
    QTest::newRow("email") << "email"
                           << "envelope";
    QTest::newRow("phone") << "phone"
                           << "phone";
    QTest::newRow("capitalised") << "Telegram"
                                 << "bubble.left";
    QTest::newRow("other") << "shopify-chat"
                           << "bubble.left";
  }
  void channelIcon() {
    QFETCH(QString, channel);
    QFETCH(QString, symbol);
    QCOMPARE(SidebarGates::channelIcon(channel), symbol);
  }

  void inboxGroupStateSurvivesARestart() {
    Harness h(false);
    h.make();
    {
      // The inner block ends the life of the first gates object, so the second can only learn the
      // closed state from the settings store.
      SidebarGates gates;
      gates.setApp(AppModel::instance());
      QVERIFY(gates.inboxOpen());
      gates.setInboxOpen(false);
    }
    // The flag is compared as the text "false", so a change in how it is stored would show up
    // here.
    QCOMPARE(settingsStore()->value(QString::fromLatin1(SidebarGates::inboxOpenKey)).toString(),
             QStringLiteral("false"));
    SidebarGates again;
    again.setApp(AppModel::instance());
    QVERIFY(!again.inboxOpen());
  }

  // Each name is turned into a route and back and must come out unchanged, including the capital
  // in "channel:Telegram". Inbox filters and channels share the "inbox" page; the other names are
  // their own page.
  void routeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("page");
    for (const char* filter : {"Open", "NeedsHuman", "Pending", "Ai", "Resolved", "Spam"})
      QTest::addRow("inbox %s", filter) << QStringLiteral("inbox:") + QLatin1String(filter) << "inbox";
    QTest::newRow("channel") << "channel:Telegram"
                             << "inbox";
    for (const char* page : {"colleagues", "contacts", "visitors", "calls", "email", "analytics"})
      QTest::addRow("%s", page) << QString::fromLatin1(page) << QString::fromLatin1(page);
  }
  void routeNames() {
    QFETCH(QString, name);
    QFETCH(QString, page);
    const Route route = ShellRoutes::route(name);
    QCOMPARE(ShellRoutes::name(route), name);
    QCOMPARE(ShellRoutes::page(route), page);
  }

  // Only the exact words success, warning and critical have their own severity. "Critical" with a
  // capital, "error" and a missing value all end as Info, so an unknown word never raises an
  // alarm.
  void bannerSeverity_data() {
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<int>("severity");
    QTest::newRow("success") << QVariant(QStringLiteral("success")) << int(Severity::Success);
    QTest::newRow("warning") << QVariant(QStringLiteral("warning")) << int(Severity::Warning);
    QTest::newRow("critical") << QVariant(QStringLiteral("critical")) << int(Severity::Error);
    QTest::newRow("Critical") << QVariant(QStringLiteral("Critical")) << int(Severity::Info);
    QTest::newRow("error") << QVariant(QStringLiteral("error")) << int(Severity::Info);
    QTest::newRow("info") << QVariant(QStringLiteral("info")) << int(Severity::Info);
    QTest::newRow("absent") << QVariant() << int(Severity::Info);
  }
  void bannerSeverity() {
    QFETCH(QVariant, text);
    QFETCH(int, severity);
    // An invalid QVariant marks the row without a severity, since a QString column could not tell
    // an absent value from an empty one.
    const std::optional<QString> value = text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt;
    QCOMPARE(int(ShellBannerList::severity(value)), severity);
  }

  void bannersComeInTheirOrder() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    ShellBannerList banners;
    banners.setApp(AppModel::instance());
    QAbstractItemModelTester tester(&banners, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Both sources are emptied first, so the count of five below comes from this test's own
    // banners.
    serveAnnouncements(h, {});
    app.engagement()->setBroadcasts({});
    QVERIFY(!banners.hasAny());

    DesktopCampaign first = campaign(QStringLiteral("c1"));
    first.ctaUrl = QStringLiteral("https://example.com/one");
    // Set but empty, so the row must fall back to the standard "learn more" text, while c2 keeps
    // its own label.
    first.ctaLabel = QString();
    DesktopCampaign second = campaign(QStringLiteral("c2"));
    second.ctaUrl = QStringLiteral("https://example.com/two");
    second.ctaLabel = QStringLiteral("Read more");
    second.dismissible = false;
    serveAnnouncements(h, {first, second});
    DesktopBroadcast b = broadcast(QStringLiteral("b1"), QStringLiteral("Broadcast"));
    b.severity = QStringLiteral("critical");
    app.engagement()->setBroadcasts({b});
    PlatformConfig config = app.platform()->config();
    // The running version is put on the blocked list, which brings up the blocked form of the
    // update banner; that form can't be closed.
    config.update.blockedVersions = {AppModel::version()};
    config.update.downloadUrl = QStringLiteral("https://example.com/download");
    app.platform()->apply(config, false);
    app.preferences()->setNotificationsBlocked(true);

    // Two announcements, one broadcast, the update and the notifications banner make five. QtTest
    // leaves the test when this check fails, which keeps the indexing up to rows[4] within range.
    QCOMPARE(banners.count(), 5);
    const QList<ShellBannerList::Row>& rows = banners.rows();
    QCOMPARE(rows[0].kind, ShellBannerList::Kind::Announcement);
    QCOMPARE(rows[0].id, QStringLiteral("c1"));
    QCOMPARE(rows[0].actionTitle, app.preferences()->strings().get(QStringLiteral("adLearnMore")));
    QVERIFY(rows[0].closable);
    QCOMPARE(rows[1].actionTitle, QStringLiteral("Read more"));
    QVERIFY(!rows[1].closable);
    QCOMPARE(rows[2].kind, ShellBannerList::Kind::Broadcast);
    QCOMPARE(rows[2].severity, Severity::Error);
    QVERIFY(!rows[2].actionTitle);
    QVERIFY(rows[2].closable);
    QCOMPARE(rows[3].kind, ShellBannerList::Kind::Update);
    QCOMPARE(rows[3].title, app.preferences()->strings().get(QStringLiteral("updateBlockedTitle")));
    QVERIFY(!rows[3].closable);
    QCOMPARE(rows[4].kind, ShellBannerList::Kind::Notifications);
    QCOMPARE(rows[4].severity, Severity::Warning);

    // Closing a dismissible announcement removes it now and for good.
    banners.close(0);
    // The announcement goes through the engagement service, so its removal is waited for.
    // Afterwards c2 has moved up to index 0, which is why the next close(0) aims at the campaign
    // that can't be dismissed.
    QVERIFY(h.waitFor([&] { return banners.count() == 4; }));
    QVERIFY(AppSettings::load().dismissedCampaigns.contains(QStringLiteral("c1")));
    // A campaign that is not dismissible has no close.
    banners.close(0);
    QCOMPARE(banners.count(), 4);
  }

  void bannerLinksOpenOnlyWithHttps_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://example.com/news" << true;
    QTest::newRow("http") << "http://example.com/news" << false;
    QTest::newRow("mailto") << "mailto:team@example.com" << false;
    QTest::newRow("capital HTTPS") << "HTTPS://example.com/news" << false;
    QTest::newRow("no scheme") << "example.com/news" << false;
    QTest::newRow("unparsable") << "https://exa mple.com/%zz" << false;
  }
  void bannerLinksOpenOnlyWithHttps() {
    QFETCH(QString, link);
    QFETCH(bool, opens);
    Harness h(false);
    signIn(h);
    // Also catches http and mailto, so a link that should have been refused is recorded as a
    // failure instead of starting a program on the machine running the test.
    LinkSink sink;
    ShellBannerList banners;
    banners.setApp(AppModel::instance());
    serveAnnouncements(h, {});
    DesktopBroadcast b = broadcast(QStringLiteral("b1"), QStringLiteral("News"));
    b.url = link;
    h.app->engagement()->setBroadcasts({b});
    QCOMPARE(banners.count(), 1);
    QVERIFY(banners.rows()[0].actionTitle); // the button shows whatever the link
    banners.act(0);
    QCOMPARE(sink.opened.size(), opens ? 1 : 0);
    if (opens)
      QCOMPARE(sink.opened.first(), QUrl(link));
  }

  // Broadcasts b1, b2 and b1 again fill rows 0 to 2. Closing row 2 removes by id, so row 0 goes
  // with it and b2 alone is left, in the banner list and in the engagement service.
  void closingABroadcastRemovesEveryOneWithItsId() {
    Harness h(false);
    signIn(h);
    ShellBannerList banners;
    banners.setApp(AppModel::instance());
    QAbstractItemModelTester tester(&banners, QAbstractItemModelTester::FailureReportingMode::QtTest);
    serveAnnouncements(h, {});
    h.app->engagement()->setBroadcasts({broadcast(QStringLiteral("b1"), QStringLiteral("One")),
                                        broadcast(QStringLiteral("b2"), QStringLiteral("Two")),
                                        broadcast(QStringLiteral("b1"), QStringLiteral("One again"))});
    QCOMPARE(banners.count(), 3);
    QCOMPARE(banners.broadcastCount(), 3);
    banners.close(2);
    QCOMPARE(banners.count(), 1);
    QCOMPARE(h.app->engagement()->broadcasts().size(), 1);
    QCOMPARE(h.app->engagement()->broadcasts().first().id, QStringLiteral("b2"));
  }

  // An empty action key means the banner has no button. With a working updater the button checks
  // for updates, without one it opens the download link, and with neither the banner only informs.
  void updateBannerAction_data() {
    QTest::addColumn<bool>("updater");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("actionKey");
    QTest::newRow("updater works") << true << QString() << "checkForUpdates";
    QTest::newRow("download link") << false << "https://example.com/vantik.deb"
                                   << "download";
    QTest::newRow("nothing") << false << QString() << QString();
  }
  void updateBannerAction() {
    QFETCH(bool, updater);
    QFETCH(QString, download);
    QFETCH(QString, actionKey);
    Harness h(false);
    h.make();
    int checks = 0;
    ShellActions::Hooks hooks;
    // Whether the hook is set is what tells the shell that an updater exists, so the other rows
    // leave it empty.
    if (updater)
      hooks.checkForUpdates = [&checks] { ++checks; };
    ShellActions::install(hooks);
    LinkSink sink;
    ShellBannerList banners;
    banners.setApp(AppModel::instance());
    PlatformConfig config = h.app->platform()->config();
    // Higher than the running version, so the banner says an update is required.
    config.update.minimumSupportedVersion = QStringLiteral("999.0.0");
    if (!download.isEmpty())
      config.update.downloadUrl = download;
    h.app->platform()->apply(config, false);
    QCOMPARE(banners.count(), 1);
    const ShellBannerList::Row row = banners.rows()[0];
    QCOMPARE(row.title, h.app->preferences()->strings().get(QStringLiteral("updateRequiredTitle")));
    QCOMPARE(row.actionTitle.has_value(), !actionKey.isEmpty());
    if (!actionKey.isEmpty())
      QCOMPARE(*row.actionTitle, h.app->preferences()->strings().get(actionKey));
    // Also called in the row without a button, where it must do nothing: both counts below stay at
    // zero.
    banners.act(0);
    QCOMPARE(checks, updater ? 1 : 0);
    QCOMPARE(sink.opened.size(), download.isEmpty() ? 0 : 1);
  }

  void closedNotificationsBannerStaysHidden() {
    Harness h(false);
    h.make();
    int opened = 0;
    ShellActions::Hooks hooks;
    hooks.openNotificationSettings = [&opened] {
      ++opened;
      return true;
    };
    ShellActions::install(hooks);
    ShellBannerList banners;
    banners.setApp(AppModel::instance());
    h.app->preferences()->setNotificationsBlocked(true);
    QCOMPARE(banners.count(), 1);
    banners.act(0);
    QCOMPARE(opened, 1);
    banners.close(0);
    QVERIFY(!banners.hasAny());
    // Unblocking and blocking again would normally bring the banner up, so this shows that the
    // closing is remembered and not merely the row removed.
    h.app->preferences()->setNotificationsBlocked(false);
    h.app->preferences()->setNotificationsBlocked(true);
    QVERIFY(!banners.hasAny());
    // A new shell (signing out and in again) shows it again.
    ShellBannerList fresh;
    // The closing is remembered by the banner list object and not in the settings, so a new list
    // starts with the banner visible.
    fresh.setApp(AppModel::instance());
    QCOMPARE(fresh.count(), 1);
  }

  void notificationsBannerOffersSettingsOnlyWhereTheyExist() {
    Harness h(false);
    h.make();
    // No settings hook is installed here, as init() put in an empty set, so the banner appears
    // without a button that could do nothing.
    ShellBannerList banners;
    banners.setApp(AppModel::instance());
    h.app->preferences()->setNotificationsBlocked(true);
    QCOMPARE(banners.count(), 1);
    QVERIFY(!banners.rows()[0].actionTitle);
  }

  // Phone, e-mail and page title are joined in that order with a middle dot, and missing parts
  // leave no separator behind. An e-mail equal to the phone is shown once.
  void ringingDetail_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("detail");
    QTest::newRow("phone and page") << "+98 21 555" << QString() << "Pricing"
                                    << "+98 21 555 · Pricing";
    QTest::newRow("same phone and e-mail") << "x@y.z"
                                           << "x@y.z" << QString() << "x@y.z";
    QTest::newRow("all three") << "1"
                               << "a@b.c"
                               << "Home"
                               << "1 · a@b.c · Home";
    QTest::newRow("nothing") << QString() << QString() << QString() << QString();
  }
  void ringingDetail() {
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QString, page);
    QFETCH(QString, detail);
    CallSession s;
    s.id = QStringLiteral("cs-1");
    // Null, not empty, stands for a missing part, which is why the rows use QString() for it.
    const auto opt = [](const QString& t) { return t.isNull() ? std::nullopt : std::optional<QString>(t); };
    s.visitorPhone = opt(phone);
    s.visitorEmail = opt(email);
    s.pageTitle = opt(page);
    QCOMPARE(CallCards::ringingDetail(s), detail);
    QCOMPARE(CallCards::ringingDetail(std::nullopt), QString());
  }

  // The cards are read straight after each change to the calls model, with no event loop in
  // between. The ringing card is driven first with a bare queue entry and then with a full call
  // session, and the handed card after it.
  void callCardsFollowTheOffers() {
    Harness h(false);
    h.make();
    AppModel& app = *h.app;
    CallCards cards;
    cards.setApp(AppModel::instance());
    QVERIFY(!cards.ringing() && !cards.handed());

    // A video entry without a session, named through its call-session id.
    QueueEntry entry;
    entry.id = QStringLiteral("q-1");
    entry.callSessionId = QStringLiteral("cs-42");
    entry.channel = QStringLiteral("video");
    app.calls()->setRinging(entry);
    QVERIFY(cards.ringing());
    QVERIFY(cards.ringingVideo());
    // The expected name is worked out by the same function with no session given, so the test
    // doesn't depend on how a nameless caller is worded.
    QCOMPARE(cards.ringingName(),
             CallNames::caller(std::nullopt, QStringLiteral("cs-42"), app.preferences()->strings()));
    QCOMPARE(cards.ringingDetail(), QString());
    // Its caller avatar has no record to draw from, only the entry's session.
    QVERIFY(cards.ringingCall().isEmpty());
    QCOMPARE(cards.ringingSessionId(), QString());
    entry.visitorSessionId = QStringLiteral("vs-9");
    CallSession ringing;
    ringing.id = QStringLiteral("cs-42");
    ringing.visitorName = QStringLiteral("Leyla");
    entry.callSession = ringing;
    app.calls()->setRinging(entry);
    QCOMPARE(cards.ringingCall().value(QStringLiteral("visitorName")).toString(), QStringLiteral("Leyla"));
    QCOMPARE(cards.ringingSessionId(), QStringLiteral("vs-9"));

    // A handed call whose type is "Video" is a voice call; no known colleague, no reason.
    CallSession handed;
    handed.id = QStringLiteral("cs-7");
    handed.callType = QStringLiteral("Video");
    handed.visitorName = QStringLiteral("Sara");
    handed.transferFromAgentId = QStringLiteral("u-nobody");
    app.calls()->setHandedCall(handed);
    QVERIFY(cards.handed());
    QVERIFY(!cards.handedVideo());
    QCOMPARE(cards.handedName(), QStringLiteral("Sara"));
    // The transferring colleague's id matches nobody and no reason is given, so no line is shown
    // rather than one with a blank name.
    QCOMPARE(cards.handedDetail(), QString());
    handed.transferReason = QStringLiteral("Speaks Turkish");
    // The static form takes the colleague's name directly, which allows the full text to be
    // checked without a known colleague in the workspace.
    QCOMPARE(CallCards::handedDetail(handed, QStringLiteral("Ali"), app.preferences()->strings()),
             app.preferences()->strings().get(QStringLiteral("callHandedFrom"),
                                              {{QStringLiteral("name"), QStringLiteral("Ali")}}) +
                 QStringLiteral(" \u00b7 Speaks Turkish"));

    // Closing the handed card sends nothing and clears its error.
    app.calls()->setHandedCallError(QStringLiteral("failed"));
    QCOMPARE(cards.handedError(), QStringLiteral("failed"));
    cards.closeHanded();
    QVERIFY(!cards.handed());
    QVERIFY(!app.calls()->handedCallError());
  }

  void answeringHandsTheCallToTheFrame() {
    Harness h(false);
    h.make();
    QList<QPair<QString, bool>> opened;
    int rejects = 0;
    int joins = 0;
    bool released = false;
    ShellActions::Hooks hooks;
    hooks.openCall = [&](const QString& id, bool answer) { opened.append({id, answer}); };
    // Keeps a decline unfinished until the test sets released, looking again every 5 ms. A
    // coroutine lambda reaches its captures through the lambda object, so the hook and these
    // locals must outlive it; the wait for the cards to be free again sees to that.
    hooks.rejectRinging = [&]() -> QCoro::Task<void> {
      ++rejects;
      while (!released)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    hooks.joinHandedCall = [&]() -> QCoro::Task<void> {
      ++joins;
      co_return;
    };
    ShellActions::install(hooks);
    CallCards cards;
    cards.setApp(AppModel::instance());
    QueueEntry entry;
    entry.id = QStringLiteral("q-1");
    entry.callSessionId = QStringLiteral("cs-1");
    h.app->calls()->setRinging(entry);

    cards.answer();
    cards.openDesk();
    // Answering and opening the desk use the same hook with the same call id; only the flag
    // differs, true for answering.
    QCOMPARE(opened, (QList<QPair<QString, bool>>{{QStringLiteral("cs-1"), true}, {QStringLiteral("cs-1"), false}}));

    // Two quick declines send one; the buttons come back when it has finished.
    cards.decline();
    cards.decline();
    QVERIFY(cards.busy());
    cards.answer();
    // While the decline is running, answering is ignored too, so the list still holds the two
    // entries from before.
    QCOMPARE(opened.size(), 2);
    // Lets the event loop run for a moment, so a second decline that had merely been postponed
    // would show up in the count.
    QTest::qWait(20);
    QCOMPARE(rejects, 1);
    released = true;
    QTRY_VERIFY(!cards.busy());

    CallSession handed;
    handed.id = QStringLiteral("cs-9");
    h.app->calls()->setHandedCall(handed);
    cards.join();
    QCOMPARE(joins, 1);
    // The join hook finishes at once and doesn't touch this flag, so the test sets it to stand for
    // a join in progress. The second join() must then not reach the hook.
    h.app->calls()->setJoiningHandedCall(true);
    cards.join();
    QCOMPARE(joins, 1);
  }

  void maintenanceUntil_data() {
    QTest::addColumn<int>("daysAhead");
    QTest::addColumn<QString>("language");
    QTest::newRow("later today") << 0 << "en";
    QTest::newRow("tomorrow") << 1 << "en";
    QTest::newRow("later today, Persian") << 0 << "fa";
    QTest::newRow("tomorrow, Persian") << 1 << "fa";
  }
  // The current time is passed in, so the result doesn't depend on the day or hour at which the
  // test runs.
  void maintenanceUntil() {
    QFETCH(int, daysAhead);
    QFETCH(QString, language);
    const Language lang = *Language::fromRaw(language);
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime);
    const QDateTime until(QDate(2026, 3, 10).addDays(daysAhead), QTime(17, 30), Qt::LocalTime);
    const QString text = MaintenanceText::untilTime(until, lang, now);
    const QString clock = Digits::localize(QStringLiteral("17:30"), lang);
    // An end time on the same day shows the clock alone. Otherwise a date comes first: "17:30" has
    // 5 characters, so the text must have more than 11. The date's exact wording is left open
    // because it depends on the language.
    if (daysAhead == 0)
      QCOMPARE(text, clock);
    else
      QVERIFY2(text.endsWith(u' ' + clock) && text.size() > clock.size() + 6, qPrintable(text));
    // The clock contains a 7, so a Latin 7 in the text would mean the digits weren't turned into
    // Persian ones.
    if (lang == Language::fa)
      QVERIFY(!text.contains(QLatin1Char('7')));
  }
};

// Creates the application object before the tests run; the clipboard and the desktop link handlers
// used above need it.
QTEST_MAIN(ShellLogicTest)
#include "tst_shell_logic.moc"
