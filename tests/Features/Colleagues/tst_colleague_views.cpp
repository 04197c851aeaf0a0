// Team chat as the shell shows it (the colleague list and the thread pane over one model and
// the in-process simulator, a second operator on the other side): its screens in English and
// Persian, light and dark, the accessible tree, and messages and files typed and dropped in
// the views arriving at the colleague.
#include "ListRows.h"
#include "ReusedRow.h"
#include "TeamViewHarness.h"

#include <QAccessible>
#include <QClipboard>
#include <QPointer>
#include <QTemporaryDir>

using namespace team_view_testing;
using viewtest::rowItems;
using viewtest::shownRow;
using Views = TeamViews;

namespace {
// The roles a screen reader must find named here.
const QList<QAccessible::Role> kNamedRoles{QAccessible::Button, QAccessible::PushButton, QAccessible::ListItem,
                                           QAccessible::List,   QAccessible::CheckBox,   QAccessible::EditableText};

constexpr int kLongThread = 1000;

// A thousand messages between the owner and the agent, a minute apart, the newest last.
void seedLongThread(sim::BackendSim& sim, const QDateTime& now) {
  QJsonArray all;
  for (int i = 1; i <= kLongThread; ++i) {
    const bool mine = i % 3 == 0;
    all << QJsonObject{
        {QStringLiteral("id"), QStringLiteral("tm-long-%1").arg(i, 4, 10, QLatin1Char('0'))},
        {QStringLiteral("workspace_id"), kWs},
        {QStringLiteral("sender_id"), mine ? kOwner : kAgent},
        {QStringLiteral("recipient_id"), mine ? kAgent : kOwner},
        {QStringLiteral("body"), QStringLiteral("Line %1 of the long thread").arg(i)},
        {QStringLiteral("attachment"), QJsonValue::Null},
        {QStringLiteral("read_at"), now.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("created_at"), now.addSecs(-60 * (kLongThread - i + 5)).toUTC().toString(Qt::ISODateWithMs)}};
  }
  sim.data(QStringLiteral("team_messages")) = all;
}

} // namespace

class ColleagueViewsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
    QAccessible::setActive(true);
  }

  // The list, a thread with files, a voice note and day separators, the composer with a
  // waiting file and the empty states, each looked at after the run.
  void screens_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en light") << s("en") << false;
    QTest::newRow("en dark") << s("en") << true;
    QTest::newRow("fa light") << s("fa") << false;
    QTest::newRow("fa dark") << s("fa") << true;
  }
  void screens() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    viewtest::WarningTrap trap;
    Views v(language, dark);
    QVERIFY(v.window);
    const QString tag = language + (dark ? s("-dark") : s("-light"));

    // Nobody open yet: the list and the note to choose a colleague.
    QVERIFY(v.item(s("noColleague")));
    QVERIFY(v.item(s("onlineCount")));
    QList<QQuickItem*> badges;
    findAll(v.window->contentItem(), s("unreadBadge"), badges);
    QCOMPARE(badges.size(), 1);
    v.shot(s("colleagues-list-") + tag);

    QVERIFY(v.openByClick(kAgent));
    QVERIFY(v.item(s("teamThread")));
    QList<QQuickItem*> days;
    findAll(v.window->contentItem(), s("daySeparator"), days);
    QVERIFY(days.size() >= 1);
    QVERIFY(v.item(s("photoPreview")));
    QVERIFY(v.item(s("fileCard")));
    QVERIFY(v.item(s("playButton")));
    // The user's bubbles sit at the trailing edge, the colleague's at the leading edge: right
    // and left in English, mirrored in Persian; a Persian line reads right to left inside its
    // bubble whatever the side.
    QList<QQuickItem*> texts;
    findAll(v.window->contentItem(), s("bubbleText"), texts);
    QVERIFY(!texts.isEmpty());
    const double middle = v.thread()->mapToScene(QPointF(v.thread()->width() / 2, 0)).x();
    bool sawPersian = false;
    for (QQuickItem* t : texts) {
      const QString body = t->property("text").toString();
      const double x = t->mapToScene(QPointF(0, 0)).x();
      const bool rightToLeft = language == s("fa");
      if (body == s("Here they are."))
        QVERIFY2((x > middle) != rightToLeft, qPrintable(body));
      if (body == kPersian) {
        sawPersian = true;
        QVERIFY2((x < middle) != rightToLeft, qPrintable(body));
        QCOMPARE(t->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
      }
    }
    QVERIFY(sawPersian);
    // The header's dot stands between the presence and the address in the reading order, and
    // the address is the address alone.
    QQuickItem* email = v.item(s("peerEmail"));
    QVERIFY(email);
    QCOMPARE(email->property("text").toString(), v.team->peer()->email.value_or(QString()));
    const auto left = [](QQuickItem* i) { return i->mapToScene(QPointF(0, 0)).x(); };
    const double presence = left(v.item(s("presenceLabel"))), dot = left(v.item(s("emailSeparator")));
    QVERIFY2(language == s("fa") ? (left(email) < dot && dot < presence) : (presence < dot && dot < left(email)),
             qPrintable(tag));
    v.shot(s("colleagues-thread-") + tag);

    // A waiting file in the composer.
    v.team->composer()->attach(s("shipping-label.pdf"), s("application/pdf"), QByteArray(3000, 'x'));
    v.settle();
    QVERIFY(v.item(s("pendingFile")));
    v.shot(s("colleagues-composer-file-") + tag);
    v.team->composer()->clearPendingFile();

    // A colleague with no messages yet.
    QVERIFY(v.openByClick(s("u-admin")));
    QVERIFY(v.item(s("threadEmpty")));
    v.shot(s("colleagues-thread-empty-") + tag);

    // A search that matches nobody.
    v.team->setSearch(s("nobody-is-called-this"));
    v.settle();
    QVERIFY(v.item(s("colleaguesEmpty")));
    QVERIFY(!v.item(s("colleaguesLoading")));
    v.shot(s("colleagues-search-empty-") + tag);
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(u'\n')));
  }

  // Every control reached over the accessibility tree has a name; the rows are list items that
  // read the row.
  void accessibleTree() {
    Views v;
    QVERIFY(v.openByClick(kAgent));
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(v.window.get()), kNamedRoles);
    const QStringList& missing = walk.unnamed;
    const QStringList& rows = walk.rows;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    QVERIFY(rows.size() >= 5);
    QVERIFY2(std::any_of(rows.cbegin(), rows.cend(),
                         [](const QString& r) { return r.contains(s("Can you call the customer back")); }),
             qPrintable(rows.join(u'\n')));
    // The agent's list row names the person, the presence and the preview.
    QString name;
    for (const ColleagueRow& r : v.team->colleagueList()->rows())
      if (r.colleague.userId == kAgent)
        name = r.name;
    QVERIFY(!name.isEmpty());
    QVERIFY2(std::any_of(rows.cbegin(), rows.cend(),
                         [&](const QString& r) {
                           return r.startsWith(name + s(", ") + v.team->presenceLabel(v.team->presenceOf(kAgent))) &&
                                  r.contains(s("It's order 4821."));
                         }),
             qPrintable(rows.join(u'\n')));
  }

  // Each row of the thread shows its own parts, and builds no others: the day line on day rows
  // only, the colleague's avatar where the row asks for it, and the caption with the message's
  // time where it shows one.
  void rowsShowTheirParts() {
    Views v;
    QVERIFY(v.openByClick(kAgent));
    QQuickItem* list = viewtest::findShown(v.thread(), s("pinnedRows"));
    QVERIFY(list);
    auto* content = list->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    int days = 0, avatars = 0, captions = 0;
    for (QQuickItem* row : content->childItems()) {
      const QString side = row->property("side").toString();
      if (side.isEmpty() || !row->isVisible() || row->property("pooled").toBool())
        continue;
      const bool bubble = side == s("incoming") || side == s("outgoing");
      QList<QQuickItem*> shown;
      findAll(row, s("daySeparator"), shown);
      QCOMPARE(shown.size(), side == s("day") ? 1 : 0);
      QCOMPARE(row->findChildren<QQuickItem*>(s("daySeparator")).size(), side == s("day") ? 1 : 0);
      days += int(shown.size());
      shown.clear();
      findAll(row, s("operatorDisc"), shown);
      const bool avatar = side == s("incoming") && row->property("showAvatar").toBool();
      QCOMPARE(shown.size(), avatar ? 1 : 0);
      avatars += int(shown.size());
      shown.clear();
      findAll(row, s("captionText"), shown);
      const bool caption = bubble && row->property("showMeta").toBool();
      QCOMPARE(shown.size(), caption ? 1 : 0);
      if (caption)
        QCOMPARE(shown.first()->property("text").toString(), row->property("meta").toString());
      captions += int(shown.size());
    }
    QVERIFY(days >= 1);
    QVERIFY(avatars >= 1);
    QVERIFY(captions >= 1);
  }

  // The notice's close button takes it away.
  // A row's text is drawn plain while nobody points at it, and is still selected by a drag
  // and copied with the keyboard once the pointer is over it; the row reads the same to a
  // screen reader either way, and the selection stays when the pointer leaves.
  void rowTextSelectsAndCopies_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("body");
    QTest::newRow("en") << s("en") << s("Can you call the customer back about it?");
    QTest::newRow("fa") << s("fa") << kPersian;
  }
  void rowTextSelectsAndCopies() {
    QFETCH(QString, language);
    QFETCH(QString, body);
    Views v(language, false);
    QVERIFY(v.openByClick(kAgent));
    QQuickItem* list = viewtest::findShown(v.thread(), s("pinnedRows"));
    QVERIFY(list);
    QQuickItem* row = nullptr;
    for (QQuickItem* r : list->property("contentItem").value<QQuickItem*>()->childItems())
      if (r->isVisible() && r->property("body").toString() == body)
        row = r;
    QVERIFY(row);
    const auto shownText = [&] { return viewtest::findShown(row, s("bubbleText")); };
    QQuickItem* plain = shownText();
    QVERIFY(plain);
    QVERIFY2(!plain->inherits("QQuickTextEdit"), plain->metaObject()->className());
    QCOMPARE(plain->property("text").toString(), body);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
    QVERIFY(a);
    const QString name = a->text(QAccessible::Name);
    QCOMPARE(a->role(), QAccessible::ListItem);
    QVERIFY2(name.contains(body), qPrintable(name));

    // The pointer comes over the text: the editor takes its place, at the same spot.
    const QPointF start = plain->mapToScene(QPointF(2, plain->height() / 2));
    const QPointF end = plain->mapToScene(QPointF(plain->width() - 2, plain->height() / 2));
    const QRectF plainRect = plain->mapRectToScene(QRectF(0, 0, plain->width(), plain->height()));
    QTest::mouseMove(v.window.get(), start.toPoint());
    v.settle();
    QQuickItem* editor = shownText();
    QVERIFY(editor);
    QVERIFY2(editor->inherits("QQuickTextEdit"), editor->metaObject()->className());
    QCOMPARE(editor->mapRectToScene(QRectF(0, 0, editor->width(), editor->height())), plainRect);
    QCOMPARE(editor->property("horizontalAlignment").toInt(), plain->property("horizontalAlignment").toInt());

    viewtest::dragAcross(v.window.get(), start, end);
    v.settle();
    QCOMPARE(editor->property("selectedText").toString(), body);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(v.window.get(), Qt::Key_C, Qt::ControlModifier);
    v.settle();
    QCOMPARE(QGuiApplication::clipboard()->text(), body);

    // Off the row, the selection holds the editor; the row's name and role never changed.
    QTest::mouseMove(v.window.get(), v.thread()->mapToScene(QPointF(5, v.thread()->height() / 2)).toPoint());
    v.settle();
    QCOMPARE(shownText(), editor);
    QCOMPARE(editor->property("selectedText").toString(), body);
    QCOMPARE(a->text(QAccessible::Name), name);
    QCOMPARE(a->role(), QAccessible::ListItem);
  }

  void theNoticeClosesFromItsBar() {
    Views v;
    QVERIFY(v.openByClick(kAgent));
    v.team->setNotice(Notice::error(s("No microphone")));
    // The bar slides open: its close button can be hit once the bar is as tall as its banner.
    const auto opened = [&] {
      QQuickItem* bar = v.item(s("noticeBar"));
      const QList<QQuickItem*> inside = bar ? bar->childItems() : QList<QQuickItem*>();
      return !inside.isEmpty() && bar->height() > 0 && qFuzzyCompare(bar->height(), inside.first()->implicitHeight());
    };
    QVERIFY(v.waitFor(opened));
    v.click(v.item(s("bannerClose")));
    QVERIFY(v.waitFor([&] { return !v.team->notice().has_value(); }));
  }

  // Return sends what was typed; Shift+Return appends a line break at the end of the draft,
  // wherever the caret stands, and Alt+Return over a selection keeps it. The colleague's
  // thread shows it once the realtime event arrives, with no poll interval passing.
  void typedMessageArrives() {
    Views v;
    auto agent = v.agentSide();
    QVERIFY(v.openByClick(kAgent));
    QQuickItem* editor = v.editor();
    QVERIFY(editor);
    editor->forceActiveFocus();
    v.type(s("Callingnow"));
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(v.window.get(), Qt::Key_Left);
    QTest::keyClick(v.window.get(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(v.team->composer()->draft(), s("Callingnow\n"));
    QCOMPARE(editor->property("cursorPosition").toInt(), 11);
    v.type(s("ok"));
    QMetaObject::invokeMethod(editor, "select", Q_ARG(int, 0), Q_ARG(int, 7));
    QTest::keyClick(v.window.get(), Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(v.team->composer()->draft(), s("Callingnow\nok\n"));
    v.type(s("go"));
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    QCOMPARE(v.team->composer()->draft(), QString());
    QVERIFY(v.waitFor([&] { return bodies(agent->rows()).contains(s("Callingnow\nok\ngo")); }, 10000));
    QCOMPARE(v.requests(s("POST"), kMessagesRoute).size(), 1);
    // A blank draft sends nothing.
    v.type(s("   "));
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    v.settle();
    QCOMPARE(v.requests(s("POST"), kMessagesRoute).size(), 1);
  }

  // Tab leaves the editor for the composer's tools and the send button, typing no tab;
  // Shift+Tab walks back into the editor.
  void tabWalksTheComposer() {
    Views v;
    QVERIFY(v.openByClick(kAgent));
    QQuickItem* editor = v.editor();
    editor->forceActiveFocus();
    v.type(s("hi"));
    const QStringList forward = viewtest::tabWalk(*v.window, 4);
    QCOMPARE(forward, (QStringList{s("attachTool"), s("emojiTool"), s("recordTool"), s("sendMain")}));
    QCOMPARE(v.team->composer()->draft(), s("hi"));
    const QStringList back = viewtest::tabWalk(*v.window, 4, true);
    QCOMPARE(back, (QStringList{s("recordTool"), s("emojiTool"), s("attachTool"), s("teamEditor")}));
    // Shift+Tab from the editor goes back out of the composer, still typing nothing.
    QVERIFY(editor->hasActiveFocus());
    QCOMPARE(viewtest::tabWalk(*v.window, 1, true).size(), 1);
    QVERIFY(!editor->hasActiveFocus());
    QCOMPARE(v.team->composer()->draft(), s("hi"));
    // Space on the focused send button sends.
    editor->forceActiveFocus();
    viewtest::tabWalk(*v.window, 4);
    QTest::keyClick(v.window.get(), Qt::Key_Space);
    QVERIFY(v.waitFor([&] { return v.team->composer()->draft().isEmpty(); }));
  }

  // Up and Down walk the list, opening each colleague while the keyboard stays in the list;
  // Return goes on to the composer. A click still hands the keyboard to the composer.
  void arrowsWalkTheList() {
    Views v;
    QQuickItem* list = v.item(s("colleagueRows"));
    QVERIFY(list);
    list->forceActiveFocus();
    QVERIFY2(list->hasActiveFocus(),
             v.window->activeFocusItem() ? v.window->activeFocusItem()->metaObject()->className() : "none");
    QStringList opened;
    for (int i = 0; i < 2; ++i) {
      // An opened thread is read, so its row may move to the end of the list: walk back then.
      const QStringList ids = v.team->colleagueList()->ids();
      const bool atEnd = v.team->peer() && ids.last() == v.team->peer()->userId;
      QTest::keyClick(v.window.get(), atEnd ? Qt::Key_Up : Qt::Key_Down);
      QVERIFY2(v.waitFor([&] { return v.team->peer() && !opened.contains(v.team->peer()->userId); }),
               qPrintable(opened.join(u',') + u'|' + v.team->colleagueList()->ids().join(u',')));
      opened << v.team->peer()->userId;
      QVERIFY(v.waitFor([&] { return v.editor() != nullptr; }));
      v.run(0.3);
      QVERIFY2(list->hasActiveFocus(), qPrintable(opened.join(u',')));
      QVERIFY(!v.editor()->hasActiveFocus());
    }
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    QVERIFY(v.waitFor([&] { return v.editor()->hasActiveFocus(); }));
    QCOMPARE(v.team->peer()->userId, opened.last());
    QVERIFY(v.openByClick(opened.first()));
    QVERIFY(v.waitFor([&] { return v.editor() && v.editor()->hasActiveFocus(); }));
  }

  // A file dropped on the thread waits in the composer, is sent with Return and arrives as
  // the same bytes; of two dropped files only the first is taken.
  void droppedFileArrives() {
    Views v;
    auto agent = v.agentSide();
    QVERIFY(v.openByClick(kAgent));
    QTemporaryDir dir;
    const QString first = dir.filePath(s("manifest.pdf"));
    QByteArray bytes;
    for (int i = 0; i < 4000; ++i)
      bytes.append(char(i * 7 % 251));
    {
      QFile f(first);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    v.dropFile(first);
    QVERIFY(v.waitFor([&] { return v.team->composer()->hasPendingFile(); }));
    QCOMPARE(v.team->composer()->pendingFileName(), s("manifest.pdf"));
    QVERIFY(v.item(s("pendingFile")));
    v.editor()->forceActiveFocus();
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    QVERIFY(v.waitFor(
        [&] {
          const QList<ChatRow>& rows = agent->rows();
          return !rows.isEmpty() && !rows.last().attachments.isEmpty() &&
                 rows.last().attachments.first().fileName == s("manifest.pdf");
        },
        10000));
    const QString id = agent->rows().last().attachments.first().id;
    const std::optional<QByteArray> got = v.resultOf(v.agentApp->api().attachmentData(id));
    QVERIFY(got);
    QCOMPARE(*got, bytes);
  }

  // A thousand-message thread: the frame that first shows it holds only the newest rows that
  // fill the list, landed at the newest; the older rows come after it, above, without moving
  // the list off the newest, and scrolling up reaches the first message.
  void aLongThreadIsDrawnFromItsNewestRows() {
    Views v(s("en"), false, &seedLongThread);
    QVERIFY(v.window);
    int modelRows = -1, built = -1;
    const auto list = [&]() -> QQuickItem* {
      QQuickItem* t = v.thread();
      QQuickItem* messages = t ? t->property("messages").value<QQuickItem*>() : nullptr;
      return messages ? messages->property("view").value<QQuickItem*>() : nullptr;
    };
    const QMetaObject::Connection watch = connect(
        v.window.get(), &QQuickWindow::beforeSynchronizing, this,
        [&] {
          QQuickItem* l = list();
          if (modelRows < 0 && l && l->property("count").toInt() > 0) {
            modelRows = l->property("count").toInt();
            built = int(rowItems(l).size());
          }
        },
        Qt::DirectConnection);
    QVERIFY(v.openByClick(kAgent));
    disconnect(watch);
    const int firstRows = v.team->firstRows();
    QVERIFY(firstRows > 0 && firstRows < 100);
    QVERIFY2(modelRows > 0 && modelRows <= firstRows, qPrintable(QString::number(modelRows)));
    QVERIFY2(built <= firstRows, qPrintable(QString::number(built)));

    QQuickItem* rows = list();
    QVERIFY(!v.team->partial());
    QCOMPARE(rows->property("count").toInt(), int(v.team->rows().size()));
    QVERIFY(v.team->rows().size() > kLongThread);
    QQuickItem* messages = v.thread()->property("messages").value<QQuickItem*>();
    QVERIFY(messages->property("controller").value<QObject*>()->property("atBottom").toBool());
    QVERIFY(shownRow(rows, s("tm-long-1000")));
    QVERIFY(rowItems(rows).size() < 100);

    rows->setProperty("contentY", rows->property("originY").toDouble() - rows->property("topMargin").toDouble());
    v.settle();
    QVERIFY(v.waitFor([&] { return shownRow(rows, s("tm-long-0001")) != nullptr; }));
    QVERIFY(rowItems(rows).size() < 100);
  }

  // A row whose text was selected and whose Copy menu was opened, scrolled far off, comes back
  // as another message's row: that message's text drawn plain, no editor, selection or menu
  // left over, and it reads as that message.
  void aSelectedRowComesBackCleanForAnotherMessage() {
    Views v(s("en"), false, &seedLongThread);
    QVERIFY(v.openByClick(kAgent));
    QVERIFY(v.waitFor([&] { return !v.team->partial(); }));
    v.settle();
    QQuickItem* rows = viewtest::findShown(v.thread(), s("pinnedRows"));
    QVERIFY(rows);
    QPointer<QQuickItem> row = viewtest::rowWithTextInSight(rows);
    QVERIFY(row);
    QQuickItem* plain = viewtest::findShown(row, s("bubbleText"));
    const QString body = row->property("body").toString();
    const QString id = row->property("rowId").toString();
    const QPointF start = plain->mapToScene(QPointF(1, plain->height() / 2));
    const QPointF end = plain->mapToScene(QPointF(plain->width() - 1, plain->height() / 2));
    const QPoint away = rows->mapToScene(QPointF(4, rows->height() / 2)).toPoint();
    QTest::mouseMove(v.window.get(), start.toPoint());
    v.settle();
    QQuickItem* editor = viewtest::findShown(row, s("bubbleText"));
    QVERIFY(editor && editor->inherits("QQuickTextEdit"));
    viewtest::dragAcross(v.window.get(), start, end);
    v.settle();
    QCOMPARE(editor->property("selectedText").toString(), body);
    QQuickItem* bubble = viewtest::findShown(row, s("textBubble"));
    QVERIFY(bubble);
    QTest::mouseClick(v.window.get(), Qt::RightButton, {}, start.toPoint());
    v.settle();
    auto* menu = bubble->property("copyMenu").value<QObject*>();
    QVERIFY(menu && menu->property("opened").toBool());
    QTest::mouseMove(v.window.get(), away);

    rows->setProperty("contentY", rows->property("originY").toDouble() - rows->property("topMargin").toDouble());
    v.settle();
    QVERIFY(v.waitFor([&] { return shownRow(rows, s("tm-long-0001")) != nullptr; }));
    v.settle();
    const QString left = viewtest::leftOver(row, id, body, menu);
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Each pane that shows the section counts: the section runs while either is on screen, and
  // the open thread counts as looked at only then.
  void panesCountForTheSection() {
    Views v;
    QVERIFY(v.openByClick(kAgent));
    QVERIFY(v.team->active());
    QCOMPARE(v.app->navigation()->visibleColleagueId(), std::optional<QString>(kAgent));
    v.window->setProperty("listShown", false);
    v.settle();
    QVERIFY(v.team->active());
    QVERIFY(v.team->listPoller());
    v.window->setProperty("threadShown", false);
    v.settle();
    QVERIFY(!v.team->active());
    QVERIFY(!v.team->listPoller());
    QCOMPARE(v.app->navigation()->visibleColleagueId(), std::nullopt);
    // Back on screen: the thread is shown again.
    v.window->setProperty("threadShown", true);
    v.settle();
    QVERIFY(v.team->active());
    QCOMPARE(v.app->navigation()->visibleColleagueId(), std::optional<QString>(kAgent));
  }
};

QTEST_MAIN(ColleagueViewsTest)
#include "tst_colleague_views.moc"
