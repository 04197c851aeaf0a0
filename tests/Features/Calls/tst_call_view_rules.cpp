// The rules the call views bind to: the status line per phase and outcome, the clock's text,
// the transfer panel's candidates, their order and their status lines, the departments by
// channel, note bylines, the entry limits, the privacy-settings command and what a caller's
// avatar is named by.
#include <QGuiApplication>
#include <QTest>

#include "CallLook.h"
#include "CallTransferChoices.h"
#include "Core/Localization/Strings.h"
#include "DesignSystem/CallerFace.h"

namespace {
// Decodes the literal as UTF-8, which the names, Persian digits and emoji below depend on.
QString s(const char* text) { return QString::fromUtf8(text); }

// Builds a workspace member whose user id is `id` and whose own id is `id` with "m-" in front. The
// two differ on purpose of the lookups: transferCandidates expects plain ids back, so a candidate
// carrying the member id would fail there. Pass std::nullopt for a member without a role; leaving
// the argument out gives "agent".
WorkspaceMember member(const QString& id, const QString& name, std::optional<QString> role = s("agent"),
                       bool suspended = false) {
  WorkspaceMember m;
  m.id = s("m-") + id;
  m.userId = id;
  m.role = std::move(role);
  if (suspended)
    m.suspendedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  MemberProfile p;
  p.fullName = name;
  m.profile = p;
  return m;
}

// One live presence entry. Without `calls` the count stays empty, which is different from a
// reported 0; the "twice" and "adam" entries below use that form.
CallAgentPresence presence(const QString& id, std::optional<QString> status, std::optional<qint64> calls = {}) {
  CallAgentPresence p;
  p.userId = id;
  p.status = std::move(status);
  p.activeCallCount = calls;
  return p;
}

// The id doubles as the name. Each flag has three states: true, false and not said at all, and
// departmentsByChannel depends on the last two being told apart.
CallDepartment department(const QString& id, std::optional<bool> enabled, std::optional<bool> voice,
                          std::optional<bool> video) {
  CallDepartment d;
  d.id = id;
  d.name = id;
  d.enabled = enabled;
  d.ccVoiceEnabled = voice;
  d.ccVideoEnabled = video;
  return d;
}
} // namespace

// Each slot with a matching `_data` slot runs once per row of that table; the others run once.
// Nearly everything called is a static function fed with plain values, so no window, server or
// running call is needed. Only callerName builds an object, and the texts come from the shared
// string table.
class CallViewRules : public QObject {
  Q_OBJECT

private slots:
  // Phases travel as ints and are cast back in the test. The rows show which input decides in
  // which phase: the outcome once ended, `desk` while waiting, `connectedAt` once connected.
  void statusKey_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("desk");
    QTest::addColumn<bool>("connectedAt");
    QTest::addColumn<QString>("key");
    const int ended = int(LiveCall::Phase::Ended);
    QTest::newRow("hung up") << ended << s("hungUp") << false << true << s("callEnded");
    QTest::newRow("visitor left") << ended << s("visitorLeft") << false << true << s("callEnded");
    QTest::newRow("declined") << ended << s("declined") << false << false << s("callDeclined");
    QTest::newRow("expired") << ended << s("expired") << false << false << s("callNoAnswer");
    QTest::newRow("failed") << ended << s("failed") << true << false << s("callFailed");
    QTest::newRow("transferred") << ended << s("transferred") << true << true << s("callTransferredOut");
    // The same phase reads differently by where the call came from: with `desk` set, waiting is
    // shown as connecting, while the next row shows it as waiting.
    QTest::newRow("desk waiting") << int(LiveCall::Phase::Waiting) << QString() << true << false << s("connectingCall");
    QTest::newRow("conversation waiting")
        << int(LiveCall::Phase::Waiting) << QString() << false << false << s("callWaiting");
    QTest::newRow("connecting") << int(LiveCall::Phase::Connecting) << QString() << false << false
                                << s("connectingCall");
    // Being connected is not enough to start the clock: until there is a connected time the line
    // still says the call is waiting.
    QTest::newRow("connected, nobody seen")
        << int(LiveCall::Phase::Connected) << QString() << false << false << s("callWaiting");
    // An empty key means there is no status text to show, which leaves the place to the clock.
    QTest::newRow("connected, clock") << int(LiveCall::Phase::Connected) << QString() << true << true << QString();
  }
  void statusKey() {
    QFETCH(int, phase);
    QFETCH(QString, outcome);
    QFETCH(bool, desk);
    QFETCH(bool, connectedAt);
    QFETCH(QString, key);
    QCOMPARE(LiveCall::statusKey(LiveCall::Phase(phase), outcome, desk, connectedAt), key);
  }

  // A room trying again shows so while the call is in it; the end still shows its outcome.
  void statusKeyWhileReconnecting_data() {
    // There is no `desk` column here, as the test passes false for every row.
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("connectedAt");
    QTest::addColumn<QString>("key");
    QTest::newRow("connected, clock") << int(LiveCall::Phase::Connected) << QString() << true << s("callReconnecting");
    QTest::newRow("connected, nobody seen")
        << int(LiveCall::Phase::Connected) << QString() << false << s("callReconnecting");
    QTest::newRow("connecting") << int(LiveCall::Phase::Connecting) << QString() << false << s("callReconnecting");
    QTest::newRow("ended") << int(LiveCall::Phase::Ended) << s("visitorLeft") << true << s("callEnded");
    // Waiting keeps its own text even with the reconnecting flag set, because the call is not in a
    // room yet.
    QTest::newRow("waiting") << int(LiveCall::Phase::Waiting) << QString() << false << s("callWaiting");
  }
  void statusKeyWhileReconnecting() {
    QFETCH(int, phase);
    QFETCH(QString, outcome);
    QFETCH(bool, connectedAt);
    QFETCH(QString, key);
    // The last argument is the reconnecting flag, which statusKey above leaves out.
    QCOMPARE(LiveCall::statusKey(LiveCall::Phase(phase), outcome, false, connectedAt, true), key);
    // A text equal to its own key would mean the key reached the screen untranslated, so each of
    // the three languages must give something else.
    for (Language::Value language : {Language::en, Language::fa, Language::tr})
      QVERIFY(Strings(language, Strings::shared()).get(s("callReconnecting")) != s("callReconnecting"));
  }

  // Start and now are offsets in milliseconds from one base time, so a row can also put now before
  // the start.
  void clock_data() {
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << qint64(0) << int(Language::en) << s("00:00");
    // 59999 ms is cut to 59 whole seconds; rounding would give 60 and show 01:00 a moment early.
    QTest::newRow("fraction dropped") << qint64(0) << qint64(59999) << int(Language::en) << s("00:59");
    QTest::newRow("59:59") << qint64(0) << qint64(3599 * 1000 + 999) << int(Language::en) << s("59:59");
    QTest::newRow("01:00:00") << qint64(0) << qint64(3600 * 1000) << int(Language::en) << s("01:00:00");
    // 100 * 3600 + 61 seconds is 100 hours, 1 minute and 1 second. Hours neither wrap at 24 nor
    // stop at two digits.
    QTest::newRow("hours go on") << qint64(0) << qint64((100 * 3600 + 61) * 1000) << int(Language::tr)
                                 << s("100:01:01");
    // Now is 4000 ms before the start, as when a clock is set back or two machines disagree. The
    // text stays at zero and shows no minus sign.
    QTest::newRow("before the start") << qint64(5000) << qint64(1000) << int(Language::en) << s("00:00");
    // Less than a second early is its own case, since -500 ms could round to -1 second or to zero
    // depending on how it is divided.
    QTest::newRow("just before the start") << qint64(1000) << qint64(500) << int(Language::en) << s("00:00");
    // 3605 seconds is 1 hour and 5 seconds: the digits change to Persian but the order of the
    // fields does not.
    QTest::newRow("Persian") << qint64(0) << qint64(3600 * 1000 + 5000) << int(Language::fa) << s("۰۱:۰۰:۰۵");
  }
  void clock() {
    QFETCH(qint64, startMs);
    QFETCH(qint64, nowMs);
    QFETCH(int, language);
    QFETCH(QString, text);
    // A fixed UTC base keeps the result independent of the machine's time zone and of daylight
    // saving changes.
    const QDateTime base(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC);
    const qint64 elapsed = LiveCall::elapsedAt(base.addMSecs(startMs), base.addMSecs(nowMs));
    QCOMPARE(LiveCall::clockText(elapsed, Language::Value(language)), text);
  }

  // Zoë available, adam away, Bob busy, Carl without presence, Dana "online": Zoë, Bob, adam,
  // then Carl and Dana by name (both offline).
  void transferRanking() {
    // The input order is neither the expected order nor its reverse, so a list passed through
    // unsorted fails. Zoë would come last by name, so her first place can only come from her
    // status.
    const QList<WorkspaceMember> members{member(s("dana"), s("Dana")), member(s("carl"), s("Carl")),
                                         member(s("adam"), s("adam")), member(s("bob"), s("Bob")),
                                         member(s("zoe"), s("Zoë"))};
    const QList<CallAgentPresence> live{presence(s("zoe"), s("available")), presence(s("adam"), s("away")),
                                        presence(s("bob"), s("busy"), 2), presence(s("dana"), s("online"))};
    QStringList order;
    // std::nullopt says there is no own user to leave out.
    for (const auto& p : CallTransferChoices::candidates(members, live, std::nullopt, Language::en))
      order << p.name;
    QCOMPARE(order, (QStringList{s("Zoë"), s("Bob"), s("adam"), s("Carl"), s("Dana")}));
  }

  void transferCandidates() {
    // Each member stands for one rule. A missing role is accepted, but "viewer" is not, and
    // neither is "Admin": role names are matched by exact case.
    const QList<WorkspaceMember> members{member(s("me"), s("Me")),
                                         member(s("norole"), s("No Role"), std::nullopt),
                                         member(s("viewer"), s("Viewer"), s("viewer")),
                                         member(s("Admin"), s("Cased"), s("Admin")),
                                         member(s("gone"), s("Gone"), s("agent"), true),
                                         member(s("lead"), s("Lead"), s("team_lead")),
                                         member(s("twice"), s("Twice"))};
    // Two entries for one member that disagree in both status and count, so the checks below tell
    // which one was used.
    const QList<CallAgentPresence> live{presence(s("twice"), s("busy"), 3), presence(s("twice"), s("available"))};
    const auto people = CallTransferChoices::candidates(members, live, s("me"), Language::en);
    QStringList ids;
    for (const auto& p : people)
      ids << p.id;
    // The first presence entry of a member counts; no self, no suspended, no unknown role.
    QCOMPARE(ids, (QStringList{s("twice"), s("lead"), s("norole")}));
    // Busy ranks before offline, which puts "twice" first; "lead" and "norole" are both offline
    // and follow by name, Lead before No Role.
    QCOMPARE(people.first().status, s("busy"));
    QCOMPARE(people.first().calls, 3);
    // A member without a presence entry gets real values, offline and 0 calls, not empty ones.
    QCOMPARE(people.at(1).status, s("offline"));
    QCOMPARE(people.at(1).calls, 0);
  }

  // The expected text is the translated status plus `suffix`, where the suffix is a middle dot and
  // the call count in the language's own digits.
  void transferStatusText_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("calls");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("busy with 3, Persian")
        << s("busy") << qint64(3) << int(Language::fa) << s("callAgentBusy") << s(" · ۳");
    // A count of zero adds nothing, not even the separator, although the status is busy.
    QTest::newRow("busy with none") << s("busy") << qint64(0) << int(Language::en) << s("callAgentBusy") << QString();
    // The count follows the number of calls and not the status, so an available agent with one
    // call shows it too.
    QTest::newRow("available with 1") << s("available") << qint64(1) << int(Language::en) << s("callAgentAvailable")
                                      << s(" · 1");
    QTest::newRow("anything else") << s("online") << qint64(0) << int(Language::tr) << s("callAgentOffline")
                                   << QString();
  }
  void transferStatusText() {
    QFETCH(QString, status);
    QFETCH(qint64, calls);
    QFETCH(int, language);
    QFETCH(QString, key);
    QFETCH(QString, suffix);
    const Strings strings(Language::Value(language), Strings::shared());
    const CallTransferChoices::Person person{s("x"), s("X"), status, calls};
    const QString text = CallTransferChoices::statusText(person, strings);
    QCOMPARE(text, strings.get(key) + suffix);
    // If the lookup gave back the key itself, both sides of the comparison above would still
    // agree; this check catches that.
    QVERIFY(strings.get(key) != key);
  }

  // Only an explicit false takes a department out. "off" has both channels on but is disabled, so
  // it is offered for neither; "unflagged" says nothing and is offered for both. The results keep
  // the input order.
  void departmentsByChannel() {
    const QList<CallDepartment> all{department(s("voiceOnly"), true, true, false),
                                    department(s("unflagged"), std::nullopt, std::nullopt, std::nullopt),
                                    department(s("off"), false, true, true), department(s("both"), true, true, true),
                                    department(s("videoOnly"), std::nullopt, false, true)};
    auto ids = [](const QList<CallDepartment>& list) {
      QStringList out;
      for (const auto& d : list)
        out << d.id;
      return out;
    };
    QCOMPARE(ids(CallTransferChoices::offered(all, s("video"))),
             (QStringList{s("unflagged"), s("both"), s("videoOnly")}));
    // The audio channel is decided by the voice flag, so "videoOnly" drops out here and
    // "voiceOnly" comes in.
    QCOMPARE(ids(CallTransferChoices::offered(all, s("audio"))),
             (QStringList{s("voiceOnly"), s("unflagged"), s("both")}));
  }

  // The first argument tells whether the id is a department's or a person's, and so which list is
  // searched.
  void transferTargetName() {
    const Strings strings(Language::en, Strings::shared());
    CallDepartment unnamed = department(s("d1"), true, true, true);
    // A department found without a name falls back to the general departments text, while an
    // unknown person below gives an empty string.
    unnamed.name.reset();
    QCOMPARE(CallTransferChoices::targetName(true, s("d1"), {unnamed}, {}, strings),
             strings.get(s("callTransferDepartments")));
    QCOMPARE(CallTransferChoices::targetName(false, s("bob"), {}, {{s("bob"), s("Bob"), s("busy"), 0}}, strings),
             s("Bob"));
    QCOMPARE(CallTransferChoices::targetName(false, s("nobody"), {}, {}, strings), QString());
  }

  void byline_data() {
    QTest::addColumn<QString>("author");
    QTest::addColumn<int>("daysAgo"); // -1: no time
    QTest::addColumn<QString>("expected");
    QTest::newRow("neither") << QString() << -1 << QString();
    QTest::newRow("author only") << s("Sara") << -1 << s("Sara");
    // For yesterday the day's word replaces the time; only today's note shows 09:30.
    QTest::newRow("yesterday") << s("Sara") << 1
                               << s("Sara · ") + Strings(Language::en, Strings::shared()).get(s("yesterday"));
    QTest::newRow("today") << s("Sara") << 0 << s("Sara · ") + s("09:30");
    // Without an author the separator goes too, so the line does not begin with a dot.
    QTest::newRow("time only") << QString() << 0 << s("09:30");
  }
  void byline() {
    QFETCH(QString, author);
    QFETCH(int, daysAgo);
    QFETCH(QString, expected);
    // Now is fixed at noon, so the result does not depend on when the test runs. Yesterday's note
    // at 09:30 is 26.5 hours old and today's is 2.5 hours old. Both times are local, as the day a
    // note belongs to is the reader's.
    const QDateTime now(QDate(2026, 12, 19), QTime(12, 0), Qt::LocalTime);
    std::optional<QDateTime> at;
    if (daysAgo >= 0)
      at = QDateTime(now.date().addDays(-daysAgo), QTime(9, 30), Qt::LocalTime);
    // The table writes a missing author as an empty string; the function takes it as an empty
    // optional.
    const std::optional<QString> who = author.isEmpty() ? std::nullopt : std::optional<QString>(author);
    QCOMPARE(CallLook::byline(who, at, now, Strings(Language::en, Strings::shared())), expected);
  }

  void limits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2001 letters") << QString(2001, QLatin1Char('a')) << 2000 << QString(2000, QLatin1Char('a'));
    QTest::newRow("exactly 2000") << QString(2000, QLatin1Char('b')) << 2000 << QString(2000, QLatin1Char('b'));
    // Each family emoji is several code units but one character.
    const QString family = s("👨‍👩‍👧");
    // One family is three emoji of two code units each and two joiners, 8 units in all. Three of
    // them clipped to 2 keep 16 units; counting units would cut inside the first family and leave
    // one person of it.
    QTest::newRow("graphemes, not units") << family.repeated(3) << 2 << family.repeated(2);
    QTest::newRow("250 into 200") << QString(250, QLatin1Char('r')) << 200 << QString(200, QLatin1Char('r'));
  }
  void limits() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(CallLook::clipGraphemes(text, limit), expected);
  }

  // The program's path is handed in and the command is only compared, not run, so the rows cover
  // both a desktop with the settings program and one without it.
  void privacySettings_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("command");
    const QString gcc = s("/usr/bin/gnome-control-center");
    QTest::newRow("camera") << int(LiveCall::Device::Video) << gcc << QStringList{gcc, s("camera")};
    QTest::newRow("microphone") << int(LiveCall::Device::Audio) << gcc << QStringList{gcc, s("microphone")};
    // With no program the command is an empty list, not a list holding an empty program name.
    QTest::newRow("no settings program") << int(LiveCall::Device::Video) << QString() << QStringList();
  }
  void privacySettings() {
    QFETCH(int, device);
    QFETCH(QString, program);
    QFETCH(QStringList, command);
    QCOMPARE(CallLook::privacySettingsCommand(LiveCall::Device(device), program), command);
  }

  // One cause, one notice: a refused device's warning gives way to the permission notice.
  void warningBesidePermission_data() {
    // `blocked` is the refused device as an int, with None for nothing refused.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("blocked");
    QTest::addColumn<bool>("shown");
    const int none = int(LiveCall::Device::None), audio = int(LiveCall::Device::Audio),
              video = int(LiveCall::Device::Video);
    QTest::newRow("no warning") << QString() << none << false;
    QTest::newRow("microphone failed") << s("callNoMicrophone") << none << true;
    QTest::newRow("camera failed") << s("callNoCamera") << none << true;
    QTest::newRow("microphone refused") << s("callNoMicrophone") << audio << false;
    QTest::newRow("camera refused") << s("callNoCamera") << video << false;
    // Both devices are refused but only the microphone is reported in `blocked`. The camera's
    // warning must still give way, so matching the warning to the reported device would be too
    // narrow.
    QTest::newRow("both refused") << s("callNoCamera") << audio << false;
    QTest::newRow("relay, nothing refused") << s("callRelayWarning") << none << true;
    // The relay warning has a different cause than a refused device, so it stays beside the
    // permission notice.
    QTest::newRow("relay, microphone refused") << s("callRelayWarning") << audio << true;
  }
  void warningBesidePermission() {
    QFETCH(QString, key);
    QFETCH(int, blocked);
    QFETCH(bool, shown);
    QCOMPARE(CallLook::showsWarning(key, blocked), shown);
  }

  void noteKeys_data() {
    // `field` means the key is left to the text field; the other two actions are taken over by the
    // note entry.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("action");
    const int send = int(CallLook::NoteKey::send), lineBreak = int(CallLook::NoteKey::lineBreak),
              field = int(CallLook::NoteKey::field);
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << send;
    // The keypad's Enter arrives with KeypadModifier set, so comparing the modifiers with
    // NoModifier would miss it.
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << send;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << lineBreak;
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier) << lineBreak;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << lineBreak;
    // Control does not turn Return into a line break; only Shift and Alt do in these rows.
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << send;
    // Shift matters only together with Return or Enter; a capital letter is ordinary typing.
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << field;
    QTest::newRow("Home") << int(Qt::Key_Home) << int(Qt::NoModifier) << field;
  }
  void noteKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, action);
    QCOMPARE(int(CallLook::noteKey(key, Qt::KeyboardModifiers(modifiers))), action);
    // The return value tells whether the key was taken, and must agree with noteKey. It does so
    // even with a null first argument, when there is nothing to put a line break into.
    QCOMPARE(CallLook::noteKeyPressed(nullptr, key, modifiers), action != int(CallLook::NoteKey::field));
  }

  // A caller is named by the call, else by the session id (the call's, else the one given),
  // else by the call's id; with neither call nor session it has no name.
  void callerName_data() {
    // QVariant columns let a row hold an invalid value for "no call", "no session" or "no name",
    // which an empty string could not express.
    QTest::addColumn<QVariant>("call");
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QVariant>("session");
    QTest::addColumn<QVariant>("name");
    const QVariantMap full{{s("id"), s("call-1")}, {s("visitorName"), s("Maryam")}, {s("visitorSessionId"), s("s-1")}};
    QVariantMap unnamed = full;
    unnamed.remove(s("visitorName"));
    const QVariantMap bare{{s("id"), s("call-1")}};
    QTest::newRow("named") << QVariant(full) << s("s-2") << QVariant(s("s-1")) << QVariant(s("Maryam"));
    // Both sessions are present and differ: the call's own s-1 wins over the given s-2.
    QTest::newRow("by the call's session") << QVariant(unnamed) << s("s-2") << QVariant(s("s-1")) << QVariant(s("s-1"));
    QTest::newRow("by the given session") << QVariant(bare) << s("s-2") << QVariant(s("s-2")) << QVariant(s("s-2"));
    // The call id serves as a name only; the session stays empty and is not filled from it.
    QTest::newRow("by the call id") << QVariant(bare) << QString() << QVariant() << QVariant(s("call-1"));
    QTest::newRow("session without call") << QVariant() << s("s-2") << QVariant(s("s-2")) << QVariant(s("s-2"));
    QTest::newRow("nothing") << QVariant() << QString() << QVariant() << QVariant();
  }
  void callerName() {
    QFETCH(QVariant, call);
    QFETCH(QString, sessionId);
    QFETCH(QVariant, session);
    QFETCH(QVariant, name);
    CallerFace face;
    face.setCall(call);
    face.setSessionId(sessionId);
    // An invalid QVariant turns into an empty map, so the null pointer below is what says that
    // there is no call at all.
    const QVariantMap record = call.toMap();
    const auto sid = CallerFace::sessionOf(call.isValid() ? &record : nullptr, sessionId);
    QCOMPARE(sid ? QVariant(*sid) : QVariant(), session);
    QCOMPARE(face.name(), name);
    // No record here carries an email, so it must stay invalid in every row, whatever the name was
    // taken from.
    QCOMPARE(face.email(), QVariant());
  }
};

// Creates the application object and runs the slots. The generated include after it is needed
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(CallViewRules)
#include "tst_call_view_rules.moc"
