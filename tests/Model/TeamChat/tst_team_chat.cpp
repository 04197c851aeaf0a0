// Team chat against the simulator: two operators of one workspace write to each other and
// see the other's messages through the realtime team events; deliveries one after another
// with failures that give their text and file back; a file that arrives on the other side;
// a failure after a workspace switch that stays with its workspace.
#include "TeamHarness.h"

#include "Core/Localization/ErrorText.h"
#include "Model/Thread/AttachmentStore.h"

#include "Platform/SystemOpener.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

using namespace team_testing;

namespace {
QString text(const char* key) { return Strings(Language::en).get(QString::fromLatin1(key)); }

QStringList sentBodies(TeamHarness& h) {
  QStringList out;
  for (const sim::JournalEntry& e : h.requests(QStringLiteral("POST"), kMessagesRoute))
    out << e.json().toObject().value(QStringLiteral("body")).toString();
  return out;
}

Workspace workspace(const QString& id) {
  Workspace w;
  w.id = id;
  w.name = id;
  return w;
}

class RecordingOpener final : public SystemOpener {
public:
  QList<QUrl> urls;
  bool openFile(const QString&) override { return false; }
  bool openUrl(const QUrl& url) override {
    urls.append(url);
    return true;
  }
};

void setEmail(sim::BackendSim& sim, const QString& userId, const QString& email) {
  QJsonArray users = sim.array(QStringLiteral("users"));
  for (qsizetype i = 0; i < users.size(); ++i) {
    QJsonObject u = users.at(i).toObject();
    if (u.value(QStringLiteral("id")).toString() == userId) {
      u.insert(QStringLiteral("email"), email);
      users[i] = u;
    }
  }
  sim.data(QStringLiteral("users")) = users;
}

QStringList rowIds(ColleaguesModel& m) {
  QStringList out;
  for (const ColleagueRow& r : m.colleagueList()->rows())
    out << r.colleague.userId;
  return out;
}

const ColleagueRow* rowOf(ColleaguesModel& m, const QString& userId) {
  for (const ColleagueRow& r : m.colleagueList()->rows())
    if (r.colleague.userId == userId)
      return &r;
  return nullptr;
}
} // namespace

class TeamChatTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Built without inputs the model is inert: shown by a pane, it asks the backend nothing and
  // its lists stay empty.
  void nothingWithoutInputs() {
    model_testing::Harness h(false);
    testing::settle();
    const qsizetype asked = h.fixture.sim().journal().size();
    ColleaguesModel m;
    const auto testers = model_testing::testersOf({m.colleagueList(), m.rowModel()});
    m.activate();
    h.pass(61);
    QCOMPARE(h.fixture.sim().journal().size(), asked);
    for (const auto& tester : testers)
      QCOMPARE(tester->model()->rowCount(), 0);
    QVERIFY(m.loading());
  }

  void twoOperatorsWriteToEachOther() {
    TeamHarness h;
    auto owner = h.model(h.app.get());
    auto agent = h.model(h.agentApp.get());
    owner->start();
    agent->start();
    QVERIFY(h.listed(*owner));
    QVERIFY(h.listed(*agent));
    QCOMPARE(owner->me(), std::optional<QString>(kOwner));
    QVERIFY(find(*owner, kAgent));
    QVERIFY(!find(*owner, kOwner)); // nobody lists themselves
    QVERIFY(h.opened(*owner, kAgent));
    QVERIFY(h.opened(*agent, kOwner));
    const QStringList before = bodies(agent->rows());
    QCOMPARE(bodies(owner->rows()), before);

    owner->composer()->setDraft(QStringLiteral("  Can you cover the chat at noon?\n"));
    QVERIFY(owner->composer()->canSend());
    owner->send();
    // The echo at once, before the server has it.
    QCOMPARE(owner->composer()->draft(), QString());
    QCOMPARE(owner->sentCount(), 1);
    QCOMPARE(bodies(owner->rows()).last(), QStringLiteral("Can you cover the chat at noon?"));
    QVERIFY(owner->rows().last().pending);
    QCOMPARE(owner->rows().last().time, text("sending"));

    // The realtime team event brings it to the agent long before the next poll (30 s).
    h.pass(2);
    QCOMPARE(bodies(agent->rows()), before + QStringList{QStringLiteral("Can you cover the chat at noon?")});
    QCOMPARE(agent->rows().last().side, ChatRow::Side::incoming);
    QCOMPARE(rowOf(*agent, kOwner)->preview, QStringLiteral("Can you cover the chat at noon?"));
    // The owner's echo gave way to the server's copy.
    QVERIFY(owner->outbox().rows.isEmpty());
    QVERIFY(!owner->rows().last().pending);
    QVERIFY(!AttachmentStore::isLocal(owner->rows().last().id));
    QCOMPARE(bodies(owner->rows()), bodies(agent->rows()));
    QCOMPARE(rowOf(*owner, kAgent)->preview, text("you") + QStringLiteral(": Can you cover the chat at noon?"));

    agent->composer()->setDraft(QStringLiteral("Yes, I will."));
    agent->send();
    h.pass(2);
    QCOMPARE(bodies(owner->rows()).last(), QStringLiteral("Yes, I will."));
    QCOMPARE(owner->rows().last().side, ChatRow::Side::incoming);
    QCOMPARE(bodies(owner->rows()), bodies(agent->rows()));
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), 2);
    QVERIFY(!h.log().contains(QStringLiteral("[error]")));
  }

  // Daniel has two unread messages, Emre is active, Sara idle; reading Daniel's thread moves
  // him behind the active colleague.
  void theListOrdersUnreadThenActiveThenByName() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.waitFor([&] { return m->presenceOf(QStringLiteral("u-admin")) == QLatin1String("active"); }));
    QCOMPARE(rowIds(*m), (QStringList{"u-agent2", "u-admin", "u-agent1"}));
    QCOMPARE(m->onlineCount(), 1);
    QCOMPARE(m->presenceOf(kAgent), QStringLiteral("idle"));
    QCOMPARE(m->presenceOf(QStringLiteral("u-nobody")), QStringLiteral("offline"));
    QCOMPARE(rowOf(*m, kAgent)->roleLabel, text("roleAgent"));

    m->setSearch(QStringLiteral("  sara\n"));
    QCOMPARE(rowIds(*m), QStringList{kAgent});
    m->setSearch(QStringLiteral("agent2@")); // the e-mail is not searched when there is a name
    QCOMPARE(m->colleagueList()->count(), 0);
    m->setSearch(QString());

    QVERIFY(h.opened(*m, QStringLiteral("u-agent2")));
    h.pass(1);
    QCOMPARE(h.requests(QStringLiteral("POST"), QStringLiteral("/api/team-chat/read")).size(), 1);
    QCOMPARE(rowIds(*m), (QStringList{"u-admin", "u-agent2", "u-agent1"}));
    QCOMPARE(m->peer()->unread, std::optional<qint64>(0)); // the header follows the list
  }

  void eachColleagueKeepsItsDraft() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    QSignalSpy peers(m.get(), &ColleaguesModel::peerChanged);
    m->select(kAgent); // the open one again: nothing reloads or clears
    m->select(std::nullopt);
    m->select(QStringLiteral("u-nobody"));
    QCOMPARE(peers.size(), 0);
    m->composer()->setDraft(QStringLiteral("  half a thought "));
    QVERIFY(h.opened(*m, QStringLiteral("u-admin")));
    QCOMPARE(m->composer()->draft(), QString());
    m->composer()->setDraft(QStringLiteral(" \n "));
    QVERIFY(h.opened(*m, kAgent));
    QCOMPARE(m->composer()->draft(), QStringLiteral("  half a thought "));
    QVERIFY(!m->drafts().contains(QStringLiteral("u-admin"))); // blanks are not kept
  }

  void aColleagueOpenedFromANotificationWaitsForTheList() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    h.app->navigation()->setPendingColleague(kAgent);
    h.app->navigation()->colleagueRequests.send(kAgent);
    QVERIFY(!m->peer()); // not started: nothing listens yet
    m->start();
    QVERIFY(h.listed(*m));
    QCOMPARE(m->peer()->userId, kAgent);
    QVERIFY(!h.app->navigation()->pendingColleague());
    QCOMPARE(h.app->navigation()->visibleColleagueId(), std::optional<QString>(kAgent));
    m->suspend();
    QVERIFY(!h.app->navigation()->visibleColleagueId());
    QVERIFY(!m->listPoller() && !m->threadPoller() && !m->subscribed());
    QCOMPARE(m->peer()->userId, kAgent); // kept for the next start
  }

  // Three sends to one colleague, the first two refused: each waits for the one before, the
  // failed texts come back to the composer newest first, the third one goes through.
  void deliveriesGoOneAfterAnotherAndFailuresComeBack() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    const QStringList before = bodies(m->rows());
    h.refuseSends(2);
    h.holdSends(2);
    for (const char* t : {"one", "two", "three"}) {
      m->composer()->setDraft(QString::fromLatin1(t));
      m->send();
    }
    QCOMPARE(m->sentCount(), 3);
    QCOMPARE(bodies(m->rows()), (before + QStringList{"one", "two", "three"}));
    for (qsizetype i = m->rows().size() - 3; i < m->rows().size(); ++i)
      QVERIFY(m->rows().at(i).pending);

    for (int answered = 0; answered < 2; ++answered) {
      QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
      h.quiet();
      QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), answered + 1); // the next one waits
      QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kMessagesRoute), 1);
    }
    QVERIFY(h.waitFor([&] { return m->outbox().rows.isEmpty(); }));
    h.pass(1);
    QCOMPARE(sentBodies(h), (QStringList{"one", "two", "three"}));
    QCOMPARE(bodies(m->rows()), (before + QStringList{"three"}));
    QCOMPARE(m->composer()->draft(), QStringLiteral("two\none"));
    QVERIFY(m->notice());
    QCOMPARE(m->notice()->message,
             text("sendFailed") + QStringLiteral(" \u2014 ") +
                 ErrorText::of(ApiError::server(503, QStringLiteral("sending is unavailable")), Strings(Language::en)));
    QVERIFY(m->notice()->action.isEmpty());
    QCOMPARE(h.log().count(QStringLiteral("[error] team send: ")), 2);

    // Sent again, the text follows the message that went through.
    m->send();
    QVERIFY(h.waitFor([&] { return m->outbox().rows.isEmpty(); }));
    h.pass(1);
    QCOMPARE(bodies(m->rows()), (before + QStringList{"three", "two\none"}));
  }

  // The open thread is a part of its own, the same object for the model's life, read by the
  // views through `thread`: its loading state, its rows and sent count as the model drives them,
  // and its bar, which is the section's notice and closes from either side.
  void theThreadIsAPartTheViewsRead() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    const QMetaObject* meta = m->metaObject();
    const QMetaProperty prop = meta->property(meta->indexOfProperty("thread"));
    QVERIFY(prop.isValid());
    QVERIFY(prop.isConstant());
    auto* thread = prop.read(m.get()).value<TeamChatThread*>();
    QCOMPARE(thread, m->thread());
    QCOMPARE(thread->parent(), m.get());
    for (const char* flat : {"rows", "sentCount", "threadLoading"})
      QCOMPARE(meta->indexOfProperty(flat), -1);

    m->start();
    QVERIFY(h.listed(*m));
    QSignalSpy loading(thread, &TeamChatThread::loadingChanged);
    m->select(kAgent);
    QVERIFY(thread->loading());
    QVERIFY(h.waitFor([&] { return !thread->loading(); }));
    QCOMPARE(loading.count(), 2);
    QVERIFY(!thread->rows().isEmpty());
    QCOMPARE(thread->rowModel()->rowCount(), thread->rows().size());
    QCOMPARE(thread->property("rows").value<ChatRowListModel*>(), thread->rowModel());

    h.refuseSends(1);
    m->composer()->setDraft(QStringLiteral("part"));
    m->send();
    QCOMPARE(thread->sentCount(), 1);
    QCOMPARE(thread->rows().last().body, QStringLiteral("part"));
    QVERIFY(thread->rows().last().pending);
    QSignalSpy notices(m.get(), &ColleaguesModel::noticeChanged);
    QVERIFY(h.waitFor([&] { return thread->banner().has_value(); }));
    QCOMPARE(thread->bannerValue().message, m->noticeValue().message);
    QVERIFY(thread->property("banner").value<Notice>().shown());
    QCOMPARE(notices.count(), 1);
    QVERIFY(QMetaObject::invokeMethod(thread, "clearBanner"));
    QVERIFY(!m->notice());
    QCOMPARE(notices.count(), 2);
    m->setNotice(Notice::error(QStringLiteral("again")));
    QCOMPARE(thread->bannerValue().message, QStringLiteral("again"));
  }

  void sendsToTwoColleaguesDoNotWaitForEachOther() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    h.holdSends(1);
    m->composer()->setDraft(QStringLiteral("to the agent"));
    m->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QVERIFY(h.opened(*m, QStringLiteral("u-admin")));
    m->composer()->setDraft(QStringLiteral("to the admin"));
    m->send();
    QVERIFY(h.waitFor([&] { return sentBodies(h).size() == 2; }));
    h.quiet();
    QVERIFY(!m->rows().last().pending); // accepted while the first is still held
    QCOMPARE(sentBodies(h), (QStringList{"to the agent", "to the admin"}));
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kMessagesRoute), 1);
    h.pass(1);
    QVERIFY(!h.log().contains(QStringLiteral("[error]")));
  }

  // The file goes up first, the message names it, and the other operator reads the same bytes.
  void aFileArrivesOnTheOtherSide() {
    TeamHarness h;
    auto owner = h.model(h.app.get());
    auto agent = h.model(h.agentApp.get());
    owner->start();
    agent->start();
    QVERIFY(h.listed(*owner) && h.listed(*agent));
    QVERIFY(h.opened(*owner, kAgent));
    QVERIFY(h.opened(*agent, kOwner));
    QByteArray note(4096, '\0');
    for (int i = 0; i < note.size(); ++i)
      note[i] = char(i * 7);
    owner->composer()->attach(QStringLiteral("voice-note-20261219-101500.m4a"), QStringLiteral("AUDIO/MP4"), note);
    QCOMPARE(owner->composer()->pendingFileMime(), QStringLiteral("audio/mp4"));
    QVERIFY(owner->composer()->canSend());
    owner->send();
    QVERIFY(!owner->composer()->pendingFile());
    // The echo shows the file from memory under a local id of its own.
    const ChatRow echo = owner->rows().last();
    QCOMPARE(echo.body, QString());
    QCOMPARE(echo.attachments.size(), 1);
    QVERIFY(AttachmentStore::isLocal(echo.attachments.first().id));
    QVERIFY(echo.attachments.first().id != echo.id);

    h.pass(2);
    const ChatRow got = agent->rows().last();
    QCOMPARE(got.side, ChatRow::Side::incoming);
    QCOMPARE(got.attachments.size(), 1);
    const AttachmentInfo a = got.attachments.first();
    QVERIFY(!AttachmentStore::isLocal(a.id));
    QCOMPARE(a.kind, QStringLiteral("audio"));
    QCOMPARE(a.mimeType, QStringLiteral("audio/mp4"));
    QCOMPARE(a.fileName, QStringLiteral("voice-note-20261219-101500.m4a"));
    const std::optional<QByteArray> bytes = h.resultOf(h.agentApp->api().attachmentData(a.id));
    QVERIFY(bytes);
    QCOMPARE(*bytes, note);
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute)
                 .first()
                 .json()
                 .toObject()
                 .value(QStringLiteral("attachment_id")),
             QJsonValue(a.id));
    // The list previews it as an audio message, with the owner's prefix on the owner's side.
    QVERIFY(rowOf(*owner, kAgent)->preview.startsWith(text("you") + QStringLiteral(": ")));
  }

  // A send fails while the composer already holds another file: neither file is lost.
  void aFailedFileWaitsWhileTheComposerHoldsAnother() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    h.refuseSends(1);
    h.holdSends(1);
    m->composer()->attach(QStringLiteral("first.m4a"), QStringLiteral("audio/mp4"), QByteArray(2048, 'a'));
    m->composer()->setDraft(QStringLiteral("listen"));
    m->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    m->composer()->attach(QStringLiteral("second.pdf"), QStringLiteral("application/pdf"), QByteArray(100, 'p'));
    m->composer()->setDraft(QStringLiteral("and read"));
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kMessagesRoute), 1);
    QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
    QCOMPARE(m->composer()->pendingFileName(), QStringLiteral("second.pdf"));
    QCOMPARE(m->composer()->draft(), QStringLiteral("listen\nand read"));
    QCOMPARE(m->waitingFiles(kAgent).size(), 1);
    QCOMPARE(m->waitingFileCount(), 1);
    QVERIFY(m->notice()->message.contains(QStringLiteral("first.m4a")));

    // The user may clear the composer: the slot stays empty and the failed note still waits.
    m->composer()->clearPendingFile();
    QVERIFY(!m->composer()->pendingFile());
    QCOMPARE(m->waitingFileCount(), 1);
    // Once a send has taken the slot's content, the failed note comes back.
    QSignalSpy files(m->composer(), &Composer::pendingFileChanged);
    m->send();
    QCOMPARE(m->composer()->pendingFileName(), QStringLiteral("first.m4a"));
    QCOMPARE(m->composer()->pendingFileData(), QByteArray(2048, 'a'));
    QCOMPARE(m->waitingFileCount(), 0);
    QVERIFY(files.size() >= 1);
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("POST"), kMessagesRoute).size() == 2; }));

    // Kept across selecting another colleague and back.
    QVERIFY(h.opened(*m, QStringLiteral("u-admin")));
    QVERIFY(!m->composer()->pendingFile());
    QVERIFY(h.opened(*m, kAgent));
    QCOMPARE(m->composer()->pendingFileName(), QStringLiteral("first.m4a"));
  }

  // A delivery started in one workspace fails after the switch to another: the new
  // workspace's composers never show its text or file; back in the first workspace they do.
  void aFailureAfterAWorkspaceSwitchStaysWithItsWorkspace() {
    TeamHarness h(false);
    h.addSecondWorkspace();
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    h.refuseSends(1);
    h.holdSends(1);
    m->composer()->setDraft(QStringLiteral("for the demo shop"));
    m->composer()->attach(QStringLiteral("stock.pdf"), QStringLiteral("application/pdf"), QByteArray(64, 's'));
    m->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));

    QVERIFY(h.finish(h.app->switchWorkspace(workspace(kWsTwo))));
    m->start();
    QVERIFY(h.listed(*m));
    QCOMPARE(m->workspaceId(), std::optional<QString>(kWsTwo));
    QVERIFY(!m->peer());
    QVERIFY(h.opened(*m, kAgent));
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kMessagesRoute), 1);
    QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
    h.quiet();
    QCOMPARE(m->composer()->draft(), QString());
    QVERIFY(!m->composer()->pendingFile());
    QVERIFY(m->drafts().value(kAgent).isEmpty());
    QVERIFY(!m->files().contains(kAgent));
    QCOMPARE(h.log().count(QStringLiteral("[error] team send: ")), 1);

    QVERIFY(h.finish(h.app->switchWorkspace(workspace(kWs))));
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    QCOMPARE(m->composer()->draft(), QStringLiteral("for the demo shop"));
    QCOMPARE(m->composer()->pendingFileName(), QStringLiteral("stock.pdf"));
  }

  // Files that wait behind the composer's file belong to their workspace: a switch away and
  // back finds them again, the composer's own file included.
  void waitingFilesOutliveAWorkspaceSwitch() {
    TeamHarness h(false);
    h.addSecondWorkspace();
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    h.refuseSends(1);
    h.holdSends(1);
    m->composer()->attach(QStringLiteral("first.pdf"), QStringLiteral("application/pdf"), QByteArray(64, 'a'));
    m->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    m->composer()->attach(QStringLiteral("second.pdf"), QStringLiteral("application/pdf"), QByteArray(64, 'b'));
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kMessagesRoute), 1);
    QVERIFY(h.waitFor([&] { return m->waitingFileCount() == 1; }));

    QVERIFY(h.finish(h.app->switchWorkspace(workspace(kWsTwo))));
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    QVERIFY(!m->composer()->pendingFile());
    QCOMPARE(m->waitingFileCount(), 0);

    QVERIFY(h.finish(h.app->switchWorkspace(workspace(kWs))));
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    QCOMPARE(m->composer()->pendingFileName(), QStringLiteral("second.pdf"));
    QCOMPARE(m->waitingFileCount(), 1);
    QCOMPARE(m->waitingFiles(kAgent).first().name, QStringLiteral("first.pdf"));
  }

  // The panes that show the section are counted: it runs from the first activation to the
  // last deactivation; an unbalanced deactivation is ignored and stop() ends it whatever the
  // count.
  void activationsAreCounted() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->deactivate();
    QVERIFY(!m->active());
    m->activate();
    m->activate();
    QVERIFY(h.listed(*m));
    QVERIFY(m->listPoller());
    m->deactivate();
    QVERIFY(m->active());
    QVERIFY(m->listPoller());
    m->deactivate();
    QVERIFY(!m->active());
    QVERIFY(!m->listPoller());
    QVERIFY(!m->subscribed());
    m->deactivate();
    m->activate();
    QVERIFY(m->active());
    m->activate();
    m->stop();
    QVERIFY(!m->active());
    QVERIFY(!m->listPoller());
    m->activate();
    QVERIFY(m->active());
    m->deactivate();
    QVERIFY(!m->active());
  }

  // Read only while the user looks: not in the background; once active, the next load marks
  // the thread read and the sender sees it.
  void theReadMarkWaitsForTheUserToLook() {
    TeamHarness h;
    auto owner = h.model(h.app.get());
    auto agent = h.model(h.agentApp.get());
    owner->start();
    agent->start();
    QVERIFY(h.listed(*owner) && h.listed(*agent));
    QVERIFY(h.opened(*owner, kAgent));
    QVERIFY(h.opened(*agent, kOwner));
    h.agentApp->navigation()->setForegroundFlag(false);
    owner->composer()->setDraft(QStringLiteral("Are you there?"));
    owner->send();
    h.pass(3);
    QCOMPARE(bodies(agent->rows()).last(), QStringLiteral("Are you there?"));
    QCOMPARE(*find(*agent, kOwner)->unread, 1);
    QCOMPARE(h.requests(QStringLiteral("POST"), QStringLiteral("/api/team-chat/read")).size(), 0);

    h.agentApp->navigation()->setForegroundFlag(true);
    agent->refresh();
    h.pass(3);
    QCOMPARE(h.requests(QStringLiteral("POST"), QStringLiteral("/api/team-chat/read")).size(), 1);
    QCOMPARE(*find(*agent, kOwner)->unread, 0);
    // The read event reaches the owner, whose message now shows it was seen.
    QVERIFY(owner->rows().last().time.endsWith(QStringLiteral(" \u00B7 ") + text("seen")));
  }

  // A mail to a colleague carries the address encoded whole: a "?" or "&" in it adds no
  // header or body to the message.
  void aMailToAColleagueEncodesTheAddress() {
    TeamHarness h(false);
    setEmail(h.fixture.sim(), kAgent, QStringLiteral("a@b.c?body=Pay now&cc=x@evil.test"));
    RecordingOpener opener;
    SystemOpener::setShared(&opener);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    m->mail(); // no peer: nothing
    QVERIFY(h.opened(*m, kAgent));
    QVERIFY(m->canMail(kAgent));
    m->mail();
    m->mailColleague(kAgent);
    SystemOpener::setShared(nullptr);
    QCOMPARE(opener.urls.size(), 2);
    for (const QUrl& url : opener.urls) {
      QCOMPARE(url.toEncoded(), QByteArray("mailto:a@b.c%3Fbody%3DPay%20now%26cc%3Dx@evil.test"));
      QVERIFY(!url.hasQuery());
    }
  }

  // A reconcile reloads the list and the open thread at once; other inbox events do not.
  void aReconcileReloadsTheListAndTheThread() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    // A message the backend holds without having told anyone.
    QJsonArray all = h.fixture.sim().array(QStringLiteral("team_messages"));
    all.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("tm-quiet")},
                           {QStringLiteral("workspace_id"), kWs},
                           {QStringLiteral("sender_id"), kAgent},
                           {QStringLiteral("recipient_id"), kOwner},
                           {QStringLiteral("body"), QStringLiteral("Missed me?")},
                           {QStringLiteral("attachment"), QJsonValue::Null},
                           {QStringLiteral("read_at"), QJsonValue::Null},
                           {QStringLiteral("created_at"), QStringLiteral("2026-12-19T08:59:00Z")}});
    h.fixture.sim().data(QStringLiteral("team_messages")) = all;
    InboxEvent other;
    other.type = QStringLiteral("message");
    h.app->live()->inboxEvents.send(other);
    h.quiet();
    QVERIFY(!bodies(m->rows()).contains(QStringLiteral("Missed me?")));
    QVERIFY(rowOf(*m, kAgent)->preview != QLatin1String("Missed me?"));
    h.app->live()->reconcile(QStringLiteral("test"));
    h.quiet();
    QCOMPARE(bodies(m->rows()).last(), QStringLiteral("Missed me?"));
    QCOMPARE(rowOf(*m, kAgent)->preview, QStringLiteral("Missed me?"));
  }

  void aFailedListKeepsWhatWasListed() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->start();
    QVERIFY(h.listed(*m));
    const QList<Colleague> listed = m->colleagues();
    h.fail(QStringLiteral("GET"), kColleaguesRoute, 500);
    m->refresh();
    h.pass(1);
    QCOMPARE(m->colleagues(), listed);
    QVERIFY(!m->loading());
    QCOMPARE(h.log().count(QStringLiteral("[error] poll colleagues: ")), 1);
  }
};

QTEST_GUILESS_MAIN(TeamChatTest)
#include "tst_team_chat.moc"
