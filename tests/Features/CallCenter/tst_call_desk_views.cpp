// The call desk as the shell shows it (list column and detail pane over one desk model, the
// in-process simulator and the virtual clock): its screens in English, Persian and Turkish,
// light and dark, wide and narrow; the wait pills turning on the clock; and the agent's work
// done through the views: accept, reject from the row menu, end, spam, a note.
#include "Core/Localization/Digits.h"
#include "DeskFixture.h"
#include "Services/Text.h"
#include "ViewSupport.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

using namespace desk_testing;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

QQuickItem* find(QQuickItem* root, const QString& name) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

void findAll(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      out << child;
    findAll(child, name, out);
  }
}

// Controls and list rows that a screen reader would meet without a name.
const QList<QAccessible::Role> kNamedRoles{QAccessible::Button,     QAccessible::PushButton,  QAccessible::ListItem,
                                           QAccessible::PageTab,    QAccessible::List,        QAccessible::CheckBox,
                                           QAccessible::ButtonMenu, QAccessible::EditableText};

// The desk of a signed-in operator in a language, and its two panes in a window.
struct Views {
  Desk d;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QString language;
  bool dark = false;

  bool open(const QString& lang = s("en"), bool isDark = false, QSize size = {1400, 900},
            const std::function<void(Desk&)>& before = {}) {
    language = lang;
    dark = isDark;
    if (!d.open())
      return false;
    if (before)
      before(d);
    CallCenterInputs in = d.inputs();
    in.strings = Strings(*Language::fromRaw(lang));
    d.model->setInputs(in);
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine,
                            QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/CallCenter/CallDeskHost.qml")));
    if (!component.isReady()) {
      qWarning().noquote() << component.errorString();
      return false;
    }
    QObject* root = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(d.model.get())},
                                                           {"language", lang},
                                                           {"dark", isDark},
                                                           {"width", size.width()},
                                                           {"height", size.height()}});
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return false;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
      return false;
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window.get()))
      qWarning() << "the window did not become active";
    settle();
    return d.model->viewers() == 2 && d.queuePolled();
  }
  ~Views() {
    window.reset();
    testing::settle();
  }

  CallCenterModel& m() { return *d.model; }
  QQuickItem* item(const QString& name) const { return find(window->contentItem(), name); }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      d.h.time.clock.advance(0);
      QTest::qWait(10);
    }
    viewtest::settle(*window);
  }
  bool click(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
    QQuickItem* target = item(name);
    if (!target)
      return false;
    viewtest::clickCentre(target, button);
    settle();
    return true;
  }
  // Waits until the selected call's timeline, notes and earlier calls are in.
  bool detailLoaded() {
    const bool done = d.h.waitFor([&] {
      return m().selection()->eventsLoaded() && m().selection()->notesLoaded() && m().selection()->previousLoaded() &&
             !m().selection()->previousLoading();
    });
    settle();
    return done;
  }
  QImage shot(const QString& scene) {
    settle();
    return viewtest::screenshot(*window, s("calldesk-") + scene + QLatin1Char('-') + language +
                                             (dark ? s("-dark") : s("-light")));
  }
  // The list items met are counted, so a walk that reached nothing cannot pass.
  QStringList unnamedControls() const {
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(window.get()), kNamedRoles);
    QStringList out = walk.unnamed;
    const int rows = int(walk.rows.size());
    if (rows < 3)
      out << QStringLiteral("only %1 list items reached").arg(rows);
    return out;
  }
  QString stat(const QString& key) {
    QQuickItem* tile = item(s("stat-") + key);
    return tile ? tile->property("modelData").toMap().value(s("value")).toString() : QString();
  }
};

// A fourth waiting caller beside the demo's three.
void addCaller(Desk& d, const QString& id, const QString& name) {
  QJsonArray queue = d.sim().array(QStringLiteral("call_queue"));
  QJsonObject e = queue.first().toObject();
  e.insert(QStringLiteral("id"), QStringLiteral("q-") + id);
  e.insert(QStringLiteral("call_session_id"), id);
  e.insert(QStringLiteral("visitor_name"), name);
  e.remove(QStringLiteral("call_session"));
  queue.append(e);
  d.sim().data(QStringLiteral("call_queue")) = queue;
  QJsonObject call = d.callRecord(e.value(QStringLiteral("call_session_id")).toString().isEmpty()
                                      ? QStringLiteral("call-2101")
                                      : queue.first().toObject().value(QStringLiteral("call_session_id")).toString());
  call.insert(QStringLiteral("id"), id);
  call.insert(QStringLiteral("visitor_name"), name);
  QJsonArray calls = d.sim().array(QStringLiteral("calls"));
  calls.append(call);
  d.sim().data(QStringLiteral("calls")) = calls;
}
} // namespace

class CallDeskViewsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    QAccessible::setActive(true);
  }

  // Every screen of the desk in one language and appearance, each looked at after the run.
  void screens_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("en light") << s("en") << false << 1400;
    QTest::newRow("en dark") << s("en") << true << 1400;
    QTest::newRow("fa light") << s("fa") << false << 1400;
    QTest::newRow("fa dark") << s("fa") << true << 1400;
    QTest::newRow("tr light") << s("tr") << false << 1400;
    QTest::newRow("en narrow") << s("en") << false << 900;
  }
  void screens() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(int, width);
    viewtest::WarningTrap warnings;
    Views v;
    QVERIFY(v.open(language, dark, {width, 860}));
    CallCenterModel& m = v.m();
    const QString suffix = width < 1000 ? s("-narrow") : QString();
    v.d.waitingFor(s("call-2101"), 45);
    v.d.waitingFor(s("call-2102"), 95);
    v.d.waitingFor(s("call-2103"), 200);
    QVERIFY(v.d.queuePolled());
    QVERIFY(m.queue()->waitingCount() > 0);
    QVERIFY(v.d.h.waitFor([&] { return !m.loading(); }));
    v.settle();
    if (language == QLatin1String("fa"))
      QVERIFY2(v.stat(s("ccWaiting")).contains(QChar(0x06F0 + m.queue()->waitingCount())),
               qPrintable(v.stat(s("ccWaiting"))));
    v.shot(s("queue-none") + suffix);
    // In the shell's list column the desk's title and the counters' labels are whole.
    QList<QQuickItem*> labels;
    findAll(v.window->contentItem(), s("statLabel"), labels);
    QCOMPARE(labels.size(), 6);
    labels << v.item(s("deskTitle"));
    for (QQuickItem* label : labels)
      QVERIFY2(label && !label->property("truncated").toBool(),
               qPrintable(label ? label->property("text").toString() : s("no title")));

    // A waiting call: reject and accept on its card, its timeline and notes.
    QVERIFY(v.click(s("queueRow-call-2102")));
    QCOMPARE(m.selection()->selectedId(), s("call-2102"));
    QVERIFY(v.detailLoaded());
    QVERIFY(v.item(s("acceptButton")) && v.item(s("rejectButton")));
    QVERIFY(!v.item(s("endButton")));
    QVERIFY(v.item(s("waitLine")));
    v.shot(s("queued") + suffix);

    // The notes composer with a draft.
    m.actions()->setNoteDraft(s("Asked for a callback tomorrow morning.\nPrefers e-mail."));
    v.settle();
    QQuickItem* notes = v.item(s("notesSection"));
    QVERIFY(notes);
    QQuickItem* scroller = v.item(s("callView"));
    QVERIFY(scroller);
    if (QQuickItem* flick = scroller->property("contentItem").value<QQuickItem*>())
      flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toDouble() - flick->height()));
    v.shot(s("notes") + suffix);

    // A call of the history.
    m.queue()->setShowHistory(true);
    QVERIFY(v.d.h.waitFor([&] { return m.queue()->historyLoaded() && !m.queue()->historyLoading(); }));
    v.settle();
    QVERIFY(m.queue()->history()->rowCount() > 0);
    QVERIFY(v.click(s("historyRow-") + m.queue()->history()->calls().first().id));
    QVERIFY(v.detailLoaded());
    QVERIFY(v.item(s("spamButton")));
    QVERIFY(!v.item(s("acceptButton")));
    // A phone number keeps its order in right-to-left text.
    QList<QQuickItem*> values;
    findAll(v.window->contentItem(), s("infoValue"), values);
    QVERIFY(std::any_of(values.begin(), values.end(), [](QQuickItem* value) {
      return value->property("text").toString().startsWith(QStringLiteral("\u200e\u2066+"));
    }));
    v.shot(s("history") + suffix);

    // The queue emptied.
    m.queue()->setShowHistory(false);
    v.d.sim().data(QStringLiteral("call_queue")) = QJsonArray();
    QVERIFY(v.d.queuePolled());
    v.settle();
    QCOMPARE(m.queue()->rows()->rowCount(), 0);
    QVERIFY(v.item(s("listEmpty")));
    QVERIFY(!v.item(s("waitingBadge"))); // nothing below one
    v.shot(s("queue-empty") + suffix);

    QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join(QLatin1Char('\n'))));
  }

  // Server texts of a megabyte, or with direction overrides: the queue row, the caller card,
  // the call's facts, its notes and the history row lay them out cut, names in their own
  // isolate with the overrides taken out, and the desk still answers.
  void hugeAndHostileTexts_data() { viewtest::hostileTextRows(); }
  void hugeAndHostileTexts() {
    QFETCH(QString, text);
    QFETCH(QString, shownName);
    Views v;
    QVERIFY(v.open(s("en"), false, {1400, 900}, [&](Desk& d) {
      for (const QString& call : {s("call-2102"), s("call-2001")})
        d.patchCall(call, {{s("visitor_name"), text},
                           {s("visitor_email"), text},
                           {s("subject"), text},
                           {s("page_title"), text},
                           {s("page_url"), s("https://shop.example/") + text}});
      QJsonObject center = d.sim().data(s("call_center")).toObject();
      QJsonObject notes = center.value(s("notes")).toObject();
      notes.insert(s("call-2102"), QJsonArray{QJsonObject{{s("id"), s("call-2102-n1")},
                                                          {s("note"), text},
                                                          {s("author_name"), text},
                                                          {s("created_at"), s("2026-12-19T03:13:00Z")}}});
      center.insert(s("notes"), notes);
      d.sim().data(s("call_center")) = center;
    }));
    const auto texts = [&](const char* name) {
      QList<QQuickItem*> found;
      findAll(v.window->contentItem(), s(name), found);
      QStringList out;
      for (QQuickItem* item : found)
        out << item->property("text").toString();
      return out;
    };
    // Cut, and for a line also without the override; a wrapping note keeps its controls.
    const auto laidOut = [&](const char* name, qsizetype limit) {
      const QStringList all = texts(name);
      if (all.isEmpty())
        return QStringLiteral("no %1").arg(QLatin1String(name));
      for (const QString& t : all)
        if (t.size() > limit + 4 || (limit == Text::kLineLength && t.contains(QChar(0x202E))))
          return QStringLiteral("%1: %2 units, %3").arg(QLatin1String(name)).arg(t.size()).arg(t.left(40));
      return QString();
    };
    QVERIFY(v.click(s("queueRow-call-2102")));
    QVERIFY(v.detailLoaded());
    QVERIFY(texts("queueName").contains(shownName));
    QCOMPARE(texts("callerName"), QStringList{shownName});
    for (const auto& [name, limit] :
         {std::pair{"queueDetail", Text::kLineLength}, std::pair{"infoValue", Text::kLineLength},
          std::pair{"noteHeader", Text::kLineLength}, std::pair{"noteText", Text::kLinesLength}})
      QVERIFY2(laidOut(name, limit).isEmpty(), qPrintable(laidOut(name, limit)));
    QVERIFY(texts("infoValue").contains(shownName));
    v.shot(s("hostile-") + QString::fromLatin1(QTest::currentDataTag()));

    v.m().queue()->setShowHistory(true);
    QVERIFY(v.d.h.waitFor([&] { return v.m().queue()->historyLoaded() && !v.m().queue()->historyLoading(); }));
    v.settle();
    QVERIFY(texts("historyName").contains(shownName));
    QVERIFY2(laidOut("historyName", Text::kLineLength).isEmpty(),
             qPrintable(laidOut("historyName", Text::kLineLength)));
  }

  // Before the first overview the backend's three counters read "—" and no service chip shows;
  // the queue's own counts are there, in the language's digits.
  void countersBeforeTheOverview_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << s("en");
    QTest::newRow("fa") << s("fa");
  }
  // The notice's close button takes it away.
  void theNoticeClosesFromItsBar() {
    Views v;
    QVERIFY(v.open());
    CallCenterModel& m = v.m();
    m.setNotice(Notice::error(s("The note was not saved")));
    v.settle();
    QVERIFY(v.click(s("bannerClose")));
    QVERIFY(!m.notice().shown());
  }

  void countersBeforeTheOverview() {
    QFETCH(QString, language);
    Views v;
    QVERIFY(
        v.open(language, false, {1400, 900}, [](Desk& d) { d.hold(s("GET"), s("/api/call-center/overview"), 100); }));
    QVERIFY(v.m().loading());
    for (const char* key : {"ccActive", "ccMissedToday", "ccToday"})
      QCOMPARE(v.stat(s(key)), s("\u2014"));
    const QString waiting = QString::number(v.m().queue()->waitingCount());
    QCOMPARE(v.stat(s("ccWaiting")),
             language == QLatin1String("fa") ? QString(QChar(0x06F0 + waiting.toInt())) : waiting);
    QVERIFY(!v.item(s("serviceChip")));
  }

  // A change of language redraws every counter in its digits, the longest wait too, though
  // the wait itself has not changed.
  void countersFollowTheLanguage() {
    Views v;
    QVERIFY(v.open(s("en")));
    const QString before = v.stat(s("ccLongestWait"));
    QVERIFY2(before.contains(QLatin1Char(':')) && before.at(0).isDigit() && before.at(0).unicode() < 0x80,
             qPrintable(before));
    CallCenterInputs in = v.d.inputs();
    in.strings = Strings(Language::fa);
    v.m().setInputs(in);
    v.window->setProperty("language", s("fa"));
    v.settle();
    QCOMPARE(v.stat(s("ccLongestWait")), Digits::localize(before, Language::fa));
    QVERIFY(v.stat(s("ccWaiting")).at(0).unicode() >= 0x06F0);
  }

  // Every control and row has a name a screen reader reads.
  void everyControlIsNamed() {
    Views v;
    QVERIFY(v.open());
    QVERIFY(v.click(s("queueRow-call-2102")));
    QVERIFY(v.detailLoaded());
    const QStringList missing = v.unnamedControls();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
  }

  // The pills at 59, 61, 179 and 181 s, and again two seconds later on the desk's clock alone.
  void waitPillsTurnOnTheClock() {
    Views v;
    QVERIFY(v.open());
    CallCenterModel& m = v.m();
    addCaller(v.d, s("call-2199"), s("Late Caller"));
    const QList<QPair<QString, double>> ages{
        {s("call-2101"), 59}, {s("call-2102"), 61}, {s("call-2103"), 179}, {s("call-2199"), 181}};
    for (const auto& [id, age] : ages)
      v.d.waitingFor(id, age);
    QVERIFY(v.d.queuePolled());
    v.settle();
    const auto levels = [&] {
      QStringList out;
      for (const auto& [id, age] : ages) {
        QQuickItem* row = v.item(s("queueRow-") + id);
        QQuickItem* pill = row ? find(row, s("waitPill")) : nullptr;
        out << (pill ? pill->property("level").toString() : s("none"));
        // The fill is the level's soft colour of the palette.
        if (pill && pill->property("color").value<QColor>() != pill->property("ink").value<QColor>())
          continue;
        out.last() += s(" (no fill)");
      }
      return out;
    };
    QVERIFY2(m.queue()->isQueued(s("call-2199")),
             qPrintable(v.d.sim().array(QStringLiteral("call_queue")).last().toObject().keys().join(',')));
    QCOMPARE(levels(), (QStringList{s("success"), s("warning"), s("warning"), s("danger")}));
    v.d.h.pass(2, 1);
    v.settle();
    QCOMPARE(levels(), (QStringList{s("warning"), s("warning"), s("danger"), s("danger")}));
    QCOMPARE(m.queue()->slaBreached(), 2);
  }

  // The queue list's keys: the arrows pick the next or previous row (the ends stay), Escape
  // leaves the selection as it is, since choosing nothing changes nothing, and is passed on.
  void keysOnTheQueue_data() {
    QTest::addColumn<int>("start"); // the row selected first; -1 none, -2 the last
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("picked"); // the row selected after the key, in the same terms
    QTest::addColumn<int>("passedOn");
    QTest::newRow("down, none selected") << -1 << int(Qt::Key_Down) << 0 << 0;
    QTest::newRow("up, none selected") << -1 << int(Qt::Key_Up) << -2 << 0;
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1 << 0;
    QTest::newRow("up") << 1 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("down on the last") << -2 << int(Qt::Key_Down) << -2 << 0;
    QTest::newRow("up on the first") << 0 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("escape, a call selected") << 1 << int(Qt::Key_Escape) << 1 << 1;
    QTest::newRow("escape, none selected") << -1 << int(Qt::Key_Escape) << -1 << 1;
  }
  void keysOnTheQueue() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, picked);
    QFETCH(int, passedOn);
    Views v;
    QVERIFY(v.open());
    CallCenterModel& m = v.m();
    const QStringList ids = m.queue()->ids();
    QCOMPARE(ids.size(), 3);
    const auto idAt = [&](int row) { return row == -1 ? QString() : ids.at(row == -2 ? ids.size() - 1 : row); };
    if (start != -1)
      m.selection()->select(idAt(start));
    QQuickItem* list = v.item(s("queueList"));
    QVERIFY(list);
    list->forceActiveFocus();
    v.settle();
    QVERIFY(list->hasActiveFocus());
    QTest::keyClick(v.window.get(), Qt::Key(key));
    v.settle();
    QCOMPARE(m.selection()->selectedId(), idAt(picked));
    QCOMPARE(v.window->property("escapesPassedOn").toInt(), passedOn);
    // The pane shows the selected call, or the empty state.
    QCOMPARE(v.item(s("callView")) != nullptr, picked != -1);
    QCOMPARE(v.item(s("noCallSelected")) != nullptr, picked == -1);
  }

  // Accept from the card, reject from the row menu, end, spam and a note, through the views.
  void theAgentWorksTheQueue() {
    Views v;
    QVERIFY(v.open());
    CallCenterModel& m = v.m();
    Desk& d = v.d;

    // Reject from the right-click menu of a row that is not selected: it is selected first.
    QVERIFY(v.click(s("queueRow-call-2101"), Qt::RightButton));
    QVERIFY(v.click(s("rejectRow")));
    QCOMPARE(m.selection()->selectedId(), s("call-2101"));
    QVERIFY(d.h.waitFor([&] { return d.count(s("POST"), d.callPath(s("call-2101"), s("reject"))) == 1; }));

    // Accept on the card: one accept, the call is handed to the coordinator, End shows.
    QVERIFY(v.click(s("queueRow-call-2102")));
    QVERIFY(v.detailLoaded());
    QVERIFY(!v.item(s("acceptProgress")));
    // While the backend answers, the button spins beside "answering".
    const QString acceptRoute = s("/api/call-center/calls/:id/accept");
    d.hold(s("POST"), acceptRoute);
    QVERIFY(v.click(s("acceptButton")));
    QVERIFY(d.h.waitFor([&] { return m.actions()->accepting() && d.sim().heldCount() == 1; }));
    v.settle();
    QQuickItem* progress = v.item(s("acceptProgress"));
    QVERIFY(progress);
    QVERIFY(progress->property("running").toBool());
    QCOMPARE(v.item(s("acceptButton"))->property("text").toString(), Strings(Language::en).get(s("ccAnswering")));
    v.shot(s("answering"));
    QCOMPARE(d.sim().release(s("POST"), acceptRoute), 1);
    QVERIFY(d.h.waitFor(
        [&] { return m.actions()->onCallId() == QLatin1String("call-2102") && !m.actions()->accepting(); }));
    QCOMPARE(d.count(s("POST"), d.callPath(s("call-2102"), s("accept"))), 1);
    QCOMPARE(d.calls.joins, 1);
    v.settle();
    v.shot(s("accepted"));
    QVERIFY(v.item(s("endButton")));

    // Spam: the metadata as the desk writes it.
    QVERIFY(v.click(s("spamButton")));
    QVERIFY(d.h.waitFor(
        [&] { return d.count(s("POST"), d.callPath(s("call-2102"), s("spam"))) == 1 && !m.actions()->markingSpam(); }));
    // The backend holds the mark; the desk shows it at once, before its next read.
    QVERIFY(d.callRecord(s("call-2102")).value(s("metadata")).toObject().contains(s("spam")));
    QVERIFY(m.selection()->selectedCall()->isSpam());
    v.settle();
    QVERIFY(v.item(s("spamChip")));

    // A note: a paste of 2,100 characters keeps 2,000; the add button sends it.
    QQuickItem* field = v.item(s("noteField"));
    QVERIFY(field);
    field->setProperty("text", QString(2100, QLatin1Char('n')));
    v.settle();
    QCOMPARE(field->property("text").toString().size(), 2000);
    QCOMPARE(m.actions()->noteDraft().size(), 2000);
    field->setProperty("text", s("Wants a callback."));
    v.settle();
    QVERIFY(v.click(s("addNoteButton")));
    QVERIFY(d.h.waitFor([&] { return !m.actions()->addingNote() && m.actions()->noteDraft().isEmpty(); }));
    const QList<sim::JournalEntry> sent = d.sim().journalFor(d.callPath(s("call-2102"), s("notes")));
    QVERIFY(std::any_of(sent.begin(), sent.end(), [](const sim::JournalEntry& e) {
      return e.method == QLatin1String("POST") && e.body.contains("Wants a callback.");
    }));

    // End.
    QVERIFY(v.click(s("endButton")));
    QVERIFY(d.h.waitFor(
        [&] { return d.count(s("POST"), d.callPath(s("call-2102"), s("end"))) == 1 && !m.actions()->ending(); }));
    QVERIFY(m.actions()->onCallId().isEmpty());
  }
};

QTEST_MAIN(CallDeskViewsTest)
#include "tst_call_desk_views.moc"
