// The contacts model against the simulator: the list with its profiles, chunked profile
// lookups, search limits, failures, a workspace switch during a load, the launch contact.
#include "ContactsHarness.h"
#include "Core/Localization/ErrorText.h"

#include <QSignalSpy>

using namespace contacts_testing;

namespace {
// Keeps order and duplicates, so comparing two results checks the sequence as well as which
// contacts are there.
QStringList ids(const QList<ContactItem>& items) {
  QStringList out;
  for (const ContactItem& i : items)
    out << i.contact.id;
  return out;
}
// Looks the expected text up by its key instead of repeating it, so rewording the English message
// does not break the failure test.
QString errorServerProblem() { return Strings(Language::en).get(QStringLiteral("errorServerProblem")); }
} // namespace

// Nearly every test builds its own ContactsHarness, puts faults, holds or extra contacts into its
// simulator, takes a model from h.model() and starts it. h.loaded() or a waitFor() then has to
// succeed before the model is read, because answers arrive asynchronously. What the model asked
// for is checked in the simulator's journal, what it shows through its getters and signal spies.
// The counts rest on 16 seeded contacts, to which addContacts() adds.
class ContactsModelTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Built without inputs the model is inert: shown by a pane, it asks the backend nothing and
  // its lists stay empty.
  void nothingWithoutInputs() {
    model_testing::Harness h(false);
    testing::settle();
    // Counted after settling, so the comparison below sees only requests made once the model
    // exists.
    const qsizetype asked = h.fixture.sim().journal().size();
    ContactsModel m;
    // The testers are attached before activate(), so a row change it caused would be checked too.
    const auto testers = model_testing::testersOf({m.contactList(), m.chatList(), m.callList()});
    m.activate();
    h.pass(61);
    QCOMPARE(h.fixture.sim().journal().size(), asked);
    for (const auto& tester : testers)
      QCOMPARE(tester->model()->rowCount(), 0);
  }

  void panesAreCounted() {
    ContactsHarness h;
    auto m = h.model();
    QSignalSpy active(m.get(), &ContactsModel::activeChanged);
    m->activate();
    m->activate(); // a second pane loads nothing more
    QVERIFY(h.loaded(*m));
    QVERIFY(m->active());
    QCOMPARE(h.requests(QStringLiteral("GET"), kContacts).size(), 1);
    m->deactivate();
    QVERIFY(m->active());
    m->deactivate();
    QVERIFY(!m->active());
    m->deactivate(); // unbalanced: ignored
    // One signal for becoming active and one for becoming inactive. The second activate(), the
    // first deactivate() and the surplus one change nothing and must stay silent.
    QCOMPARE(active.size(), 2);
    QCOMPARE(m->count(), 16); // the data stays
  }

  void loadsNewestFirstWithTheirProfiles() {
    ContactsHarness h;
    auto m = h.model();
    // Loading is already true before start(), so a view can tell a list not yet loaded from an
    // empty one. The spy below therefore counts a single change, from true to false.
    QVERIFY(m->loading());
    QSignalSpy loading(m.get(), &ContactsModel::loadingChanged);
    m->start();
    QVERIFY(h.loaded(*m));
    QCOMPARE(loading.size(), 1);
    QCOMPARE(m->count(), 16);
    QCOMPARE(m->contactList()->count(), 16);
    QCOMPARE(m->all().first().contact.id, QStringLiteral("ct-007")); // updated 2026-12-18 16:06
    // Compares neighbours with >=, so equal stamps may stand in either order. The stamps are
    // dereferenced unchecked: each listed contact needs one.
    for (qsizetype i = 1; i < m->all().size(); ++i)
      QVERIFY(*ContactsModel::stamp(m->all().at(i - 1).contact) >= *ContactsModel::stamp(m->all().at(i).contact));
    QVERIFY(!m->hasError());
    // One profile lookup for all the ids, in the order received.
    const QList<sim::JournalEntry> lookups = h.requests(QStringLiteral("POST"), kProfiles);
    QCOMPARE(lookups.size(), 1);
    QCOMPARE(lookups.first().json()[QStringLiteral("contact_ids")].toArray().size(), 16);
    QCOMPARE(lookups.first().json()[QStringLiteral("contact_ids")][0].toString(), QStringLiteral("ct-001"));
    // The anonymous contact is named by its code and its place; its row carries the place.
    const auto anonymous = std::find_if(m->all().cbegin(), m->all().cend(),
                                        [](const ContactItem& i) { return i.contact.id == QLatin1String("ct-016"); });
    // Has to come before the dereferences below; QVERIFY leaves the test when the contact was not
    // found.
    QVERIFY(anonymous != m->all().cend());
    QVERIFY(anonymous->profile.has_value());
    // U+2068 and U+2069 are the Unicode isolates that keep the code's text direction apart from
    // the words around it. They are part of the expected name.
    QVERIFY2(anonymous->name.contains(QStringLiteral("\u2068V-3C3B\u2069")), qPrintable(anonymous->name));
    QVERIFY(!anonymous->location.isEmpty());
    // The position in all() serves as the row number. That holds only while no search is set and
    // the list shows all 16 contacts in the same order.
    const QModelIndex row = m->contactList()->index(int(anonymous - m->all().cbegin()));
    QCOMPARE(row.data(ContactListModel::NameRole).toString(), anonymous->name);
    QCOMPARE(row.data(ContactListModel::LocationRole).toString(), anonymous->location);

    // A reload that brings nothing new changes nothing on screen.
    QSignalSpy all(m.get(), &ContactsModel::allChanged);
    m->reload();
    QVERIFY(h.loaded(*m));
    // The second GET proves that the reload really went out; without it the two signal counts
    // below would prove nothing.
    QCOMPARE(h.requests(QStringLiteral("GET"), kContacts).size(), 2);
    QCOMPARE(all.size(), 0);
    QCOMPARE(loading.size(), 1);
  }

  void aThousandAndOneContactsLookUpTheirProfilesInChunksOf500() {
    // 985 contacts on top of the 16 seeded ones make 1001, one more than two full chunks, so a
    // third lookup with a single id is needed.
    ContactsHarness h([](sim::BackendSim& sim) { addContacts(sim, 1001 - 16); });
    auto m = h.model();
    m->start();
    QVERIFY(h.loaded(*m));
    QCOMPARE(m->count(), 1001);
    const QList<sim::JournalEntry> lookups = h.requests(QStringLiteral("POST"), kProfiles);
    QCOMPARE(lookups.size(), 3);
    QStringList asked;
    QList<int> sizes;
    for (const sim::JournalEntry& e : lookups) {
      const QJsonArray chunk = e.json()[QStringLiteral("contact_ids")].toArray();
      sizes << int(chunk.size());
      for (const QJsonValue& v : chunk)
        asked << v.toString();
      QCOMPARE(e.json()[QStringLiteral("workspace_id")].toString(), kWs);
    }
    QCOMPARE(sizes, (QList<int>{500, 500, 1}));
    QCOMPARE(asked.size(), 1001);
    // The set is as large as the list, so no id was asked for twice, neither within a chunk nor
    // across two of them.
    QCOMPARE(QSet<QString>(asked.cbegin(), asked.cend()).size(), 1001);
    // The demo contacts have profiles, the bulk ones none.
    QVERIFY(m->all().first().profile.has_value());
    QVERIFY(!m->all().last().profile.has_value());
  }

  void searchShowsAtMost500InListOrder_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("first");
    QTest::newRow("nothing typed") << "" << 500 << "ct-007";
    QTest::newRow("only blanks") << " \t\n " << 500 << "ct-007";
    // Shows that the filter runs before the limit: ct-007 leads the full list but not this result,
    // so cutting to 500 first would leave fewer than 500 matches.
    QTest::newRow("700 match") << "MATCH.test" << 500 << "bulk-0000";
    QTest::newRow("a few match") << "bulk 10" << 11 << "bulk-0010"; // 10, 100..109
    // The blanks around the text must not take part in the match, while the one between the words
    // does.
    QTest::newRow("by company") << "  weber logistik " << 1 << "ct-002";
    QTest::newRow("nobody") << "nobody at all" << 0 << "";
  }
  void searchShowsAtMost500InListOrder() {
    QFETCH(QString, search);
    QFETCH(int, shown);
    QFETCH(QString, first);
    ContactsHarness h([](sim::BackendSim& sim) { addContacts(sim, 1000); });
    auto m = h.model();
    m->start();
    QVERIFY(h.loaded(*m));
    m->setSearch(search);
    const QList<ContactItem> visible = m->visible();
    QCOMPARE(int(visible.size()), shown);
    QCOMPARE(ids(m->contactList()->items()), ids(visible));
    // The row that matches nobody leaves the list empty, and first() must not be called on an
    // empty list.
    if (shown) {
      QCOMPARE(visible.first().contact.id, first);
      // In list order: the items keep the order of `all`.
      qsizetype last = -1;
      for (const ContactItem& item : visible) {
        // An item missing from all() gives -1, which also fails the check below since last starts
        // at -1. The strict comparison rules out duplicates as well.
        const qsizetype at = ids(m->all()).indexOf(item.contact.id);
        QVERIFY(at > last);
        last = at;
      }
    }
    // The search narrows only what is shown; count() stays at all 16 + 1000 contacts.
    QCOMPARE(m->count(), 1016);
  }

  void aFailedFirstLoadShowsTheErrorAndAFailedReloadKeepsTheList() {
    ContactsHarness h;
    // Set before the model starts, so the very first request meets the failure.
    h.fail(QStringLiteral("GET"), kContacts);
    auto m = h.model();
    m->start();
    QVERIFY(h.loaded(*m));
    QCOMPARE(m->errorText(), errorServerProblem());
    QCOMPARE(m->count(), 0);
    QVERIFY(h.log().contains(QStringLiteral("[error] contacts: ")));
    // A failed list yields no ids, so no profile lookup may follow.
    QCOMPARE(h.requests(QStringLiteral("POST"), kProfiles).size(), 0);

    h.fixture.sim().clearFaults();
    m->reload();
    QVERIFY(h.waitFor([&] { return m->count() == 16; }));
    QVERIFY(!m->hasError());

    h.fail(QStringLiteral("GET"), kContacts, 503);
    QSignalSpy error(m.get(), &ContactsModel::errorChanged);
    QSignalSpy loading(m.get(), &ContactsModel::loadingChanged);
    m->reload();
    // A failed reload changes nothing visible that could be waited for, so the journal is watched
    // for the third GET: the failed first load, the good reload and this one.
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("GET"), kContacts).size() == 3; }));
    h.quietly();
    QCOMPARE(m->count(), 16);
    QVERIFY(!m->hasError());
    QCOMPARE(error.size(), 0);
    QCOMPARE(loading.size(), 0);
  }

  // start() has nothing to load from, yet it must end the loading state, or a view would wait
  // forever.
  void noWorkspaceEndsTheLoadWithoutAMessage() {
    Harness h(false);
    ContactsModel m; // no inputs: inert
    m.start();
    testing::settle();
    QVERIFY(!m.loading());
    QVERIFY(!m.hasError());
  }

  void aWorkspaceSwitchDuringALoadDropsTheOldAnswer() {
    ContactsHarness h([](sim::BackendSim& sim) { addContacts(sim, 3, kWsTwo, QStringLiteral("two-")); });
    h.addSecondWorkspace();
    auto m = h.model();
    m->start();
    QVERIFY(h.loaded(*m));
    // Selection, detail and tab are set up before the switch so that the checks below can tell
    // what it clears from what it keeps.
    m->select(QStringLiteral("ct-001"));
    QVERIFY(h.detailDone(*m));
    m->setTab(ContactTab::calls);

    // Holds two requests, the old workspace's reload and the new workspace's first load, so both
    // are under way at the same time.
    h.hold(QStringLiteral("GET"), kContacts, 2);
    m->reload(); // still the demo workspace: held
    // The old request must have reached the simulator before the switch; otherwise there would be
    // no late answer to drop.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    Workspace two;
    two.id = kWsTwo;
    two.name = QStringLiteral("Second Shop");
    QVERIFY(h.finish(h.app->switchWorkspace(two)));
    m->setInputs(h.inputs()); // the shell's inputs for the new workspace
    m->start();               // the list view sees the new workspace
    QVERIFY(m->loading());
    QCOMPARE(m->count(), 0);
    QVERIFY(!m->selectedId());
    QVERIFY(!m->shown() && !m->detail() && !m->chats() && !m->calls());
    QCOMPARE(m->tab(), ContactTab::calls); // the tab is the view's
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 2; }));
    h.quietly();
    QVERIFY(m->loading());
    // Lets both answers go at once. The one for the demo workspace carries 16 contacts and must
    // leave no trace, so only the three of the second workspace remain.
    QCOMPARE(h.fixture.sim().release(QStringLiteral("GET"), kContacts), 2);
    QVERIFY(h.loaded(*m));
    QCOMPARE(ids(m->all()), (QStringList{"two-0000", "two-0001", "two-0002"}));
    QCOMPARE(*m->loadedWorkspace(), kWsTwo);
  }

  void theLaunchContactOpensOnceAfterTheFirstLoad() {
    ContactsHarness h;
    // The option is given twice and the first one counts: ct-005 opens, not ct-006.
    auto m = h.model({QStringLiteral("vantik"), QStringLiteral("--autostart"), QStringLiteral("--contact=ct-005"),
                      QStringLiteral("--contact=ct-006")});
    m->start();
    QVERIFY(h.loaded(*m));
    QCOMPARE(m->selectedIdText(), QStringLiteral("ct-005"));
    QVERIFY(h.detailDone(*m));
    QVERIFY(m->hasProfile());
    m->reload();
    QVERIFY(h.loaded(*m));
    QCOMPARE(m->selectedIdText(), QStringLiteral("ct-005"));
  }

  void aLaunchContactNotListedNeverOpens() {
    ContactsHarness h;
    auto m = h.model({QStringLiteral("vantik"), QStringLiteral("--contact=late")});
    m->start();
    QVERIFY(h.loaded(*m));
    QVERIFY(!m->selectedId());
    addContacts(h.fixture.sim(), 1, kWs, QStringLiteral("late"));
    // addContacts() appends four digits to its prefix, giving late0000. The id is renamed to match
    // the launch option exactly, so only the used-up chance keeps the contact closed.
    h.editContact(QStringLiteral("late0000"), QStringLiteral("id"), QStringLiteral("late"));
    m->reload();
    QVERIFY(h.waitFor([&] { return m->count() == 17; }));
    QVERIFY(!m->selectedId());
  }

  // The first successful load looks; a failed one does not use the chance up.
  void theLaunchContactWaitsForASuccessfulLoad() {
    ContactsHarness h;
    // Fails a single time, so the reload below gets a real answer without clearing the fault.
    h.fail(QStringLiteral("GET"), kContacts, 500, 1);
    auto m = h.model({QStringLiteral("vantik"), QStringLiteral("--contact=ct-002")});
    m->start();
    QVERIFY(h.loaded(*m));
    QVERIFY(m->hasError());
    m->reload();
    QVERIFY(h.waitFor([&] { return m->selectedIdText() == QLatin1String("ct-002"); }));
  }

  void stopDropsAnswersOnTheirWayAndStartLoadsAgain() {
    ContactsHarness h;
    auto m = h.model();
    h.hold(QStringLiteral("GET"), kContacts);
    m->start();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    m->stop();
    // The answer is let go only after stop(). It must neither fill the list nor be logged as an
    // error, and loading stays true because no load has finished.
    h.fixture.sim().release(QStringLiteral("GET"), kContacts);
    h.quietly();
    QVERIFY(m->loading());
    QCOMPARE(m->count(), 0);
    QVERIFY(!h.log().contains(QStringLiteral("[error] contacts")));
    m->start();
    QVERIFY(h.loaded(*m));
    QCOMPARE(m->count(), 16);
  }
};

// Runs on a QCoreApplication without a display, so nothing tested here may need a GUI application.
QTEST_GUILESS_MAIN(ContactsModelTest)
#include "tst_contacts_model.moc"
