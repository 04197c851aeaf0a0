// One contact's profile against the simulator: the record, conversations and calls loaded
// together and applied in order, late answers of an earlier selection, each failure, the
// restart of an unfinished load, and opening the latest conversation.
#include "ContactsHarness.h"
#include "Platform/SystemOpener.h"
#include "Services/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

using namespace contacts_testing;

namespace {
// Takes the links the model hands to the desktop.
class RecordingOpener final : public SystemOpener {
public:
  // Kept in call order, so a test can count the links as well as read them after the opener has
  // been taken out again.
  QList<QUrl> urls;
  bool openFile(const QString&) override { return false; }
  // Reports success without opening anything, so the code under test goes down its success path
  // while no desktop program starts.
  bool openUrl(const QUrl& url) override {
    urls << url;
    return true;
  }
};

// Builds the expected message from two catalogue texts joined by a spaced em dash, such as the one
// for contactLoadFailed followed by the one for errorServerProblem. It reads the English strings,
// so the comparison only holds while the model speaks English too.
QString failedText(const QString& key) {
  const Strings en(Language::en);
  return en.get(key) + QStringLiteral(" \u2014 ") + en.get(QStringLiteral("errorServerProblem"));
}
} // namespace

// Each test builds its own harness and model, so edits, faults and held answers in one simulator
// cannot leak into another test or data row.
class ContactDetailTest : public QObject {
  Q_OBJECT

  static std::unique_ptr<ContactsModel> loaded(ContactsHarness& h) {
    // Returns a started model whose list has arrived, or null when it did not. QVERIFY returns
    // from a void function and cannot be used here, so every caller checks the pointer itself
    // before using it.
    auto m = h.model();
    m->start();
    if (!h.loaded(*m))
      return nullptr;
    // Forgets the requests made for the list, so the counts in the tests start from the selection
    // that follows.
    h.fixture.sim().clearJournal();
    return m;
  }

private Q_SLOTS:
  void loadsTheRecordTheConversationsAndTheCalls() {
    ContactsHarness h;
    auto m = loaded(h);
    QVERIFY(m);
    // Edited after the list was read: the list's copy is now stale, and the new notes can only
    // reach the model through the record's own request.
    h.editContact(QStringLiteral("ct-001"), QStringLiteral("notes"), QStringLiteral("fresh from the server"));
    m->select(QStringLiteral("ct-001"));
    // At once: the list's copy, nothing else yet.
    QCOMPARE(m->selectedIdText(), QStringLiteral("ct-001"));
    // These checks run straight after select(), before any waiting, so they show what a view sees
    // in the moment between choosing a contact and the first answer.
    QVERIFY(m->detailLoading());
    QVERIFY(m->hasProfile());
    QCOMPARE(m->detail()->notes, m->shown()->contact.notes);
    // An unset value means "not loaded yet", which is different from a loaded but empty list.
    QVERIFY(!m->chats() && !m->calls());
    // The profile's forms: the list item's and its contact's, one encoding shared by both.
    const QVariantMap item = m->shown()->toVariant();
    QCOMPARE(m->recordValue().value(QStringLiteral("item")).toMap(), item);
    QCOMPARE(m->recordValue().value(QStringLiteral("contact")).toMap(), ContactsModel::contactValue(*m->detail()));
    // The form carries a real date and time rather than the server's text, so a view can format it
    // itself.
    QCOMPARE(m->detailValue().value(QStringLiteral("createdAt")).typeId(), QMetaType::QDateTime);
    // The detail line belongs to the list item's form; the contact's form holds only the record.
    QVERIFY(!m->detailValue().contains(QStringLiteral("detailLine")));
    QVERIFY(h.detailDone(*m));
    // The item still equals the value taken before loading: the fresh record replaces the
    // contact's form and leaves the list's item alone.
    QCOMPARE(m->recordValue().value(QStringLiteral("item")).toMap(), item);
    QCOMPARE(m->recordValue().value(QStringLiteral("contact")).toMap(), ContactsModel::contactValue(*m->detail()));
    QCOMPARE(m->detail()->notes, std::optional<QString>(QStringLiteral("fresh from the server")));
    QCOMPARE(m->chats()->size(), 2);
    QCOMPARE(m->calls()->size(), 1);
    // The list models for the views must have been filled from the same answers as chats() and
    // calls().
    QCOMPARE(m->chatList()->count(), 2);
    QCOMPARE(m->callList()->count(), 1);
    QCOMPARE(m->callList()->rows().first().value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
    QVERIFY(!m->detailError() && !m->callsError());
    QCOMPARE(m->detailValue().value(QStringLiteral("notes")).toString(), QStringLiteral("fresh from the server"));
    // One load makes exactly one request for each of its three parts; a second one would mean the
    // selection had started the load twice.
    for (const QString& path :
         {QStringLiteral("/api/contacts/ct-001"), QStringLiteral("/api/contacts/ct-001/conversations"),
          QStringLiteral("/api/workspace-integrations/ws-demo/contacts/ct-001/calls")})
      QCOMPARE(h.requests(QStringLiteral("GET"), path).size(), 1);

    // Choosing it again does nothing; an id that is not listed does nothing either.
    QSignalSpy loading(m.get(), &ContactsModel::detailLoadingChanged);
    m->select(QStringLiteral("ct-001"));
    m->select(QStringLiteral("ct-999"));
    // An empty choice does not clear the selection either: the id checked below is still the first
    // one.
    m->select(std::nullopt);
    h.quietly();
    QCOMPARE(loading.size(), 0);
    QCOMPARE(m->selectedIdText(), QStringLiteral("ct-001"));
    QCOMPARE(h.requests(QStringLiteral("GET"), QStringLiteral("/api/contacts/ct-001")).size(), 1);
  }

  void anEarlierSelectionsLateAnswersChangeNothing() {
    ContactsHarness h;
    auto m = loaded(h);
    QVERIFY(m);
    // Only two of the three answers are held. The calls of the first contact are free to arrive,
    // but must not show up for the second one.
    h.hold(QStringLiteral("GET"), kContact);
    h.hold(QStringLiteral("GET"), kChats);
    m->select(QStringLiteral("ct-003"));
    // Both requests have to be caught before the selection moves on, otherwise a hold could catch
    // a request of ct-004 and the test would wait on the wrong contact.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 2; }));
    m->select(QStringLiteral("ct-004"));
    QVERIFY(h.detailDone(*m));
    QCOMPARE(m->detail()->id, QStringLiteral("ct-004"));
    // A copy, not a reference: the model's own list could be replaced by the late answers, and the
    // comparison below would then compare it with itself.
    const QList<ContactConversation> chats = *m->chats();
    h.fixture.sim().release(QStringLiteral("GET"), kContact);
    h.fixture.sim().release(QStringLiteral("GET"), kChats);
    h.quietly();
    QCOMPARE(m->detail()->id, QStringLiteral("ct-004"));
    QCOMPARE(*m->chats(), chats);
    QCOMPARE(m->shown()->contact.id, QStringLiteral("ct-004"));
    // Dropping an outdated answer is normal, so it must not be logged as a failed contact either.
    QVERIFY(!h.log().contains(QStringLiteral("[error] contact")));
  }

  // The freshRecord column says whether the edited notes reach the profile, and chats whether
  // conversations are present at all. An empty error text means that no error is shown.
  void failures_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("freshRecord");
    QTest::addColumn<bool>("chats");
    QTest::addColumn<QString>("detailError");
    QTest::addColumn<QString>("callsError");
    QTest::addColumn<QString>("logged");
    // Only the record's route fails here, yet the conversations are expected to be missing too:
    // without the record, the answer for them is not shown.
    QTest::newRow("the record") << kContact << false << false << failedText(QStringLiteral("contactLoadFailed")) << ""
                                << "[error] contact detail: ";
    // The other way round, the record is kept: its fresh notes are applied although the
    // conversations failed, and the profile still shows the error.
    QTest::newRow("the conversations") << kChats << true << false << failedText(QStringLiteral("contactLoadFailed"))
                                       << ""
                                       << "[error] contact detail: ";
    // Calls that could not be read are not "no calls": logged, and said in the calls panel.
    QTest::newRow("the calls") << kCalls << true << true << "" << failedText(QStringLiteral("contactCallsFailed"))
                               << "[error] contact calls: ";
  }
  void failures() {
    QFETCH(QString, route);
    QFETCH(bool, freshRecord);
    QFETCH(bool, chats);
    QFETCH(QString, detailError);
    QFETCH(QString, callsError);
    QFETCH(QString, logged);
    ContactsHarness h;
    auto m = loaded(h);
    QVERIFY(m);
    // Makes the server's record differ from the listed one, so the notes alone tell whether the
    // record's answer was applied.
    h.editContact(QStringLiteral("ct-002"), QStringLiteral("notes"), QStringLiteral("fresh"));
    h.fail(QStringLiteral("GET"), route);
    m->select(QStringLiteral("ct-002"));
    QVERIFY(h.detailDone(*m));
    // Compares two booleans: when the record failed, the list's older notes must still be there,
    // so the equality has to be false.
    QCOMPARE(m->detail()->notes == std::optional<QString>(QStringLiteral("fresh")), freshRecord);
    QCOMPARE(m->chats().has_value(), chats);
    QCOMPARE(m->detailErrorText(), detailError);
    QCOMPARE(m->callsErrorText(), callsError);
    // Without a profile error the calls are set in any case. In the row where they failed they are
    // an empty list that counts as loaded, and only the calls error tells this from a contact with
    // no calls.
    if (detailError.isEmpty()) {
      QVERIFY(m->calls());
      QVERIFY(m->calls()->isEmpty());
      QVERIFY(m->callsLoaded());
    } else {
      // After a profile error the calls stay unset, although their own route answered normally in
      // both of these rows.
      QVERIFY(!m->calls());
    }
    QVERIFY2(h.log().contains(logged), qPrintable(h.log()));
    // A failed profile stays failed: neither choosing it again nor start() repeats it.
    h.fixture.sim().clearFaults();
    // With the faults lifted a repeated request would succeed, and with the journal emptied it
    // would be the only one found, so the count of zero below proves that none was sent.
    h.fixture.sim().clearJournal();
    m->select(QStringLiteral("ct-002"));
    m->start();
    QVERIFY(h.loaded(*m));
    QCOMPARE(h.requests(QStringLiteral("GET"), QStringLiteral("/api/contacts/ct-002")).size(), 0);
    // Another contact loads normally.
    m->select(QStringLiteral("ct-003"));
    QVERIFY(h.detailDone(*m));
    // The errors belong to the contact they occurred for and must be gone once another one has
    // loaded.
    QVERIFY(!m->detailError() && !m->callsError());
    QVERIFY(m->calls());
  }

  void anAnswerWithoutAContactKeepsTheListsCopy() {
    ContactsHarness h;
    auto m = loaded(h);
    QVERIFY(m);
    // The answer is well-formed JSON but holds no contact. It is a different case from a failed
    // request, as the conversations and calls of the same load are still applied.
    sim::Fault empty;
    empty.body = sim::Fault::Body::Text;
    empty.text = "{}";
    h.fixture.sim().setFault(QStringLiteral("GET"), kContact, empty);
    m->select(QStringLiteral("ct-005"));
    QVERIFY(h.detailDone(*m));
    QCOMPARE(*m->detail(), m->shown()->contact);
    QCOMPARE(m->chats()->size(), 2);
    QVERIFY(m->calls());
  }

  // The record changed on the server after the list was read: the profile shows the server's
  // record even when only a deep metadata value or the end of a megabyte text differs; an
  // unchanged record changes nothing.
  void theServersRecordReplacesTheListsCopy_data() {
    // 1 << 20 is 1,048,576 letters.
    const QString huge(1 << 20, u'W');
    const QJsonObject deep{
        {QStringLiteral("company"), QStringLiteral("Acme")},
        {QStringLiteral("extra"),
         QJsonObject{
             {QStringLiteral("visits"), QJsonArray{QJsonObject{{QStringLiteral("city"), QStringLiteral("Berlin")}}}}}}};
    // Starts as a copy and replaces the whole "extra" object, so the two differ only in the city,
    // three levels further down.
    QJsonObject moved = deep;
    moved[QStringLiteral("extra")] = QJsonObject{
        {QStringLiteral("visits"), QJsonArray{QJsonObject{{QStringLiteral("city"), QStringLiteral("Munich")}}}}};
    QTest::addColumn<QJsonObject>("listed");
    QTest::addColumn<QJsonObject>("served");
    QTest::newRow("a deep metadata value") << deep << moved;
    // Both texts have the same length and differ in the last letter alone, so comparing sizes or
    // beginnings would miss the change.
    QTest::newRow("the last letter of a megabyte") << QJsonObject{{QStringLiteral("company"), huge}}
                                                   << QJsonObject{{QStringLiteral("company"), huge.chopped(1) + u'X'}};
    QTest::newRow("nothing") << deep << deep;
    QTest::newRow("nothing in a megabyte")
        << QJsonObject{{QStringLiteral("company"), huge}} << QJsonObject{{QStringLiteral("company"), huge}};
  }
  void theServersRecordReplacesTheListsCopy() {
    QFETCH(QJsonObject, listed);
    QFETCH(QJsonObject, served);
    ContactsHarness h;
    // The order matters: this edit comes before the list is read and the next one after it. The
    // list therefore holds "listed", while the record's request gets "served".
    h.editContact(QStringLiteral("ct-003"), QStringLiteral("metadata"), listed);
    auto m = loaded(h);
    QVERIFY(m);
    h.editContact(QStringLiteral("ct-003"), QStringLiteral("metadata"), served);
    // Attached before select(), because the first signal is sent during that call.
    QSignalSpy changed(m.get(), &ContactsModel::detailChanged);
    m->select(QStringLiteral("ct-003"));
    QCOMPARE(changed.size(), 1);
    QVERIFY(h.detailDone(*m));
    // One signal for the selection, and a second only when the server's record differs. The two
    // "nothing" rows stay at 1, so views are not rebuilt for an equal record.
    QCOMPARE(changed.size(), listed == served ? 1 : 2);
    QCOMPARE(m->detail()->metadata->json(), QJsonValue(served));
    // The fresh record is not written back into the list's item, which keeps what the list request
    // returned.
    QCOMPARE(m->shown()->contact.metadata->json(), QJsonValue(listed));
    QCOMPARE(m->detailValue(), ContactsModel::contactValue(*m->detail()));
  }

  void startRestartsAnUnfinishedLoadOnly() {
    ContactsHarness h;
    auto m = loaded(h);
    QVERIFY(m);
    // Holding one of the three answers is enough to keep the whole load unfinished.
    h.hold(QStringLiteral("GET"), kChats);
    m->select(QStringLiteral("ct-006"));
    // The request must have reached the simulator before start() is called, so that there really
    // is an unfinished load to restart.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    m->start(); // the list came on screen again while the profile was loading
    QVERIFY(m->detailLoading());
    // The restarted load finishes while the first conversations answer is still held, so it does
    // not depend on the abandoned one.
    QVERIFY(h.detailDone(*m));
    // One request from select() and one from the restart.
    QCOMPARE(h.requests(QStringLiteral("GET"), QStringLiteral("/api/contacts/ct-006")).size(), 2);
    // The answer of the abandoned load arrives last and must neither reopen the loading state nor
    // remove what is shown.
    h.fixture.sim().release(QStringLiteral("GET"), kChats);
    h.quietly();
    QVERIFY(!m->detailLoading());
    QVERIFY(m->calls());
    m->start();
    QVERIFY(h.loaded(*m));
    // Still 2: once the load has finished, start() refreshes the list without asking for the
    // profile again.
    QCOMPARE(h.requests(QStringLiteral("GET"), QStringLiteral("/api/contacts/ct-006")).size(), 2);

    // Stopped while loading: the next start loads that profile again.
    m->select(QStringLiteral("ct-007"));
    m->stop();
    h.quietly();
    // stop() leaves the loading state on. The profile is still owed, and the next start() makes up
    // for it.
    QVERIFY(m->detailLoading());
    QVERIFY(!m->calls());
    m->start();
    QVERIFY(h.detailDone(*m));
    QVERIFY(m->calls());
    // The request sent before stop() counts as well, which makes two.
    QCOMPARE(h.requests(QStringLiteral("GET"), QStringLiteral("/api/contacts/ct-007")).size(), 2);
  }

  void aReloadRelabelsTheShownContact() {
    ContactsHarness h;
    auto m = loaded(h);
    QVERIFY(m);
    m->select(QStringLiteral("ct-008"));
    QVERIFY(h.detailDone(*m));
    h.editContact(QStringLiteral("ct-008"), QStringLiteral("name"), QStringLiteral("Sofia R."));
    m->reload();
    // The shown item is found again in the reloaded list, so its new name appears without a new
    // selection.
    QVERIFY(h.waitFor([&] { return m->shown()->name == QLatin1String("Sofia R."); }));
    QCOMPARE(m->selectedIdText(), QStringLiteral("ct-008"));
    QCOMPARE(m->shownValue().value(QStringLiteral("name")).toString(), QStringLiteral("Sofia R."));
    // Gone from the list: the profile stays as it was.
    QJsonArray all = h.fixture.sim().array(QStringLiteral("contacts"));
    // Index 7 is ct-008, as the ids count from 001. Of 16 contacts 15 remain.
    all.removeAt(7);
    h.fixture.sim().data(QStringLiteral("contacts")) = all;
    m->reload();
    // Waits for the count, because the shown contact is expected not to change and so cannot
    // signal that the reload is done.
    QVERIFY(h.waitFor([&] { return m->count() == 15; }));
    QCOMPARE(m->shown()->name, QStringLiteral("Sofia R."));
  }

  // The "after" column is the route expected once the conversation is opened: the contacts page
  // gives way to the open inbox, while an inbox already on screen keeps its filter or channel.
  void openLatest_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<Route>("after");
    QTest::newRow("from the contacts page") << Route::section(Route::Kind::Contacts) << Route::inbox(InboxFilter::open);
    QTest::newRow("an inbox on screen") << Route::inbox(InboxFilter::resolved) << Route::inbox(InboxFilter::resolved);
    QTest::newRow("a channel inbox") << Route::channelInbox(QStringLiteral("whatsapp"))
                                     << Route::channelInbox(QStringLiteral("whatsapp"));
  }
  void openLatest() {
    QFETCH(Route, route);
    QFETCH(Route, after);
    ContactsHarness h;
    auto m = loaded(h);
    QVERIFY(m);
    Navigation* nav = h.app->navigation();
    nav->setRoute(route);
    m->openLatest(); // nothing selected
    // The request to open a conversation is left in the navigation, so an unset value shows that
    // nothing was asked for.
    QVERIFY(!nav->pendingConversation());
    m->select(QStringLiteral("ct-009"));
    QVERIFY(h.detailDone(*m));
    m->openLatest();
    // The first entry of chats() is the one to open, so the order of that list decides which
    // conversation counts as the latest.
    QCOMPARE(nav->pendingConversation(), std::optional<QString>(m->chats()->first().id));
    QCOMPARE(nav->route(), after);
  }

  // Megabyte texts on the server: the profile's and the row's forms hold a line's worth (the
  // notes a few lines'), while copying a fact, the row menu and the e-mail button take the
  // whole values the model keeps, as the server sent them.
  void copiesAndMailTakeTheWholeValues_data() {
    QTest::addColumn<bool>("codeInMetadata");
    QTest::newRow("visitor code") << false;
    QTest::newRow("code in the metadata") << true;
  }
  void copiesAndMailTakeTheWholeValues() {
    QFETCH(bool, codeInMetadata);
    const QString email = QString(1 << 20, u'm') + QStringLiteral("@example.com");
    const QString phone = QStringLiteral("+98 ") + QString(1 << 20, u'5');
    // 262,144 Persian digits of two UTF-8 bytes each, so a cut made by bytes instead of characters
    // would show.
    const QString code = QStringLiteral("V-") + QString(1 << 18, u'\u06F7');
    const QString notes = QString(1 << 20, u'\u0633');
    ContactsHarness h;
    // Edited before the list is read, so the list's item and the profile's record both hold the
    // long values.
    h.editContact(QStringLiteral("ct-001"), QStringLiteral("email"), email);
    h.editContact(QStringLiteral("ct-001"), QStringLiteral("phone"), phone);
    h.editContact(QStringLiteral("ct-001"), QStringLiteral("notes"), notes);
    if (codeInMetadata) {
      // A JSON null, not an empty string: a visitor code that is present but empty would keep the
      // code in the metadata from being used.
      h.editContact(QStringLiteral("ct-001"), QStringLiteral("visitor_code"), QJsonValue());
      h.editContact(QStringLiteral("ct-001"), QStringLiteral("metadata"),
                    QJsonObject{{QStringLiteral("anon_code"), code}});
    } else {
      h.editContact(QStringLiteral("ct-001"), QStringLiteral("visitor_code"), code);
    }
    auto m = h.model();
    QStringList copied;
    ContactsInputs in = h.inputs();
    // Collects every copied text in order in place of the real clipboard; it is installed before
    // start().
    in.clipboard = [&](const QString& text) { copied << text; };
    m->setInputs(in);
    m->start();
    QVERIFY(h.loaded(*m));
    m->select(QStringLiteral("ct-001"));
    QVERIFY(h.detailDone(*m));

    const QVariantMap contact = m->recordValue().value(QStringLiteral("contact")).toMap();
    const QVariantMap item = m->recordValue().value(QStringLiteral("item")).toMap();
    QCOMPARE(contact.value(QStringLiteral("phone")).toString(), Text::cut(phone, Text::kLineLength));
    QCOMPARE(contact.value(QStringLiteral("email")).toString(), Text::cut(email, Text::kLineLength));
    // The e-mail comes first in the detail line, so this line is the cut address and not the phone
    // number.
    QCOMPARE(item.value(QStringLiteral("detailLine")).toString(), Text::cut(email, Text::kLineLength));
    const QString shownNotes = contact.value(QStringLiteral("notes")).toString();
    // The notes get more room than a few lines' length, up to eight times that, plus one character
    // for the ellipsis.
    QVERIFY2(shownNotes.size() > Text::kLinesLength && shownNotes.size() < 8 * Text::kLinesLength + 2,
             qPrintable(QString::number(shownNotes.size())));
    // The last character is the ellipsis, which is not part of the notes, so it is taken off
    // before the comparison.
    QVERIFY(notes.startsWith(shownNotes.chopped(1)));
    const QString shownCode =
        codeInMetadata ? contact.value(QStringLiteral("metadata")).toMap().value(QStringLiteral("anon_code")).toString()
                       : contact.value(QStringLiteral("visitorCode")).toString();
    QCOMPARE(shownCode, Text::cut(code, Text::kLineLength));
    // The row is looked up by id, so the test does not rely on where the list sorts this contact.
    const QModelIndex row = m->contactList()->index(int(m->contactList()->ids().indexOf(QStringLiteral("ct-001"))));
    QCOMPARE(row.data(ContactListModel::PhoneRole).toString(), Text::cut(phone, Text::kLineLength));
    QCOMPARE(row.data(ContactListModel::DetailLineRole).toString(), Text::cut(email, Text::kLineLength));

    // The record the model keeps is the server's, whole.
    QCOMPARE(m->detail()->phone, std::optional<QString>(phone));
    QCOMPARE(m->detail()->notes, std::optional<QString>(notes));
    for (const char* fact : {"phone", "email", "code", "company"})
      m->copyFact(QString::fromLatin1(fact));
    // Four facts are asked for and three copied: the contact has no company, and a missing fact
    // must not overwrite the clipboard with an empty text.
    QCOMPARE(copied, (QStringList{phone, email, code}));

    const QVariantMap reach = m->reachOf(QStringLiteral("ct-001"));
    QCOMPARE(reach.value(QStringLiteral("email")).toString(), email);
    QCOMPARE(reach.value(QStringLiteral("phone")).toString(), phone);
    // An unknown id gives an empty map rather than the values of the selected contact.
    QVERIFY(m->reachOf(QStringLiteral("no-such-contact")).isEmpty());

    RecordingOpener opener;
    // The shared opener points to a local object, so it has to be taken out before the function
    // ends.
    SystemOpener::setShared(&opener);
    const bool opened = m->writeEmail();
    // Reset before the first check: a failing QVERIFY returns at once and would leave a pointer to
    // a destroyed opener behind.
    SystemOpener::setShared(nullptr);
    QVERIFY(opened);
    QCOMPARE(opener.urls.size(), 1);
    QCOMPARE(opener.urls.first().path(QUrl::FullyDecoded), email);
  }

  void aContactWithoutConversationsOpensNothing() {
    // Adds one contact to the simulator, bulk-0000, which has no conversations.
    ContactsHarness h([](sim::BackendSim& sim) { addContacts(sim, 1); });
    auto m = loaded(h);
    QVERIFY(m);
    h.app->navigation()->setRoute(Route::section(Route::Kind::Contacts));
    m->select(QStringLiteral("bulk-0000"));
    QVERIFY(h.detailDone(*m));
    // Set but empty: the conversations were loaded and there are none, so openLatest() has nothing
    // to take.
    QVERIFY(m->chats() && m->chats()->isEmpty());
    m->openLatest();
    QVERIFY(!h.app->navigation()->pendingConversation());
    // The page must stay as well; switching to the inbox without a conversation to show would lose
    // the user's place.
    QCOMPARE(h.app->navigation()->route(), Route::section(Route::Kind::Contacts));
  }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(ContactDetailTest)
#include "tst_contact_detail.moc"
