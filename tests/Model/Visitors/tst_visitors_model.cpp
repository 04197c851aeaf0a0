// The visitors model against the simulator: its pollers and events, loading with the
// workspace rules, filters, counts and countries, a pin clicked on the map (the map's
// configuration and markers: tst_visitors_map_model), the selection with its journey, chats
// that open in the inbox, copying a session id, and visitors that come and go with the
// simulator's traffic.
#include "VisitorsFixture.h"

#include "Services/Text.h"
#include "traffic/Traffic.h"

#include <QSignalSpy>
#include <QTest>

using namespace visitors_testing;

namespace {
// Six visitors: names, places, pages, browsers and chats to filter and count.
QJsonArray crowd(const QDateTime& now) {
  QJsonArray out;
  // Each spec has nine fields split by bars: id, status, country code, country name, city, page,
  // name, a chat mark and a number. The odd values are deliberate: "Online" with a capital, "de"
  // beside "DE", two names for FR and none for US each drive a check in the tests below. The tests
  // also rely on the order va to vf.
  for (const char* spec : {"va|online|IR|Iran|Tehran|https://shop.example/kettle|Ali Rezaei|chat|10",
                           "vb|idle|DE|Germany|Berlin|https://shop.example/ALI-baba|||20",
                           "vc|Online|de|Germany|Munich|https://shop.example/kettle|||30",
                           "vd|online|FR|France|Lyon|https://shop.example/cart|Ayşe||40",
                           "ve||FR|Frankreich|Paris||||50", "vf|online|US||Boston|||chat|"}) {
    QJsonObject v = visitor(QString::fromUtf8(spec), now);
    // The spec has no field for a browser, so it is put in here. "Kalibri" contains "ali", which
    // lets the search test find vc by its browser alone.
    if (v.value(QStringLiteral("id")) == QLatin1String("vc"))
      v.insert(QStringLiteral("browser"), QStringLiteral("Kalibri 3"));
    out.append(v);
  }
  return out;
}

// Keeps the order of countries(), so comparing the result checks the sorting as well as the
// contents.
QStringList codes(VisitorsModel& m) {
  QStringList out;
  for (const VisitorCountry& c : m.countries())
    out.append(c.code);
  return out;
}
} // namespace

// Qt Test runs the private slots one by one and feeds a slot the rows of its _data twin. Each test
// builds its own Site, so nothing carries over. The usual order is to set the visitors, then
// open(), which leaves the model stopped with no live request made, then running(), which counts
// as one activation. Tests that need the first load to fail or hang call activate() themselves.
class VisitorsModelTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Built without inputs the model is inert: shown by a pane, it asks the backend nothing
  // and its lists stay empty.
  void nothingWithoutInputs() {
    Site s;
    QVERIFY(s.open());
    // The count is taken after open(), so only requests made while this separate model is active
    // could change it.
    const int asked = s.h.requests(QStringLiteral("/api/visitor-intel"));
    VisitorsModel m;
    // A tester watches its list for as long as it lives and turns a broken model rule into a test
    // failure. The vector is declared after the model, so the testers are destroyed before the
    // lists they watch.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (QAbstractItemModel* list : std::initializer_list<QAbstractItemModel*>{m.visibleList(), m.countryList(),
                                                                               m.historyList(), m.map()->pinList()})
      testers.push_back(
          std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::QtTest));
    m.activate();
    s.h.pass(61);
    QCOMPARE(s.h.requests(QStringLiteral("/api/visitor-intel")), asked);
    // Loading ends with an answer or a failure. Without a backend neither comes, so the model
    // keeps saying it loads.
    QVERIFY(m.loading());
    QCOMPARE(m.total(), 0);
    for (const auto& tester : testers)
      QCOMPARE(tester->model()->rowCount(), 0);
    m.stop();
  }

  void panesAreCountedAndStoppingKeepsTheData() {
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(m.loading());
    QVERIFY(s.running());
    // running() was the first activation and this is the second, so it takes two deactivations to
    // stop the model. One event subscriber, not two, shows that the second pane shares the first
    // one's work.
    m.activate(); // a second pane: nothing starts twice
    QCOMPARE(s.h.app->live()->visitorEvents.subscriberCount(), 1);
    QVERIFY(!m.loading());
    QCOMPARE(m.total(), 10); // the two offline demo visitors are not asked for
    QCOMPARE(m.onlineCount(), 7);
    QCOMPARE(m.activeCount(), 10);
    // The model also hands its online count to the application's shared counters.
    QCOMPARE(s.h.app->counters()->visitorsOnline(), 7);
    const int asked = s.h.requests(kLive);
    s.h.pass(6);
    QCOMPARE(s.h.requests(kLive), asked + 1);
    // Newest activity first.
    const QList<LiveVisitor>& list = m.visitors();
    for (int i = 1; i < list.size(); ++i)
      QVERIFY(*list.at(i - 1).lastActivityAt >= *list.at(i).lastActivityAt);

    // The filter and the selection are set before stopping so that the restart below has something
    // to keep.
    m.setOnlineOnly(true);
    m.select(list.first().id);
    m.deactivate();
    QVERIFY(m.active()); // one pane still shows it
    m.deactivate();
    QVERIFY(!m.active());
    // The count must not drop below zero: at -1 the next activation would only bring it back to 0
    // and the model would stay stopped.
    m.deactivate(); // unbalanced: ignored
    s.h.pass(12);
    // Still the one poll counted earlier: none ran while the model was stopped, although twice the
    // time passed that brought a poll before.
    QCOMPARE(s.h.requests(kLive), asked + 1);
    QCOMPARE(m.total(), 10);
    QVERIFY(s.running()); // at once, with what it had
    QVERIFY(m.onlineOnly());
    QCOMPARE(m.selectedIdText(), list.first().id);
  }

  // An event only triggers a poll; the visitors themselves still come from the live request. Both
  // the stopped and the running case are checked.
  void visitorEventsBringThePollForward() {
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    s.h.app->live()->visitorEvents.send(JSONValue());
    s.settled();
    QCOMPARE(s.h.requests(kLive), 0); // stopped: nobody listens
    QVERIFY(s.running());
    const int asked = s.h.requests(kLive);
    s.h.app->live()->visitorEvents.send(JSONValue{{QStringLiteral("type"), JSONValue("visitor_arrived")}});
    QVERIFY(s.h.waitFor([&] { return s.h.requests(kLive) == asked + 1; }));
    m.deactivate();
    // The subscription ends some time after deactivate() returns, so the test waits for it instead
    // of checking at once.
    QVERIFY(s.h.waitFor([&] { return s.h.app->live()->visitorEvents.subscriberCount() == 0; }));
  }

  void offlineVisitorsAreAskedForOnce() {
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    const int asked = s.h.requests(kLive);
    m.setIncludeOffline(true);
    // Setting the same value again must not ask again: the request count below rises by one, not
    // two.
    m.setIncludeOffline(true);
    QVERIFY(s.h.waitFor([&] { return m.total() == 12; }));
    QCOMPARE(s.h.requests(kLive), asked + 1);
    QVERIFY(s.sim().journalFor(kLive).last().rawTarget.endsWith("&include_offline=1"));
    // The two extra visitors raise the total from 10 to 12 but count neither as online nor as
    // active.
    QCOMPARE(m.onlineCount(), 7);
    QCOMPARE(m.activeCount(), 10);
  }

  void filters_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("onlineOnly");
    QTest::addColumn<bool>("chatOnly");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing") << "" << false << false << "" << QStringList{"va", "vb", "vc", "vd", "ve", "vf"};
    QTest::newRow("spaces") << "   " << false << false << "" << QStringList{"va", "vb", "vc", "vd", "ve", "vf"};
    // Search ignores case and the spaces around the text. It finds va by the name Ali Rezaei, vb
    // by the page ALI-baba and vc by the browser Kalibri 3.
    QTest::newRow("ali: name, page and browser") << " ali " << false << false << "" << QStringList{"va", "vb", "vc"};
    QTest::newRow("a city") << "BERLIN" << false << false << "" << QStringList{"vb"};
    QTest::newRow("an e-mail") << "vd@example" << false << false << "" << QStringList{"vd"};
    // The status is compared exactly, so vc with "Online" is left out.
    QTest::newRow("online only") << "" << true << false << "" << QStringList{"va", "vd", "vf"};
    QTest::newRow("in a chat") << "" << false << true << "" << QStringList{"va", "vf"};
    // The country code is compared exactly too: "DE" gives vb but not vc, whose code is "de".
    QTest::newRow("one country, exactly") << "" << false << false << "DE" << QStringList{"vb"};
    // Filters are joined with "and": "kettle" alone would match the page of va and vc, and the
    // online filter then drops vc.
    QTest::newRow("together") << "kettle" << true << false << "" << QStringList{"va"};
  }
  void filters() {
    QFETCH(QString, search);
    QFETCH(bool, onlineOnly);
    QFETCH(bool, chatOnly);
    QFETCH(QString, country);
    QFETCH(QStringList, expected);
    Site s;
    s.setVisitors(crowd(s.h.time.clock.now()));
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    // Set before the start, so the first load already asks for offline visitors and the total of 6
    // holds at once.
    m.setIncludeOffline(true);
    QVERIFY(s.running());
    QCOMPARE(m.total(), 6);
    m.setSearch(search);
    m.setOnlineOnly(onlineOnly);
    m.setChatOnly(chatOnly);
    m.setCountryText(country);
    QCOMPARE(s.visibleIds(), expected);
    // The counters always describe everyone.
    QCOMPARE(m.onlineCount(), 3);
    QCOMPARE(m.activeCount(), 4);
    QCOMPARE(m.countryCount(), 5);
    QCOMPARE(m.pageCount(), 3);
  }

  void anonymousVisitorsAreFoundByTheirNames() {
    Site s;
    QJsonArray c = crowd(s.h.time.clock.now());
    // toObject() returns a copy, so the changed visitor has to be written back into the array
    // below. Index 1 is vb, which has no name in the crowd.
    QJsonObject vb = c.at(1).toObject();
    vb.insert(QStringLiteral("contact"), QJsonObject{{QStringLiteral("id"), QStringLiteral("anon-b")},
                                                     {QStringLiteral("visitor_code"), QStringLiteral("K7Q2")}});
    c[1] = vb;
    s.setVisitors(c);
    QVERIFY(s.open());
    s.model->setIncludeOffline(true);
    QVERIFY(s.running());
    // The code is stored as K7Q2 and typed in lower case, so this match also depends on ignoring
    // case.
    s.model->setSearch(QStringLiteral("k7q2"));
    QCOMPARE(s.visibleIds(), QStringList{"vb"});
  }

  void countries() {
    Site s;
    s.setVisitors(crowd(s.h.time.clock.now()));
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    m.setIncludeOffline(true);
    QVERIFY(s.running());
    // The unnamed country sorts first; FR takes the name of its first visitor.
    QCOMPARE(codes(m), (QStringList{"US", "FR", "DE", "de", "IR"}));
    // Without a country name the code is shown in its place, while the sort key stays empty and
    // puts the row first.
    QCOMPARE(m.countries().first().name, QStringLiteral("US"));
    QCOMPARE(m.countries().first().sortKey, QString());
    // vd says France and ve says Frankreich; vd comes first in the list, so its name is used for
    // both.
    QCOMPARE(m.countries().at(1).name, QStringLiteral("France"));
    QCOMPARE(m.countryList()->rowCount(), 5);
    // A chosen country stays in the menu after its last visitor left.
    m.setCountryText(QStringLiteral("JP"));
    // No visitor is from JP, so this row exists only because the filter names it. Without it the
    // menu could not show which country empties the list.
    QCOMPARE(codes(m).last(), QStringLiteral("JP"));
    QVERIFY(s.visibleIds().isEmpty());
    const QModelIndex jp = m.countryList()->index(m.countryList()->rowCount() - 1);
    QVERIFY(jp.data(VisitorCountryListModel::ChosenRole).toBool());
    // The flag is a pair of regional indicator symbols, one for each letter of the code. They
    // start at U+1F1E6 for A, so J, nine letters on, is U+1F1EF and P is U+1F1F5.
    QCOMPARE(jp.data(VisitorCountryListModel::FlagRole).toString(), QStringLiteral("\U0001F1EF\U0001F1F5"));
  }

  void loadsFollowTheWorkspace() {
    Site s;
    s.h.addSecondWorkspace();
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    // The search, the selection, its journey and the pins are filled first; otherwise the checks
    // for empty values after the switch would prove nothing.
    m.setSearch(QStringLiteral("x"));
    m.select(m.visitors().first().id);
    QVERIFY(s.h.waitFor([&] { return m.historyLoaded(); }));
    QVERIFY(s.h.waitFor([&] { return !m.map()->pinList()->pins().isEmpty(); }));
    // An answer asked for the workspace being left changes nothing.
    s.hold(QStringLiteral("GET"), kLive);
    m.refresh();
    QVERIFY(s.h.waitFor([&] { return s.sim().heldCount() == 1; }));
    Workspace two;
    two.id = kWsTwo;
    two.name = QStringLiteral("Second Shop");
    QVERIFY(s.h.finish(s.h.app->switchWorkspace(two)));
    // From here the simulator lists nobody, which the total of 0 after the new start's load relies
    // on.
    s.setVisitors({});
    QCOMPARE(s.sim().release(QStringLiteral("GET"), kLive), 1);
    s.settled();
    QCOMPARE(m.total(), 10);
    // The next start belongs to the new workspace: nothing of the old one shows.
    m.deactivate();
    // The new inputs are what makes this start clear the model. A stop and start within one
    // workspace keeps the visitors, filter and selection, as
    // panesAreCountedAndStoppingKeepsTheData checks.
    m.setInputs(s.inputs()); // the shell's inputs for the new workspace
    m.activate();
    // Checked before any answer can arrive: the old data is dropped by the start itself and not by
    // the first load.
    QVERIFY(m.loading());
    QCOMPARE(m.total(), 0);
    QCOMPARE(m.search(), QString());
    QVERIFY(!m.selectedId());
    QVERIFY(!m.historyLoaded());
    QVERIFY(m.map()->pinList()->pins().isEmpty());
    QVERIFY(!m.map()->center());
    QVERIFY(s.h.waitFor([&] { return !m.loading(); }));
    QCOMPARE(m.total(), 0);
  }

  void failedLoads_data() {
    QTest::addColumn<bool>("transport");
    QTest::newRow("server error") << false;
    QTest::newRow("transport failure") << true;
  }
  void failedLoads() {
    QFETCH(bool, transport);
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    sim::Fault f;
    if (transport)
      f.drop = true;
    else
      f.status = 500;
    s.sim().setFault(QStringLiteral("GET"), kLive, f);
    m.activate();
    QVERIFY(s.h.waitFor([&] { return m.hasError(); }));
    QVERIFY(!m.loading());
    // A server error is logged and a dropped connection is not, though both show the error state.
    // With transport true the log must therefore lack the line.
    QCOMPARE(s.h.log().contains(QStringLiteral("[error] poll visitors: ")), !transport);
    s.sim().clearFaults();
    QVERIFY(s.polled());
    QVERIFY(!m.hasError());
    QCOMPARE(m.total(), 10);
    // A failure while visitors are shown changes nothing.
    s.sim().setFault(QStringLiteral("GET"), kLive, f);
    // Created after the good load, so it counts only what the failing poll emits.
    QSignalSpy any(&m, &VisitorsModel::visitorsChanged);
    QVERIFY(s.polled());
    QVERIFY(!m.hasError());
    QCOMPARE(m.total(), 10);
    QCOMPARE(any.size(), 0);
  }

  void theSelectionFollowsTheList() {
    Site s;
    s.setVisitors(crowd(s.h.time.clock.now()));
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    // An id that is not in the list selects nothing.
    m.select(QStringLiteral("nobody"));
    QVERIFY(!m.selectedId());
    m.select(QStringLiteral("va"));
    QCOMPARE(m.selectedIdText(), QStringLiteral("va"));
    QCOMPARE(m.selectedValue().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Ali Rezaei"));
    QVERIFY(m.map()->focus().has_value());
    s.patchVisitor(QStringLiteral("va"),
                   {{QStringLiteral("current_page"), QStringLiteral("https://shop.example/cart")}});
    // The selection is refreshed from the list: after the poll, selected() has the new page
    // without another select().
    QVERIFY(s.polled());
    QCOMPARE(m.selected()->currentPage, std::optional<QString>(QStringLiteral("https://shop.example/cart")));
    // Gone from the list: the detail keeps the last record.
    QJsonArray rest = s.visitors();
    // Index 0 is va, the first of the crowd.
    rest.removeAt(0);
    s.setVisitors(rest);
    QVERIFY(s.polled());
    QVERIFY(!s.visibleIds().contains(QStringLiteral("va")));
    QCOMPARE(m.selectedIdText(), QStringLiteral("va"));
    QCOMPARE(m.selected()->currentPage, std::optional<QString>(QStringLiteral("https://shop.example/cart")));
  }

  // A visitor whose texts are a megabyte each: the record the list and the panel read holds a
  // few lines' worth of each, the same as the views lay out, while the model keeps the whole.
  void theRecordShownHoldsAFewLinesOfEachText() {
    // 1 << 20 is 1,048,576 characters. Region and city get a leading letter so that their cut
    // texts differ from each other and from the country; a mix-up between the fields would
    // otherwise go unnoticed.
    const QString huge(1 << 20, u'W');
    Site s;
    QJsonObject v = visitor(QStringLiteral("vh|online|IR|||||chat|10"), s.h.time.clock.now());
    v.insert(QStringLiteral("geo"), QJsonObject{{QStringLiteral("country_code"), QStringLiteral("IR")},
                                                {QStringLiteral("country"), huge},
                                                {QStringLiteral("region"), QStringLiteral("R") + huge},
                                                {QStringLiteral("city"), QStringLiteral("C") + huge},
                                                {QStringLiteral("latitude"), 35.7},
                                                {QStringLiteral("longitude"), 51.4}});
    v.insert(QStringLiteral("current_page"), QStringLiteral("https://shop.example/") + huge);
    v.insert(QStringLiteral("referrer"), QStringLiteral("https://ref.example/") + huge);
    v.insert(QStringLiteral("device"), huge);
    s.setVisitors({v});
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    m.select(QStringLiteral("vh"));
    const LiveVisitor whole = *m.selected();
    QCOMPARE(whole.currentPage->size(), huge.size() + 21);
    const auto cut = [](const QString& text) { return Text::cut(text, Text::kLinesLength); };
    const QVariantMap row = m.visibleList()->data(m.visibleList()->index(0), VisitorListModel::VisitorRole).toMap();
    // The panel's value and the list's row are held to the same limits, so both go through the
    // same checks.
    for (const QVariantMap& shown : {m.selectedValue().toMap(), row}) {
      const QVariantMap geo = shown.value(QStringLiteral("geo")).toMap();
      QCOMPARE(shown.value(QStringLiteral("currentPage")).toString(), cut(*whole.currentPage));
      QCOMPARE(shown.value(QStringLiteral("referrer")).toString(), cut(*whole.referrer));
      QCOMPARE(shown.value(QStringLiteral("device")).toString(), cut(huge));
      QCOMPARE(shown.value(QStringLiteral("location")).toString(), cut(*VisitorText::location(whole.geo)));
      QCOMPARE(shown.value(QStringLiteral("name")).toString(), cut(VisitorText::name(whole, s.inputs().strings)));
      QCOMPARE(geo.value(QStringLiteral("city")).toString(), cut(*whole.geo->city));
      QCOMPARE(geo.value(QStringLiteral("region")).toString(), cut(*whole.geo->region));
      QCOMPARE(geo.value(QStringLiteral("country")).toString(), cut(huge));
      // A text below the limit passes unchanged.
      QCOMPARE(geo.value(QStringLiteral("countryCode")).toString(), QStringLiteral("IR"));
    }
  }

  void theJourneyOfTheLatestSelectionWins() {
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    const QString a = m.visitors().at(0).id;
    const QString b = m.visitors().at(1).id;
    // The hold catches one request: the journey of a waits, while that of b, asked for later, is
    // answered first.
    s.hold(QStringLiteral("GET"), kHistoryRoute);
    m.select(a);
    QVERIFY(m.historyLoading());
    QVERIFY(s.h.waitFor([&] { return s.sim().heldCount() == 1; }));
    m.select(b);
    QVERIFY(s.h.waitFor([&] { return m.historyLoaded(); }));
    const QList<VisitStep> journeyOfB = *m.history();
    QVERIFY(!m.historyLoading());
    QCOMPARE(s.sim().release(QStringLiteral("GET"), kHistoryRoute), 1);
    s.settled();
    // The late answer for a must not replace what b loaded, even though it is a valid answer.
    QCOMPARE(*m.history(), journeyOfB);
    QCOMPARE(m.historyList()->rowCount(), journeyOfB.size());
    QVERIFY(journeyOfB.last().current);

    // Closed while the journey loads: the late answer sets nothing.
    s.hold(QStringLiteral("GET"), kHistoryRoute);
    m.select(a);
    QVERIFY(s.h.waitFor([&] { return s.sim().heldCount() == 1; }));
    m.closeDetail();
    // Closing ends the loading state at once, without waiting for the held answer.
    QVERIFY(!m.historyLoading());
    s.sim().release(QStringLiteral("GET"), kHistoryRoute);
    s.settled();
    QVERIFY(!m.historyLoaded());
    QVERIFY(!m.historyLoading());
    QVERIFY(!m.selectedId());
  }

  // Another pick keeps the journey's rows: the answer changes their values in place, and only
  // the difference in length is inserted or removed. The rows then hold the new journey whole.
  void aPickKeepsTheJourneyRows() {
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    const QString a = m.visitors().at(0).id;
    const QString b = m.visitors().at(1).id;
    m.select(a);
    QVERIFY(s.h.waitFor([&] { return m.historyLoaded(); }));
    // The difference in length is measured from here. If the first journey had 5 steps and the
    // next 8, the counts below would be 3 inserted and 0 removed; clearing and refilling the list
    // would give 8 and 5.
    const qsizetype before = m.history()->size();
    QVERIFY(before > 0);
    VisitStepListModel& rows = *m.historyList();
    int inserted = 0;
    int removed = 0;
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, &rows,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, &rows,
                     [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
    m.select(b);
    QVERIFY(m.historyLoading());
    // While the rows wait to be reused, the journey already counts as not loaded, so the old steps
    // do not pass for those of the new selection.
    QVERIFY(!m.historyLoaded());
    QVERIFY(s.h.waitFor([&] { return m.historyLoaded(); }));
    const QList<VisitStep> journey = *m.history();
    QCOMPARE(inserted, int(std::max<qsizetype>(0, journey.size() - before)));
    QCOMPARE(removed, int(std::max<qsizetype>(0, before - journey.size())));
    QCOMPARE(rows.steps(), journey);
    for (int i = 0; i < journey.size(); ++i) {
      const QModelIndex row = rows.index(i);
      // A step without an address gives an invalid QVariant, not an empty string.
      QCOMPARE(row.data(VisitStepListModel::UrlRole), journey.at(i).url ? QVariant(*journey.at(i).url) : QVariant());
      QCOMPARE(row.data(VisitStepListModel::CurrentRole).toBool(), journey.at(i).current);
    }
  }

  void aFailedJourneyShowsNone() {
    Site s;
    QVERIFY(s.open());
    QVERIFY(s.running());
    sim::Fault f;
    f.status = 404;
    s.sim().setFault(QStringLiteral("GET"), kHistoryRoute, f);
    s.model->select(s.model->visitors().first().id);
    // This wait cannot end too early, because select() sets the loading state before it returns.
    QVERIFY(s.h.waitFor([&] { return !s.model->historyLoading(); }));
    QVERIFY(!s.model->historyLoaded());
    QVERIFY(s.h.log().contains(QStringLiteral("[error] page history: ")));
  }

  void aPinClickedShowsItsVisitor() {
    Site s;
    s.setVisitors(crowd(s.h.time.clock.now()));
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    m.setIncludeOffline(true);
    QVERIFY(s.running());
    m.setOnlineOnly(true);
    m.setSearch(QStringLiteral("kettle"));
    QCOMPARE(s.visibleIds(), QStringList{"va"});
    // An unknown id does not ask the list to show anything.
    m.selectFromMap(QStringLiteral("nobody"));
    QVERIFY(!m.reveal());
    m.selectFromMap(QStringLiteral("vb")); // idle: hidden by both filters
    // A filter that hides the clicked visitor is lifted, since the list could not show the row
    // otherwise. vb fails both: it is idle and its page is not the kettle.
    QVERIFY(!m.onlineOnly());
    QCOMPARE(m.search(), QString());
    QVERIFY(m.includeOffline());
    QCOMPARE(m.selectedIdText(), QStringLiteral("vb"));
    QCOMPARE(m.reveal()->id, QStringLiteral("vb"));
    const int first = m.reveal()->token;
    QVERIFY(m.map()->focus()->token != first);
    m.selectFromMap(QStringLiteral("vb"));
    // The second click names the same visitor, so only the higher token tells the list that it is
    // a new request.
    QVERIFY(m.reveal()->token > first);
    const QModelIndex pin = m.map()->pinList()->index(int(s.pinIds().indexOf(QStringLiteral("vb"))));
    QVERIFY(pin.data(VisitorPinListModel::SelectedRole).toBool());
  }

  void chatsOpenInTheInbox_data() {
    QTest::addColumn<bool>("hasConversation");
    QTest::addColumn<bool>("fromChannel");
    // The three rows cover reusing a conversation, starting one from the visitors' section, and
    // starting one while a channel's inbox is open, where the route must not change.
    QTest::newRow("an open conversation, no request") << true << false;
    QTest::newRow("a new conversation") << false << false;
    QTest::newRow("a channel inbox stays") << false << true;
  }
  void chatsOpenInTheInbox() {
    QFETCH(bool, hasConversation);
    QFETCH(bool, fromChannel);
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    Navigation& nav = *s.h.app->navigation();
    const Route start =
        fromChannel ? Route::channelInbox(QStringLiteral("whatsapp")) : Route::section(Route::Kind::Visitors);
    nav.setRoute(start);
    const LiveVisitor* target = nullptr;
    for (const LiveVisitor& v : m.visitors())
      if (v.conversation.has_value() == hasConversation) {
        target = &v;
        break;
      }
    QVERIFY(target);
    // A copy, so that the comparison below does not depend on what happens to the model's list
    // while the chat starts.
    const LiveVisitor visitor = *target;
    // Emptied so that only chat requests made from here on are counted.
    s.sim().clearJournal();
    m.chatWith(visitor.id);
    // The second call comes while the first is in progress and is ignored; otherwise a new
    // conversation would show two requests instead of one.
    m.chatWith(visitor.id); // one at a time
    QVERIFY(s.h.waitFor([&] { return nav.pendingConversation().has_value(); }));
    QVERIFY(!m.chatBusy());
    QCOMPARE(s.h.requests(kStartChat), hasConversation ? 0 : 1);
    if (hasConversation)
      QCOMPARE(*nav.pendingConversation(), visitor.conversation->id);
    else
      QVERIFY(nav.pendingConversation()->startsWith(QLatin1String("c-")));
    // The chat is handed over as a pending conversation in each case; the route moves to the open
    // inbox only when no channel inbox is showing.
    QCOMPARE(nav.route(), fromChannel ? start : Route::inbox(InboxFilter::open));
  }

  void aFailedChatStartSaysWhy() {
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    sim::Fault f;
    f.status = 500;
    s.sim().setFault(QStringLiteral("POST"), kStartChat, f);
    QString id;
    // Only a visitor without a conversation leads to a start request, which is where the fault
    // waits. The loop ends with the last such visitor.
    for (const LiveVisitor& v : m.visitors())
      if (!v.conversation)
        id = v.id;
    m.chatWith(id);
    QVERIFY(s.h.waitFor([&] { return m.notice().shown(); }));
    QVERIFY(!m.chatBusy());
    QCOMPARE(m.notice().message, s.h.app->preferences()->strings().get(QStringLiteral("errorServerProblem")));
    QCOMPARE(m.notice().severity, Severity::Error);
    QVERIFY(s.h.log().contains(QStringLiteral("[error] start chat: ")));
    QVERIFY(!s.h.app->navigation()->pendingConversation());
    m.clearNotice();
    QVERIFY(!m.notice().shown());
  }

  void aFailureAskedUnderAWorkspaceLeftIsNotShown() {
    Site s;
    s.h.addSecondWorkspace();
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    sim::Fault f;
    f.hold = true;
    f.status = 500;
    // The fault is used up by one request, which is first held and then answered with 500.
    f.times = 1;
    s.sim().setFault(QStringLiteral("GET"), kLive, f);
    m.activate();
    QVERIFY(s.h.waitFor([&] { return s.sim().heldCount() == 1; }));
    Workspace two;
    two.id = kWsTwo;
    two.name = QStringLiteral("Second Shop");
    QVERIFY(s.h.finish(s.h.app->switchWorkspace(two)));
    QCOMPARE(s.sim().release(QStringLiteral("GET"), kLive), 1);
    s.settled();
    QVERIFY(!m.hasError());
    // The failure of the old workspace is dropped whole: it neither shows an error nor ends the
    // loading state.
    QVERIFY(m.loading());
  }

  void aChatStartedBeforeASwitchRoutesNowhere() {
    Site s;
    s.h.addSecondWorkspace();
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    Navigation& nav = *s.h.app->navigation();
    nav.setRoute(Route::section(Route::Kind::Visitors));
    QString id;
    for (const LiveVisitor& v : m.visitors())
      if (!v.conversation)
        id = v.id;
    s.hold(QStringLiteral("POST"), kStartChat);
    m.chatWith(id);
    QVERIFY(s.h.waitFor([&] { return s.sim().heldCount() == 1; }));
    Workspace two;
    two.id = kWsTwo;
    two.name = QStringLiteral("Second Shop");
    QVERIFY(s.h.finish(s.h.app->switchWorkspace(two)));
    // Read after the switch, because the switch may change the route itself; the check is that the
    // late answer does not.
    const Route after = nav.route();
    QCOMPARE(s.sim().release(QStringLiteral("POST"), kStartChat), 1);
    // The busy mark must clear even when the answer is not used, as chatWith() ignores calls while
    // it is set. Its end also shows that the answer has been handled.
    QVERIFY(s.h.waitFor([&] { return !m.chatBusy(); }));
    QVERIFY(!nav.pendingConversation());
    QCOMPARE(nav.route(), after);
  }

  void copyingTheSessionId() {
    Site s;
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    const QString a = m.visitors().at(0).id;
    const QString b = m.visitors().at(1).id;
    // Nothing is selected yet, so there is no id to copy.
    m.copySession();
    m.select(a);
    m.copySession(); // no clipboard: nothing claims a copy
    QVERIFY(!m.copied());
    QStringList board;
    // New inputs for the same workspace keep the selection, so the next copy still takes the id of
    // a.
    m.setInputs(s.inputs([&board](const QString& text) { board.append(text); }));
    m.copySession();
    QCOMPARE(board, QStringList{a});
    QVERIFY(m.copied());
    m.copySession(b);
    QCOMPARE(board.last(), b);
    // The mark belongs to the selected visitor: copying b from elsewhere neither sets nor clears
    // it for a.
    QVERIFY(m.copied()); // still the selected one's mark
    m.select(b);
    // The mark is not kept per visitor. b was copied a moment ago, yet selecting it starts without
    // one.
    QVERIFY(!m.copied());
    m.copySession(b);
    m.closeDetail();
    QVERIFY(!m.copied());
  }

  // The simulator's traffic: visitors arrive and browse; one that leaves loses its pin and
  // leaves the list, while a selection of it keeps its last record.
  void visitorsComeAndGo() {
    Site s;
    sim::Traffic* traffic = sim::Traffic::of(s.sim());
    // Traffic runs on the test's virtual clock, so pass() moves visitors and polls together.
    traffic->now = [&s] { return s.h.time.clock.now(); };
    // Visitors come about every 8 and stay for about 40, nobody is there at the start, and calls
    // are so rare that none should disturb the test.
    traffic->rhythm.crowdAtStart = 0;
    traffic->rhythm.visitorEvery = 8;
    traffic->rhythm.stayFor = 40;
    traffic->rhythm.callEvery = 1e6;
    traffic->start();
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    const int demo = m.total();
    // 12 is longer than one gap of 8 and much shorter than a stay of 40: somebody has arrived and
    // should not have left yet.
    s.h.pass(12);
    QVERIFY(s.polled());
    QVERIFY(m.total() > demo);
    QVERIFY(traffic->visitorsArrived() > 0);
    const LiveVisitor newcomer = m.visitors().first();      // the newest activity
    QVERIFY(!newcomer.id.startsWith(QLatin1String("1f0"))); // not one of the demo's own
    m.select(newcomer.id);
    QVERIFY(s.h.waitFor([&] { return m.historyLoaded(); }));
    QVERIFY(!m.history()->isEmpty());
    QVERIFY(s.h.waitFor([&] { return s.pinIds().contains(newcomer.id); }, 15000));
    // Long enough for any visit of this rhythm to end.
    s.h.pass(70, 1);
    QVERIFY(s.polled());
    // The pin is given some more time after the poll before both the list and the map are checked.
    s.h.pass(10.5);
    QVERIFY(!s.visibleIds().contains(newcomer.id));
    QVERIFY(!s.pinIds().contains(newcomer.id));
    QCOMPARE(m.selectedIdText(), newcomer.id);
    QCOMPARE(m.selected()->id, newcomer.id);
    m.setIncludeOffline(true);
    // Offline visitors are in the list but not in the active count, so the list growing longer
    // than that count shows that they have arrived.
    QVERIFY(s.h.waitFor([&] { return m.visibleList()->visitors().size() > m.activeCount(); }));
    traffic->stop();
  }
};

// The guiless main creates a QCoreApplication, so the tests need no display. The class with
// Q_OBJECT is declared in a .cpp, so its moc file has to be included below it.
QTEST_GUILESS_MAIN(VisitorsModelTest)
#include "tst_visitors_model.moc"
