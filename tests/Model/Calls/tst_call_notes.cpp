// A call's notes against the simulator: polled every 5 s, written through the outbox of
// "local-" notes that stay going or failed until the reloaded list holds them.
#include "CallHarness.h"

#include "Core/Localization/ErrorText.h"
#include "Model/Calls/CallNotesModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace call_testing;

namespace {
// The route pattern that setFault and release take, with :id left open. The journal and the counts
// use the real path instead, with call-2101 in its place.
const QString kDeskNotes = QStringLiteral("/api/call-center/calls/:id/notes");

// Turns notes into strings so that one comparison checks text, order and sending state together. A
// note that is neither going nor failed gets no suffix. Notes that have not loaded give the same
// empty list as a loaded empty one, so tests that care wait for has_value() first.
QStringList texts(const std::optional<QList<CallWindowNote>>& notes) {
  QStringList out;
  for (const CallWindowNote& n : notes.value_or(QList<CallWindowNote>()))
    out << n.text + (n.sending == CallWindowNote::Sending::going    ? QStringLiteral(" (going)")
                     : n.sending == CallWindowNote::Sending::failed ? QStringLiteral(" (failed)")
                                                                    : QString());
  return out;
}

// A request that meets this fault stays unanswered in the simulator and is counted by heldCount()
// until release() is called for its method and route. That lets a test look at the state between a
// send and its answer.
sim::Fault held() {
  sim::Fault f;
  f.hold = true;
  return f;
}

// An undefined argument leaves its key out of the object, while a null one would be written as
// null. So a note can be built that has no time or no author at all.
QJsonObject conversationNote(const QString& id, const QString& body, const QJsonValue& created,
                             const QJsonValue& authorId, const QJsonValue& author) {
  QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("body"), body}};
  if (!created.isUndefined())
    o.insert(QStringLiteral("created_at"), created);
  if (!authorId.isUndefined())
    o.insert(QStringLiteral("author_id"), authorId);
  if (!author.isUndefined())
    o.insert(QStringLiteral("author"), author);
  return o;
}
} // namespace

// Each slot builds its own CallHarness. inDeskCall is kept out of the private slots because Qt
// Test would run it as a test there.
class CallNotesTest : public QObject {
  Q_OBJECT

  static bool inDeskCall(CallHarness& h) { return h.signIn() && h.deskCall(); }

private Q_SLOTS:
  void twoQuickNotes() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    LiveCall* call = h.call();
    // Made before the first note is written, so the rows added by the outbox and their later
    // replacement by server notes are both checked for consistent model signals.
    QAbstractItemModelTester tester(call->shownNotesModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(call->hasNotes());
    QVERIFY(h.waitFor([&] { return call->notes().has_value(); }));
    QCOMPARE(texts(call->notes()), QStringList());
    // Set before the notes are added, so that both sends are caught and neither can finish early.
    h.fixture.sim().setFault(QStringLiteral("POST"), kDeskNotes, held());
    call->setNoteDraft(QStringLiteral("first"));
    call->addNote();
    // The draft is emptied when the note enters the outbox, not when the server answers: the send
    // is still held here. A second note can be typed straight away.
    QCOMPARE(call->noteDraft(), QString());
    // The surrounding blanks are trimmed before the note is queued: "  second\n" is shown and sent
    // as "second".
    call->setNoteDraft(QStringLiteral("  second\n"));
    call->addNote();
    // Both at the end, being sent, in the order written.
    QCOMPARE(texts(call->shownNotes()),
             (QStringList{QStringLiteral("first (going)"), QStringLiteral("second (going)")}));
    const CallWindowNote first = call->outbox().at(0);
    QVERIFY(first.id.startsWith(QStringLiteral("local-")));
    // "local-" is six characters long, so mid(6) is the rest of the id, which must have no
    // lower-case letters.
    QCOMPARE(first.id.mid(6), first.id.mid(6).toUpper());
    QCOMPARE(first.author, QStringLiteral("Leyla Karimi"));
    QCOMPARE(call->shownNotesModel()->count(), 2);
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 2; }));
    // The sends land; their reloads are held back: the notes stay in the outbox.
    h.fixture.sim().setFault(QStringLiteral("GET"), kDeskNotes, held());
    // The hold on GET has to be in place by now. Otherwise a reload could empty the outbox before
    // the state between send and reload is checked.
    h.fixture.sim().release(QStringLiteral("POST"), kDeskNotes);
    // The posts have been let go, so the two requests held now are the reads.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 2; }));
    QCOMPARE(texts(call->shownNotes()),
             (QStringList{QStringLiteral("first (going)"), QStringLiteral("second (going)")}));
    const QList<sim::JournalEntry> posts =
        h.fixture.sim().journalFor(QStringLiteral("/api/call-center/calls/call-2101/notes"));
    QStringList sent;
    // The journal of this path holds the reads as well, so only the posts are picked out. A desk
    // call's note travels under the key "note".
    for (const sim::JournalEntry& e : posts)
      if (e.method == QLatin1String("POST"))
        sent << e.json().toObject().value(QStringLiteral("note")).toString();
    QCOMPARE(sent, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // Clearing first keeps later reads from being held. Those already held still need the release.
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), kDeskNotes);
    QVERIFY(h.waitFor([&] { return call->outbox().isEmpty(); }));
    QCOMPARE(texts(call->shownNotes()), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QCOMPARE(call->shownNotes()->at(0).author, QStringLiteral("Leyla Karimi"));
    // The shown entry is now the server's note with the server's id. The count of 2 below shows
    // that the local copy went as it came, with no duplicate row.
    QVERIFY(!call->shownNotes()->at(0).id.startsWith(QStringLiteral("local-")));
    QCOMPARE(call->shownNotesModel()->count(), 2);
  }

  void blankNotesAreNotSent() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    LiveCall* call = h.call();
    call->setNoteDraft(QStringLiteral(" \n\t "));
    call->addNote();
    // A draft of nothing but blanks is refused and left as typed, unlike a real note, which
    // empties the draft.
    QCOMPARE(call->noteDraft(), QStringLiteral(" \n\t "));
    QVERIFY(call->outbox().isEmpty());
    // Gives a wrongly started send time to reach the journal before the posts are counted.
    h.pass(1);
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/call-2101/notes")), 0);
  }

  void aFailedNoteIsRetriedOrDiscarded() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    LiveCall* call = h.call();
    QVERIFY(h.waitFor([&] { return call->notes().has_value(); }));
    sim::Fault f;
    f.status = 500;
    // Enough for the first send of each note. The third post, which is the retry, gets through.
    f.times = 2;
    h.fixture.sim().setFault(QStringLiteral("POST"), kDeskNotes, f);
    call->setNoteDraft(QStringLiteral("one"));
    call->addNote();
    call->setNoteDraft(QStringLiteral("two"));
    call->addNote();
    QVERIFY(h.waitFor([&] {
      return texts(call->shownNotes()) == QStringList{QStringLiteral("one (failed)"), QStringLiteral("two (failed)")};
    }));
    // Built from the app's own strings, so the check holds in whatever language the app runs.
    const QString error = ErrorText::of(ApiError::server(500), h.app->preferences()->strings());
    QCOMPARE(call->noteError(), error);
    QCOMPARE(h.lines(QStringLiteral("[error] call note: ")).size(), 2);
    // The simulator stored them before its answer was turned into a failure; a failing
    // server keeps nothing.
    QJsonObject center = h.fixture.sim().data(QStringLiteral("call_center")).toObject();
    // Without this the reload after the retry would also bring the stored copies, and the list
    // would hold more than "one" and the failed "two".
    center.insert(QStringLiteral("notes"), QJsonObject());
    // toObject() gave a copy, so the change reaches the simulator only by being assigned back.
    h.fixture.sim().data(QStringLiteral("call_center")) = center;
    // The ids are taken now because positions in the outbox shift once a note leaves it.
    const QString one = call->outbox().at(0).id;
    const QString two = call->outbox().at(1).id;
    // Retry: going again, the error cleared when the send starts, gone after its reload.
    call->retryNote(one);
    QCOMPARE(texts(call->shownNotes()), (QStringList{QStringLiteral("one (going)"), QStringLiteral("two (failed)")}));
    // A note being sent is neither retried nor discarded.
    call->discardNote(one);
    call->retryNote(one);
    QCOMPARE(call->outbox().size(), 2);
    QVERIFY(h.waitFor([&] { return call->outbox().size() == 1; }));
    // No error is left although "two" is still failed: the start of the retry cleared it and no
    // send has failed since.
    QVERIFY(!call->noteError());
    QCOMPARE(texts(call->shownNotes()), (QStringList{QStringLiteral("one"), QStringLiteral("two (failed)")}));
    // An unknown id changes nothing; discarding removes the failed note.
    call->retryNote(QStringLiteral("local-unknown"));
    call->discardNote(two);
    QCOMPARE(texts(call->shownNotes()), QStringList{QStringLiteral("one")});
    // Two failed sends and one retry. Retrying a note already going and retrying an unknown id
    // posted nothing.
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/call-2101/notes")), 3);
  }

  // Discarding clears the error only with the last failed note: with "a" and "b" failed it
  // survives the first discard and goes with the second.
  void theErrorStaysWhileAFailedNoteIsLeft() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    LiveCall* call = h.call();
    sim::Fault f;
    f.status = 500;
    h.fixture.sim().setFault(QStringLiteral("POST"), kDeskNotes, f);
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("b")}) {
      call->setNoteDraft(text);
      call->addNote();
    }
    // The two answers may come in either order, so both entries are checked.
    QVERIFY(h.waitFor([&] {
      return call->outbox().size() == 2 && call->outbox().at(1).sending == CallWindowNote::Sending::failed &&
             call->outbox().at(0).sending == CallWindowNote::Sending::failed;
    }));
    call->discardNote(call->outbox().at(0).id);
    QVERIFY(call->noteError());
    // Index 0 again, because the first discard moved "b" to the front.
    call->discardNote(call->outbox().at(0).id);
    QVERIFY(!call->noteError());
    QVERIFY(call->outbox().isEmpty());
  }

  void polling() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    LiveCall* call = h.call();
    QVERIFY(h.waitFor([&] { return call->notes().has_value(); }));
    const auto reads = [&] {
      return h.count(QStringLiteral("GET"), QStringLiteral("/api/call-center/calls/call-2101/notes"));
    };
    QCOMPARE(reads(), 1);
    QSignalSpy changes(call, &LiveCall::notesChanged);
    // 4.8 s is just short of the 5 s poll, and the 0.4 s that follow bring it to 5.2 s, just past
    // it.
    h.tick(4.8);
    QCOMPARE(reads(), 1);
    h.tick(0.4);
    QCOMPARE(reads(), 2);
    // The same notes again tell nobody.
    QCOMPARE(changes.size(), 0);
    // A note written elsewhere comes with the next poll.
    auto writing = h.app->api().addCallNote(kWs, kDeskCall, QStringLiteral("from the desk"));
    // Written through the API directly, so it never enters this call's outbox and only a poll can
    // bring it in.
    QVERIFY(h.finish(std::move(writing)));
    h.tick(5);
    QCOMPARE(texts(call->notes()), QStringList{QStringLiteral("from the desk")});
    QCOMPARE(changes.size(), 1);
    // After the end no poll runs.
    const int before = reads();
    call->hangUp();
    // Long enough for two polls, had the timer gone on.
    h.tick(11);
    QCOMPARE(reads(), before);
  }

  void aFailedFirstLoadStopsTheSpinner() {
    CallHarness h;
    QVERIFY(h.signIn());
    sim::Fault f;
    f.status = 500;
    f.times = 1;
    // Set before the call starts, because the first load begins with the call.
    h.fixture.sim().setFault(QStringLiteral("GET"), kDeskNotes, f);
    QVERIFY(h.deskCall());
    LiveCall* call = h.call();
    QVERIFY(call->notesLoading());
    QVERIFY(h.waitFor([&] { return call->notes().has_value(); }));
    // A failed first load leaves an empty list rather than no value, which is what ends the
    // loading state.
    QVERIFY(call->notes()->isEmpty());
    QVERIFY(!call->notesLoading());
    QCOMPARE(h.lines(QStringLiteral("[error] call notes: ")).size(), 1);
    // A failed read is only logged; noteError is kept for notes that could not be written.
    QVERIFY(!call->noteError());
  }

  // Notes are ordered by time, those without one first, and equal times keep the order they
  // arrived in: late, a, b, timeless becomes timeless, a, b, late. The author is the full name or
  // the email in the note, else the member found by author_id, else nothing.
  void conversationNotesAndTheirAuthors() {
    CallHarness h;
    QVERIFY(h.signIn());
    const QJsonValue none = QJsonValue::Undefined;
    const QString t1 = QStringLiteral("2026-12-18T09:00:00Z");
    QJsonObject all = h.fixture.sim().data(QStringLiteral("conversation_notes")).toObject();
    all.insert(
        kConversation,
        QJsonArray{
            conversationNote(QStringLiteral("n-late"), QStringLiteral("late"), QStringLiteral("2026-12-18T10:00:00Z"),
                             none, QJsonObject{{QStringLiteral("full_name"), QStringLiteral("Named")}}),
            conversationNote(QStringLiteral("n-a"), QStringLiteral("equal a"), t1, none,
                             QJsonObject{{QStringLiteral("email"), QStringLiteral("mail@example.com")}}),
            conversationNote(QStringLiteral("n-b"), QStringLiteral("equal b"), t1, kAgent, QJsonObject()),
            conversationNote(QStringLiteral("n-none"), QStringLiteral("timeless"), none, none, none),
        });
    h.fixture.sim().data(QStringLiteral("conversation_notes")) = all;
    // The members are known, so the author id finds its name.
    auto members = h.app->lookups()->loadMembers();
    // "equal b" has an empty author object, so its name can only come from the members loaded
    // here.
    QVERIFY(h.resultOf(std::move(members)));
    h.script(QJsonArray{read(QStringLiteral("pending"))});
    h.startCall();
    LiveCall* call = h.call();
    QVERIFY(h.waitFor([&] { return call->notes().has_value(); }));
    QCOMPARE(texts(call->notes()), (QStringList{QStringLiteral("timeless"), QStringLiteral("equal a"),
                                                QStringLiteral("equal b"), QStringLiteral("late")}));
    QList<std::optional<QString>> authors;
    for (const CallWindowNote& n : *call->notes())
      authors << n.author;
    QCOMPARE(authors, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("mail@example.com"),
                                                     QStringLiteral("Sara Moradi"), QStringLiteral("Named")}));
    // A note written on a conversation call goes to the conversation's notes.
    call->setNoteDraft(QStringLiteral("on the call"));
    call->addNote();
    QVERIFY(h.waitFor([&] { return call->outbox().isEmpty(); }));
    QCOMPARE(texts(call->notes()).last(), QStringLiteral("on the call"));
    QList<sim::JournalEntry> posts = h.fixture.sim().journalFor(QStringLiteral("/api/conversations/c-1001/notes"));
    posts.removeIf([](const sim::JournalEntry& e) { return e.method != QLatin1String("POST"); });
    QCOMPARE(posts.size(), 1);
    // The whole body is compared, so an extra key would fail too. Conversation notes use "body"
    // and name the workspace, where desk notes use "note".
    QCOMPARE(posts.last().json().toObject(), (QJsonObject{{QStringLiteral("workspace_id"), kWs},
                                                          {QStringLiteral("body"), QStringLiteral("on the call")}}));
  }

  void aSendInFlightLandsAfterTheEnd() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    // h.held() is the harness's handle on the call, which is read after its end here. The free
    // held() below is the fault that holds requests.
    auto call = h.held();
    QVERIFY(h.waitFor([&] { return call->notes().has_value(); }));
    h.fixture.sim().setFault(QStringLiteral("POST"), kDeskNotes, held());
    call->setNoteDraft(QStringLiteral("last words"));
    call->addNote();
    // The post must have reached the simulator before the hang-up, or it would not be in flight.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    call->hangUp();
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("POST"), kDeskNotes);
    // An empty outbox means that the reload after the send also ran, although the call has ended
    // and no longer polls.
    QVERIFY(h.waitFor([&] { return call->outbox().isEmpty(); }));
    QCOMPARE(texts(call->notes()), QStringList{QStringLiteral("last words")});
  }
};

QTEST_GUILESS_MAIN(CallNotesTest)
#include "tst_call_notes.moc"
