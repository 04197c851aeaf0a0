// Conversation actions, details, notes, tags and saved replies against the simulator.
#include "ConversationHarness.h"
#include "Core/Localization/ErrorText.h"

#include <QSignalSpy>

using namespace conversation_testing;

namespace {
// Journal lookups take the concrete path, while setFault and release take the route pattern. A
// fault set on the pattern therefore also catches a PATCH to c-1019, as oneActionAtATime needs.
const QString kPatch = QStringLiteral("/api/conversations/c-1001");
const QString kPatchRoute = QStringLiteral("/api/conversations/:id");

// journalFor can also return entries with longer paths, so the exact comparison below keeps
// /api/conversations/c-1001/notes out of a search for the conversation itself. Journal order is
// kept, which lets tests read at(0) as the earliest request.
QList<sim::JournalEntry> requests(ConversationHarness& h, const QString& method, const QString& path) {
  QList<sim::JournalEntry> out;
  for (const sim::JournalEntry& e : h.fixture.sim().journalFor(path))
    if (e.method == method && e.path == path)
      out << e;
  return out;
}
// The matching request stays unanswered until release() is called for the same method and route.
// With times at 1, a later request passes straight through, so a test has to release just once.
sim::Fault heldOnce() {
  sim::Fault f;
  f.hold = true;
  f.times = 1;
  return f;
}
// One-shot failure: the next matching request gets this status and later ones are handled
// normally. aFailedTagSave adds a hold to it, so that the failure comes at a chosen moment.
sim::Fault failing(int status) {
  sim::Fault f;
  f.status = status;
  f.times = 1;
  return f;
}
// The time is a QJsonValue rather than a string so that a test can pass Null for a note without a
// time.
QJsonObject note(const QString& id, const QJsonValue& createdAt) {
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("body"), QStringLiteral("note ") + id},
                     {QStringLiteral("created_at"), createdAt}};
}
} // namespace

class ChatActionsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void toggleStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("sent");
    QTest::newRow("open") << "open"
                          << "resolved";
    QTest::newRow("pending") << "pending"
                             << "resolved";
    QTest::newRow("resolved") << "resolved"
                              << "open";
    QTest::newRow("closed") << "closed"
                            << "open";
    // The comparison is case-sensitive: "Resolved" counts as a status that is not yet resolved, so
    // the toggle sends "resolved" instead of reopening.
    QTest::newRow("Resolved is not resolved") << "Resolved"
                                              << "resolved";
  }
  void toggleStatus() {
    QFETCH(QString, status);
    QFETCH(QString, sent);
    ConversationHarness h;
    std::optional<Conversation> record = h.conversationRecord(kConversation);
    // The status is changed in the copied record that openChat receives, so each row starts the
    // model from its own status whatever the simulator's data holds.
    record->status = status;
    auto m = h.openChat(kConversation, record);
    int changes = 0;
    QObject::connect(m.get(), &ChatModel::changed, [&] { ++changes; });
    m->actions()->toggleStatus();
    // Busy has to be set before the call returns. Otherwise the wait on the next line would end at
    // once and the journal would be read before the request was made.
    QVERIFY(m->actions()->busy());
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    const QList<sim::JournalEntry> sentRequests = requests(h, QStringLiteral("PATCH"), kPatch);
    QCOMPARE(sentRequests.size(), 1);
    // Comparing the whole object also proves that no other field of the conversation travels with
    // the update.
    QCOMPARE(sentRequests.first().json().toObject(), (QJsonObject{{"workspace_id", kWs}, {"status", sent}}));
    QCOMPARE(m->conversation()->status, sent);
    // One action gives one signal: a change shown early and then applied again from the reply
    // would count as 2.
    QCOMPARE(changes, 1);
  }

  void updateRequests() {
    ConversationHarness h;
    auto m = h.openChat();
    m->actions()->setStatus(QStringLiteral("open")); // already open: nothing
    QVERIFY(!m->actions()->busy());
    m->actions()->setPriority(QStringLiteral("normal")); // the same priority is still sent
    // Each action must finish before the next one starts, because an action called while another
    // is running is dropped, not queued.
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    m->actions()->transfer(kAgent);
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QCOMPARE(m->conversation()->assignedTo, kAgent);
    m->actions()->unassign();
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QVERIFY(!m->conversation()->assignedTo);
    const QList<sim::JournalEntry> sent = requests(h, QStringLiteral("PATCH"), kPatch);
    // Four calls but three requests: setting the status it already has sends nothing, while
    // setting the same priority does.
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0).json().toObject(), (QJsonObject{{"workspace_id", kWs}, {"priority", "normal"}}));
    QCOMPARE(sent.at(1).json().toObject(), (QJsonObject{{"workspace_id", kWs}, {"assigned_to", kAgent}}));
    // Unassigning must send an explicit null. A body without the key would not equal this object,
    // so the comparison tells the two apart.
    QCOMPARE(sent.at(2).json().toObject(), (QJsonObject{{"workspace_id", kWs}, {"assigned_to", QJsonValue::Null}}));
  }

  void oneActionAtATime() {
    ConversationHarness h;
    auto m = h.openChat();
    // The held PATCH keeps the first action unfinished, so the next two calls are certain to meet
    // a busy model.
    h.fixture.sim().setFault(QStringLiteral("PATCH"), kPatchRoute, heldOnce());
    m->actions()->toggleStatus();
    m->actions()->setPriority(QStringLiteral("urgent")); // refused without a trace
    m->actions()->toggleSpam();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    h.fixture.sim().release(QStringLiteral("PATCH"), kPatchRoute);
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    // Leaves time for a request that was wrongly queued behind the first to reach the journal.
    // Without this pause the counts below could pass too early.
    h.pass(0.5);
    QCOMPARE(requests(h, QStringLiteral("PATCH"), kPatch).size(), 1);
    QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/api/conversations/spam")).size(), 0);
    QCOMPARE(m->conversation()->priority, QStringLiteral("normal"));
    QVERIFY(!m->notice());

    // While the AI is asked to say something, actions are refused too, and the other way round.
    auto ai = h.openChat(QStringLiteral("c-1019"));
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"),
                             heldOnce());
    ai->composer()->setDraft(QStringLiteral("say it"));
    ai->send();
    // Sending in an AI conversation and the conversation actions share one busy flag, which is how
    // each blocks the other.
    QVERIFY(ai->actions()->busy());
    ai->actions()->setPriority(QStringLiteral("urgent"));
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"));
    QVERIFY(h.waitFor([&] { return !ai->actions()->busy(); }));
    QCOMPARE(requests(h, QStringLiteral("PATCH"), QStringLiteral("/api/conversations/c-1019")).size(), 0);
    // Now the order is reversed: the update is held and send() is the call that must be refused.
    h.fixture.sim().setFault(QStringLiteral("PATCH"), kPatchRoute, heldOnce());
    ai->actions()->setPriority(QStringLiteral("urgent"));
    ai->composer()->setDraft(QStringLiteral("again"));
    ai->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    h.fixture.sim().release(QStringLiteral("PATCH"), kPatchRoute);
    QVERIFY(h.waitFor([&] { return !ai->actions()->busy(); }));
    // The single post is the earlier "say it"; the draft "again" never went out.
    QCOMPARE(h.posts(QStringLiteral("/api/ai-agent/conversations/c-1019/ai-say-now")).size(), 1);
  }

  void aFailedActionChangesNothing() {
    ConversationHarness h;
    auto m = h.openChat();
    // A full copy, taken before the action, so that the comparison after the failure covers each
    // field that equality looks at and not just the priority.
    const Conversation before = *m->conversation();
    h.fixture.sim().setFault(QStringLiteral("PATCH"), kPatchRoute, failing(409));
    int changes = 0;
    QObject::connect(m.get(), &ChatModel::changed, [&] { ++changes; });
    m->actions()->setPriority(QStringLiteral("urgent"));
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QCOMPARE(*m->conversation(), before);
    // No signal at all means the new priority was never shown and then taken back: the model waits
    // for the server before it changes, unlike setTags, which shows its change first.
    QCOMPARE(changes, 0);
    QVERIFY(m->notice());
    QCOMPARE(m->notice()->severity, Severity::Error);
    QVERIFY(m->notice()->action.isEmpty());
    QCOMPARE(m->notice()->message, ErrorText::of(ApiError::server(409), Strings(Language::en)));
    // The user gets the translated text for the 409 in the notice, and the log gets exactly one
    // line for the same failure.
    QCOMPARE(h.log().count(QStringLiteral("[error] conversation action: ")), 1);
  }

  // Taking over removes only the AI state: the conversation keeps its channel and source.
  void takeOverKeepsTheChannel() {
    ConversationHarness h;
    std::optional<Conversation> record = h.conversationRecord(QStringLiteral("c-1019"));
    QJsonObject meta = record->metadata->json().toObject();
    // Starts from the existing metadata so that its ai_state stays in place. Only the source is
    // set, to give the test a channel it can recognise afterwards.
    meta.insert(QStringLiteral("source"), QStringLiteral("bale"));
    record->metadata = JSONValue::fromJson(meta);
    record->aiState = QStringLiteral("human_active"); // the metadata's state wins
    auto m = h.openChat(QStringLiteral("c-1019"), record);
    // The record's own aiState already says human_active, yet the chat is in AI mode, because the
    // ai_state inside the metadata outranks it.
    QVERIFY(m->aiMode());
    m->actions()->assignToMe();
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/api/conversations/c-1019/take-over")).size(), 1);
    const Conversation& c = *m->conversation();
    QCOMPARE(c.assignedTo, kOwner);
    QCOMPARE(c.aiState, QStringLiteral("human_active"));
    // With ai_state gone from the metadata, aiStateValue() falls back to the aiState field. If the
    // key were left behind, the old AI value would still win and the chat would stay in AI mode.
    QCOMPARE(c.aiStateValue(), QStringLiteral("human_active"));
    QVERIFY(!m->aiMode());
    // The channel is read from the metadata's source, so dropping the metadata as a whole to clear
    // the AI state would lose it.
    QCOMPARE(c.channelKey(), QStringLiteral("bale"));
    QCOMPARE(c.metadata->lookup(u"source"), JSONValue(QStringLiteral("bale")));
    QVERIFY(!c.metadata->lookup(u"ai_state"));
  }

  void takeOverFallsBackToTheAgentsRoute() {
    ConversationHarness h;
    auto m = h.openChat(QStringLiteral("c-1020"));
    // The first take-over route answers 404 once. assignToMe then tries the ai-agent route within
    // the same busy period, so the single wait below spans both requests.
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/take-over"), failing(404));
    m->actions()->assignToMe();
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/c-1020/take-over")).size(),
             1);
    // The 404 is swallowed when the second route succeeds; the user sees no error.
    QVERIFY(!m->notice());
    QVERIFY(!m->aiMode());
  }

  void claimChangesOnlyTheAssignee() {
    ConversationHarness h;
    auto m = h.openChat(QStringLiteral("c-1005"));
    const Conversation before = *m->conversation();
    m->actions()->assignToMe();
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    // assignToMe picks its route by the conversation: this one is claimed, whereas c-1019 and
    // c-1020 are taken over from the AI.
    QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/api/conversations/c-1005/claim")).size(), 1);
    // Starting from the earlier copy and changing one field makes the comparison fail if the claim
    // touches anything else, such as the status or the tags.
    Conversation expected = before;
    expected.assignedTo = kOwner;
    QCOMPARE(*m->conversation(), expected);
  }

  void spamBothWays() {
    ConversationHarness h;
    std::optional<Conversation> record = h.conversationRecord(kConversation);
    // An absent spam flag counts as not spam, so the first toggle marks the conversation instead
    // of clearing it.
    record->isSpam.reset();
    auto m = h.openChat(kConversation, record);
    m->actions()->toggleSpam();
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QCOMPARE(m->conversation()->isSpam, true);
    QCOMPARE(m->notice()->message, Strings(Language::en).get(QStringLiteral("markedSpamTitle")));
    QCOMPARE(m->notice()->severity, Severity::Success);
    m->actions()->toggleSpam();
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QCOMPARE(m->conversation()->isSpam, false);
    QCOMPARE(m->notice()->message, Strings(Language::en).get(QStringLiteral("removedFromSpam")));
    const QJsonObject body =
        requests(h, QStringLiteral("POST"), QStringLiteral("/api/conversations/not-spam")).first().json().toObject();
    // The spam routes carry the conversation id in the body rather than in the path.
    QCOMPARE(body, (QJsonObject{{"workspace_id", kWs}, {"conversation_id", kConversation}}));
  }

  // Ids in paths are always percent-encoded.
  void idsInPathsAreEncoded() {
    ConversationHarness h;
    // The slash would split the path into two segments, the space is not allowed in a request
    // target, and the u with two dots takes two bytes in UTF-8.
    const QString odd = QStringLiteral("c-odd/1 \u00FC");
    QJsonArray all = h.fixture.sim().array(QStringLiteral("conversations"));
    QJsonObject copy = all.first().toObject();
    copy[QStringLiteral("id")] = odd;
    // The simulator needs a conversation with the odd id as well, or the requests for it would
    // find nothing to read or update.
    all.append(copy);
    h.fixture.sim().data(QStringLiteral("conversations")) = all;
    std::optional<Conversation> record = h.conversationRecord(kConversation);
    record->id = odd;
    auto m = h.openChat(odd, record);
    // Waits for the thread read to finish, so that its request is in the journal that is searched
    // below.
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    m->actions()->setPriority(QStringLiteral("high"));
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    m->details()->setTags({QStringLiteral("x")});
    QVERIFY(h.waitFor([&] { return h.requestsNaming(QStringLiteral("tags")) == 1; }));
    // Slash becomes %2F, space %20, and U+00FC its UTF-8 bytes C3 BC, written %C3%BC.
    const QByteArray encoded = "c-odd%2F1%20%C3%BC";
    QStringList targets;
    for (const sim::JournalEntry& e : h.fixture.sim().journalFor(QStringLiteral("/api/conversations/c-odd")))
      targets << QString::fromUtf8(e.rawTarget);
    QVERIFY(targets.size() >= 3); // the thread read, the notes, the update
    for (const QString& t : targets)
      QVERIFY2(t.contains(QString::fromLatin1(encoded)), qPrintable(t));
    QVERIFY(!m->notice());
    QCOMPARE(m->conversation()->priority, QStringLiteral("high"));
  }

  void detailsLoadWithTheConversation() {
    ConversationHarness h;
    QJsonObject notes = h.fixture.sim().data(QStringLiteral("conversation_notes")).toObject();
    // Given as B, D without a time, A at 10:00 and C at 09:00. The expected order is B, D, C, A:
    // notes without a time come first in the order received, then the others from oldest to
    // newest.
    notes[kConversation] = QJsonArray{note("B", QJsonValue::Null), note("A", QStringLiteral("2026-12-18T10:00:00Z")),
                                      note("C", QStringLiteral("2026-12-18T09:00:00Z")), note("D", QJsonValue::Null)};
    h.fixture.sim().data(QStringLiteral("conversation_notes")) = notes;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return m->details()->notes().size() == 4; }));
    QStringList order;
    for (const ConversationNote& n : m->details()->notes())
      order << n.id;
    QCOMPARE(order, (QStringList{"B", "D", "C", "A"}));
    QVERIFY(h.waitFor([&] { return m->details()->profile().has_value(); }));
  }

  void notes() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return m->details()->notes().size() == 2; }));
    // Text that is blank after trimming is refused before any request is made, and the false
    // result tells the caller that nothing was added.
    QCOMPARE(testing::run(m->details()->addNote(QStringLiteral(" \n "))), false);
    QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/api/conversations/c-1001/notes")).size(), 0);
    QCOMPARE(testing::run(m->details()->addNote(QStringLiteral("  call back tomorrow \n"))), true);
    QCOMPARE(requests(h, QStringLiteral("POST"), QStringLiteral("/api/conversations/c-1001/notes"))
                 .first()
                 .json()["body"]
                 .toString(),
             QStringLiteral("call back tomorrow"));
    // No wait is needed here, since testing::run returns when the task has finished and the list
    // already holds the new note.
    QCOMPARE(m->details()->notes().size(), 3);
    m->details()->deleteNote(QStringLiteral("note-1"));
    QVERIFY(h.waitFor([&] { return m->details()->notes().size() == 2; }));
    // A failed removal shows why and keeps the list.
    m->details()->deleteNote(QStringLiteral("note-missing"));
    QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
    QCOMPARE(m->details()->notes().size(), 2);
    // Another member's note stays: the server lets only its author delete it.
    m->setNotice(std::nullopt);
    // The notice had to be cleared first: the one left by note-missing would satisfy the wait
    // below before this removal was answered.
    m->details()->deleteNote(QStringLiteral("note-2"));
    QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
    QCOMPARE(m->details()->notes().size(), 2);
    // The simulator agrees with the model: two notes at the start, one added and one removed leave
    // two.
    QCOMPARE(
        h.fixture.sim().data(QStringLiteral("conversation_notes")).toObject().value(kConversation).toArray().size(), 2);
    // A failed reload is only logged.
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/notes"), failing(500));
    testing::run(m->details()->loadNotes());
    // The old list stays after the failed reload instead of being emptied.
    QCOMPARE(m->details()->notes().size(), 2);
    QVERIFY(h.log().contains(QStringLiteral("[error] notes: ")));
  }

  void tagsAreShownAtOnceAndSavedInOrder() {
    ConversationHarness h;
    auto m = h.openChat();
    h.fixture.sim().setFault(QStringLiteral("PATCH"), kPatchRoute, heldOnce());
    int changes = 0;
    QObject::connect(m.get(), &ChatModel::changed, [&] { ++changes; });
    m->details()->setTags({QStringLiteral("a")});
    // Checked with no wait in between: the tags change inside the call, before the server has
    // answered.
    QCOMPARE(m->conversation()->tags, QStringList{"a"});
    m->details()->setTags({QStringLiteral("a"), QStringLiteral("b")});
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // Gives a second PATCH the chance to show up too soon. One save runs at a time, so that an
    // earlier list can't reach the server after a later one and overwrite it.
    QTest::qWait(100);
    QCOMPARE(requests(h, QStringLiteral("PATCH"), kPatch).size(), 1);
    h.fixture.sim().release(QStringLiteral("PATCH"), kPatchRoute);
    // Two calls, two signals: each setTags reports its change once, and a successful save adds no
    // signal of its own.
    QVERIFY(h.waitFor([&] { return requests(h, QStringLiteral("PATCH"), kPatch).size() == 2 && changes == 2; }));
    const QList<sim::JournalEntry> sent = requests(h, QStringLiteral("PATCH"), kPatch);
    QCOMPARE(sent.at(0).json()["tags"].toArray(), QJsonArray({"a"}));
    QCOMPARE(sent.at(1).json()["tags"].toArray(), QJsonArray({"a", "b"}));
    QCOMPARE(h.conversationRecord(kConversation)->tags, (QStringList{"a", "b"}));
  }

  void aFailedTagSave_data() {
    QTest::addColumn<bool>("laterChange");
    QTest::addColumn<bool>("absentBefore");
    QTest::addColumn<QStringList>("expected");
    // The rollback applies only while the failed list is still shown. In the first row "failing"
    // goes back to "delivery"; in the second "newest" has replaced it meanwhile and must survive.
    QTest::newRow("still the failed list") << false << false << QStringList{"delivery"};
    QTest::newRow("changed again since") << true << false << QStringList{"newest"};
    QTest::newRow("had no tags") << false << true << QStringList{};
  }
  void aFailedTagSave() {
    QFETCH(bool, laterChange);
    QFETCH(bool, absentBefore);
    QFETCH(QStringList, expected);
    ConversationHarness h;
    std::optional<Conversation> record = h.conversationRecord(kConversation);
    if (absentBefore)
      record->tags.reset();
    auto m = h.openChat(kConversation, record);
    sim::Fault f = failing(500);
    // Holding the request that will fail leaves a gap between sending and failure, in which the
    // second row can change the tags.
    f.hold = true;
    h.fixture.sim().setFault(QStringLiteral("PATCH"), kPatchRoute, f);
    m->details()->setTags({QStringLiteral("failing")});
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    if (laterChange) {
      Conversation c = *m->conversation();
      c.tags = QStringList{QStringLiteral("newest")};
      // Replaces the conversation from outside setTags, so no further save is started and the
      // failed request is the only one in play.
      m->update(c);
    }
    h.fixture.sim().release(QStringLiteral("PATCH"), kPatchRoute);
    QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
    // In the row without earlier tags the optional holds an empty list, not nothing: absent tags
    // come back as an empty list after a rollback.
    QCOMPARE(m->conversation()->tags, std::optional<QStringList>(expected));
    QCOMPARE(m->notice()->severity, Severity::Error);
  }

  void addTag() {
    ConversationHarness h;
    auto m = h.openChat();
    m->details()->addTag(QStringLiteral(" \t "));
    QCOMPARE(m->conversation()->tags, QStringList{"delivery"});
    // Trimmed and compared without regard to case, this is the tag already there, so the list
    // keeps its first spelling.
    m->details()->addTag(QStringLiteral("  DELIVERY "));
    QCOMPARE(m->conversation()->tags, QStringList{"delivery"});
    m->details()->addTag(QStringLiteral(" vip\t"));
    QCOMPARE(m->conversation()->tags, (QStringList{"delivery", "vip"}));
    // Three calls give two requests. The blank tag sends nothing, the duplicate still saves the
    // unchanged list, and "vip" saves the longer one.
    QVERIFY(h.waitFor([&] { return requests(h, QStringLiteral("PATCH"), kPatch).size() == 2; }));
    QCOMPARE(requests(h, QStringLiteral("PATCH"), kPatch).at(0).json()["tags"].toArray(), QJsonArray({"delivery"}));
  }

  void savedReplies() {
    ConversationHarness h;
    auto m = h.openChat();
    const QList<CannedResponse> all = testing::run(m->details()->cannedResponses(QStringLiteral("  ")));
    QVERIFY(!all.isEmpty());
    const sim::JournalEntry asked = h.fixture.sim().journalFor(QStringLiteral("/api/canned-responses")).last();
    // A query of blanks is treated as no query, so the parameter is left out instead of being sent
    // empty.
    QVERIFY(!asked.rawTarget.contains("q="));
    QVERIFY(asked.rawTarget.contains("locale=en"));
    QVERIFY(asked.rawTarget.contains("limit=50"));
    m->composer()->setDraft(QStringLiteral("half typ"));
    m->details()->useCanned(all.first());
    // The saved reply replaces the half-typed draft; it is not added to it.
    QCOMPARE(m->composer()->draft(), all.first().body);
    // The use is reported in the background after the draft is already set, which is why this
    // check waits and the one above does not.
    QVERIFY(h.waitFor([&] {
      return requests(h, QStringLiteral("POST"),
                      QStringLiteral("/api/canned-responses/") + all.first().id + QStringLiteral("/track-use"))
                 .size() == 1;
    }));
  }
};

QTEST_GUILESS_MAIN(ChatActionsTest)
#include "tst_chat_actions.moc"
