// The inbox and the conversation column against the simulator with synthetic input: opening,
// typing and sending, attaching, the saved replies, realtime messages at the bottom and
// scrolled up, keyboard picking, the search, Save… failures; and the screenshots.
#include "InboxText.h"
#include "ViewHarness.h"

#include <QInputMethodEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace view_testing;

namespace {
void collectShown(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible())
      continue;
    if (child->objectName() == name)
      out << child;
    collectShown(child, name, out);
  }
}
// The window widths: the conversation column below 700, between 700 and 960, and past 960.
const char* const kinds[] = {"narrow", "medium", "wide"};
const QSize windowSizes[] = {{900, 760}, {1150, 800}, {1400, 860}};
const double listWidths[] = {300, 340, 340};
const QString kSend = QStringLiteral("/api/conversations/send-message");

void type(QWindow* window, const QString& text) {
  for (QChar c : text)
    QTest::keyClick(window, c.toLatin1());
}
} // namespace

// In its own file: the X11 headers that QGuiApplication brings in clash with Display.
void putFileOnClipboard(const QString& path);

class ConversationViewsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }

  // The views' singletons are the ones C++ fills and ticks, not copies QML built for itself.
  void qmlSeesTheProcessSingletons() {
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Vantik.Model\nimport Vantik.Inbox\n"
                      "QtObject { property var store: AttachmentStore; property var text: InboxText }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("store").value<QObject*>(), &AttachmentStore::shared());
    QCOMPARE(root->property("text").value<QObject*>(), InboxText::instance());
  }

  void screenshots_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    for (const char* language : {"en", "fa"})
      for (bool dark : {false, true})
        for (int width : {0, 1, 2})
          QTest::addRow("%s-%s-%s", language, dark ? "dark" : "light", kinds[width]) << language << dark << width;
    QTest::addRow("tr-light-wide") << "tr" << false << 2;
  }
  void screenshots() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(int, width);
    viewtest::WarningTrap trap;
    ViewHarness h(language, dark, windowSizes[width], listWidths[width]);
    QVERIFY(h.window);
    const QString tag = QStringLiteral("%1-%2-%3").arg(language, dark ? "dark" : "light", kinds[width]);
    QVERIFY(!h.shot(QStringLiteral("inbox-") + tag).isNull());
    QVERIFY(h.openByClick());
    QVERIFY(h.waitFor([&] { return h.inbox->chat()->conversation().has_value(); }));
    h.run(0.5); // notes, profile and members
    // Operators' bubbles at the trailing edge, the customer's at the leading edge: mirrored in
    // Persian, whatever the text inside reads.
    QList<QQuickItem*> bubbles;
    collectShown(h.root(), QStringLiteral("textBubble"), bubbles);
    QSet<bool> sides;
    for (QQuickItem* bubble : bubbles) {
      QQuickItem* row = bubble;
      while (row && !row->property("side").isValid())
        row = row->parentItem();
      QVERIFY(row);
      const bool outgoing = row->property("outgoing").toBool();
      const double centre = bubble->mapToScene(QPointF(bubble->width() / 2, 0)).x();
      const double middle = row->mapToScene(QPointF(row->width() / 2, 0)).x();
      QVERIFY2((centre > middle) == (outgoing != (language == QStringLiteral("fa"))),
               qPrintable(bubble->property("objectName").toString() + QString::number(centre)));
      sides << outgoing;
    }
    QCOMPARE(sides.size(), 2);
    h.shot(QStringLiteral("conversation-") + tag);
    if (width == 0) {
      h.app->navigation()->setDetailsFloating(true);
      h.shot(QStringLiteral("details-floating-") + tag);
      h.app->navigation()->setDetailsFloating(false);
    }
    // The composer with a pending file, and the saved replies.
    h.inbox->chat()->composer()->attach(QStringLiteral("delivery-note.pdf"), QStringLiteral("application/pdf"),
                                        QByteArray(1500, 'x'));
    h.click(h.editor());
    QTest::keyClick(h.window.get(), Qt::Key_Slash);
    h.run(0.5);
    QQuickItem* picker = h.item(QStringLiteral("shortcutList"));
    QVERIFY(picker);
    QVERIFY(h.waitFor([&] { return picker->property("count").toInt() > 0; }, 10000));
    h.shot(QStringLiteral("composer-") + tag);
    QPointer<QQuickItem> shown(picker);
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QVERIFY(h.waitFor([&] { return shown.isNull() || !shown->isVisible(); }));
    QVERIFY(!h.part("composer")->property("showShortcuts").toBool());
    // The conversation menu.
    h.click(h.item(QStringLiteral("conversationMenu")));
    h.settle(200);
    h.shot(QStringLiteral("menu-") + tag);
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // The header's buttons carry their titles only where the thread is wide enough for them.
  void headerButtonTitlesFollowTheThreadWidth_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("titles");
    QTest::addRow("narrow") << QSize(900, 760) << false;
    QTest::addRow("wide") << QSize(1800, 900) << true;
  }
  void headerButtonTitlesFollowTheThreadWidth() {
    QFETCH(QSize, window);
    QFETCH(bool, titles);
    ViewHarness h(QStringLiteral("en"), false, window, 340);
    QVERIFY(h.window);
    h.app->preferences()->setDetailsOpen(false);
    QVERIFY(h.openByClick());
    QQuickItem* resolve = h.item(QStringLiteral("resolve"));
    QVERIFY(resolve);
    QVERIFY(h.waitFor([&] { return resolve->isVisible() && resolve->width() > 0; }));
    QCOMPARE(resolve->width() > 30, titles);
    // A long name gives way with an ellipsis: the status chip stays clear of the buttons.
    auto conversation = *h.inbox->chat()->conversation();
    conversation.contacts = ConversationContact{};
    conversation.contacts->name = QStringLiteral("Visitor U0BL from Vienna, Austria, on the pricing page");
    h.inbox->chat()->update(conversation);
    h.settle(100);
    const auto sceneRect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    QQuickItem* chip = h.item(QStringLiteral("statusChip"));
    QQuickItem* buttons = h.item(QStringLiteral("headerActions"));
    QVERIFY(chip && buttons);
    QVERIFY2(sceneRect(chip).right() <= sceneRect(buttons).left(),
             qPrintable(QStringLiteral("%1 > %2").arg(sceneRect(chip).right()).arg(sceneRect(buttons).left())));
  }

  // A click opens the conversation and puts the focus into its composer; Return sends the
  // draft; the file pasted into the composer is sent and shown.
  void typeSendAndAttach() {
    ViewHarness h;
    QVERIFY(h.window);
    QVERIFY(h.openByClick());
    QVERIFY(h.waitFor([&] { return h.editor() && h.editor()->hasActiveFocus(); }));
    ChatModel* chat = h.inbox->chat();
    h.fixture.sim().clearJournal();
    type(h.window.get(), QStringLiteral("Hello there"));
    QCOMPARE(chat->composer()->draft(), QStringLiteral("Hello there"));
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    QCOMPARE(chat->composer()->draft(), QString());
    QVERIFY(h.waitFor([&] { return !h.posts(kSend).isEmpty(); }, 10000));
    QCOMPARE(h.posts(kSend).first().json()[QStringLiteral("body")].toString(), QStringLiteral("Hello there"));
    // An empty draft sends nothing and adds no line break.
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    h.settle();
    QCOMPARE(chat->composer()->draft(), QString());
    QCOMPARE(h.posts(kSend).size(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(path));
    putFileOnClipboard(path);
    QTest::keyClick(h.window.get(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(h.waitFor([&] { return chat->composer()->hasPendingFile(); }));
    QCOMPARE(chat->composer()->pendingFileName(), QStringLiteral("receipt.png"));
    QVERIFY(h.item(QStringLiteral("pendingFile"))->isVisible());
    // The composer grew by the chip: the newest row stays in sight above it.
    h.run(0.8);
    QVERIFY(h.controller()->property("atBottom").toBool());
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    QVERIFY(!chat->composer()->hasPendingFile());
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 2; }, 10000));
    QVERIFY(h.waitFor(
        [&] {
          const ChatRow& last = chat->thread()->rows().last();
          return !last.pending && last.attachments.size() == 1 &&
                 last.attachments.first().kind == QLatin1String("image");
        },
        10000));
    h.run(0.5);
    QQuickItem* preview = h.item(QStringLiteral("photoPreview"));
    QVERIFY(preview);
    QVERIFY(h.controller()->property("atBottom").toBool());
  }

  // Shift+Return and Alt+Return append the line break at the end of the draft, wherever the
  // caret stands; an input method's composition is left to it.
  void lineBreaksAndComposition() {
    ViewHarness h(QStringLiteral("fa"));
    QVERIFY(h.openByClick());
    ChatModel* chat = h.inbox->chat();
    QQuickItem* editor = h.editor();
    QVERIFY(h.waitFor([&] { return editor->hasActiveFocus(); }));
    type(h.window.get(), QStringLiteral("helloworld"));
    editor->setProperty("cursorPosition", 5);
    QTest::keyClick(h.window.get(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(chat->composer()->draft(), QStringLiteral("helloworld\n"));
    QCOMPARE(editor->property("cursorPosition").toInt(), 11);
    editor->setProperty("cursorPosition", 2);
    QTest::keyClick(h.window.get(), Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(chat->composer()->draft(), QStringLiteral("helloworld\n\n"));

    chat->composer()->setDraft(QString());
    h.fixture.sim().clearJournal();
    QInputMethodEvent composing(QStringLiteral("سل"), {});
    QCoreApplication::sendEvent(editor, &composing);
    QCOMPARE(editor->property("preeditText").toString(), QStringLiteral("سل"));
    QCOMPARE(chat->composer()->draft(), QString()); // nothing taken while composing
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("سلام"));
    QCoreApplication::sendEvent(editor, &commit);
    QCOMPARE(chat->composer()->draft(), QStringLiteral("سلام"));
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    QVERIFY(h.waitFor([&] { return !h.posts(kSend).isEmpty(); }, 10000));
    QCOMPARE(h.posts(kSend).first().json()[QStringLiteral("body")].toString(), QStringLiteral("سلام"));
  }

  // Tab leaves the editor for the tools, the send button and its actions, typing no tab;
  // Shift+Tab walks back into the editor.
  void tabWalksTheComposer() {
    ViewHarness h;
    QVERIFY(h.openByClick());
    QVERIFY(h.waitFor([&] { return h.editor() && h.editor()->hasActiveFocus(); }));
    ChatModel* chat = h.inbox->chat();
    type(h.window.get(), QStringLiteral("hi"));
    const QStringList forward = viewtest::tabWalk(*h.window, 6);
    QCOMPARE(forward,
             (QStringList{QStringLiteral("attachTool"), QStringLiteral("emojiTool"), QStringLiteral("shortcutsTool"),
                          QStringLiteral("recordTool"), QStringLiteral("sendMain"), QStringLiteral("sendChevron")}));
    QCOMPARE(chat->composer()->draft(), QStringLiteral("hi"));
    // Return on the chevron opens the send actions.
    QObject* actions = h.thread()->findChild<QObject*>(QStringLiteral("sendActionsPopup"));
    QVERIFY(actions);
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    QVERIFY(h.waitFor([&] { return actions->property("visible").toBool(); }));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QVERIFY(h.waitFor([&] { return !actions->property("visible").toBool(); }));
    h.editor()->forceActiveFocus();
    QCOMPARE(viewtest::tabWalk(*h.window, 1).first(), QStringLiteral("attachTool"));
    QCOMPARE(viewtest::tabWalk(*h.window, 1, true).first(), QStringLiteral("composerEditor"));
    QCOMPARE(viewtest::tabWalk(*h.window, 1, true).size(), 1);
    QVERIFY(!h.editor()->hasActiveFocus());
    QCOMPARE(chat->composer()->draft(), QStringLiteral("hi"));
  }

  // A customer's message while the reader is at the bottom keeps the list there; scrolled up,
  // it counts on the jump button.
  void realtimeMessages() {
    ViewHarness h;
    QVERIFY(h.openByClick());
    ChatModel* chat = h.inbox->chat();
    QObject* list = h.controller();
    QVERIFY(list->property("atBottom").toBool());
    QVERIFY(!list->property("landing").toBool());

    const QDateTime at = QDateTime(QDate(2026, 12, 19), QTime(9, 0), Qt::UTC);
    auto arrive = [&](const QString& id) {
      const QJsonObject m = ConversationHarness::customerMessage(id, kConversation, at, QStringLiteral("Any news?"));
      h.addServerMessage(kConversation, m);
      h.publish(m);
      return h.waitFor([&] { return ConversationHarness::hasRow(*chat, id); }, 10000);
    };
    QVERIFY(arrive(QStringLiteral("m-live-1")));
    h.run(0.6);
    QVERIFY(list->property("atBottom").toBool());
    QCOMPARE(list->property("unseen").toInt(), 0);
    QTest::qWait(400); // the glide down
    QQuickItem* rows = h.rows();
    QVERIFY(h.item(QStringLiteral("pinned-list-bottom"))->isVisible());

    rows->setProperty("contentY", rows->property("originY").toDouble() - rows->property("topMargin").toDouble());
    h.settle();
    QVERIFY(!list->property("atBottom").toBool());
    QVERIFY(h.item(QStringLiteral("jumpButton"))->property("shown").toBool());
    QVERIFY(arrive(QStringLiteral("m-live-2")));
    h.settle();
    QCOMPARE(list->property("unseen").toInt(), 1);
    QCOMPARE(h.item(QStringLiteral("unseenCount"))->property("text").toString(), QStringLiteral("1"));
    h.shot(QStringLiteral("thread-scrolled-up-en-light-wide"));

    // The jump button scrolls down; the count clears once the bottom shows.
    h.click(h.item(QStringLiteral("jumpButton")));
    QTest::qWait(400);
    h.settle();
    QVERIFY(list->property("atBottom").toBool());
    QCOMPARE(list->property("unseen").toInt(), 0);
  }

  // A system line with a sentence shows as a pill; one with no sentence and no body (a kind
  // this client does not know) draws nothing, though its row stays in the thread.
  void anEmptySystemLineDrawsNothing() {
    const auto seed = [](sim::BackendSim& sim) {
      seedKinds(sim);
      QJsonObject all = sim.data(QStringLiteral("messages")).toObject();
      QJsonArray thread = all.value(kConversation).toArray();
      const qint64 rev = thread.last().toObject().value(QStringLiteral("_rev")).toInteger();
      auto system = [&](const QString& id, const QJsonObject& meta, const QString& at, qint64 r) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("conversation_id"), kConversation},
                           {QStringLiteral("sender_type"), QStringLiteral("system")},
                           {QStringLiteral("body"), QString()},
                           {QStringLiteral("created_at"), at},
                           {QStringLiteral("updated_at"), at},
                           {QStringLiteral("metadata"), meta},
                           {QStringLiteral("_rev"), r}};
      };
      thread.append(system(QStringLiteral("m-sys-known"),
                           QJsonObject{{QStringLiteral("kind"), QStringLiteral("conversation_closed")}},
                           QStringLiteral("2026-12-19T08:56:00Z"), rev + 1));
      thread.append(system(QStringLiteral("m-sys-unknown"),
                           QJsonObject{{QStringLiteral("kind"), QStringLiteral("no_such_kind")}},
                           QStringLiteral("2026-12-19T08:57:00Z"), rev + 2));
      all[kConversation] = thread;
      sim.data(QStringLiteral("messages")) = all;
    };
    ViewHarness h(QStringLiteral("en"), false, {1400, 860}, 340, seed);
    QVERIFY(h.openByClick());
    ChatModel* chat = h.inbox->chat();
    QVERIFY(ConversationHarness::hasRow(*chat, QStringLiteral("m-sys-known")));
    QVERIFY(ConversationHarness::hasRow(*chat, QStringLiteral("m-sys-unknown")));
    const auto rowItem = [&](const QString& id) {
      std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* at) -> QQuickItem* {
        for (QQuickItem* child : at->childItems()) {
          if (child->property("rowId").toString() == id)
            return child;
          if (QQuickItem* found = walk(child))
            return found;
        }
        return nullptr;
      };
      return walk(h.rows());
    };
    QQuickItem* known = rowItem(QStringLiteral("m-sys-known"));
    QQuickItem* unknown = rowItem(QStringLiteral("m-sys-unknown"));
    QVERIFY(known && unknown);
    QVERIFY(known->height() > 0);
    QVERIFY(find(known, QStringLiteral("systemLine"))->isVisible());
    QCOMPARE(unknown->height(), 0.0);
    QVERIFY(!find(unknown, QStringLiteral("systemLine"))->isVisible());
    // The newest row is the empty one: the list still counts it as seen at the bottom.
    QVERIFY(h.controller()->property("atBottom").toBool());
    QCOMPARE(h.controller()->property("unseen").toInt(), 0);
    h.shot(QStringLiteral("thread-system-lines-en-light-wide"));
  }

  // Two thousand letters without a space break inside their bubble, and the rows are drawn
  // only inside the thread's area: never past the column, over the details beside it.
  void aLongWordStaysInItsBubble() {
    ViewHarness h(QStringLiteral("en"), false, {1400, 860}, 340);
    QVERIFY(h.openByClick());
    ChatModel* chat = h.inbox->chat();
    const QDateTime at = QDateTime(QDate(2026, 12, 19), QTime(9, 0), Qt::UTC);
    const QJsonObject m =
        ConversationHarness::customerMessage(QStringLiteral("m-long"), kConversation, at, QString(2000, u'x'));
    h.addServerMessage(kConversation, m);
    h.publish(m);
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*chat, QStringLiteral("m-long")); }, 10000));
    h.run(0.6);
    QQuickItem* row = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (child->property("rowId").toString() == QLatin1String("m-long"))
          row = child;
        else
          walk(child);
      }
    };
    walk(h.rows());
    QVERIFY(row);
    QQuickItem* text = find(row, QStringLiteral("bubbleText"));
    QVERIFY(text);
    QVERIFY(text->property("lineCount").toInt() > 10);
    QVERIFY(text->property("contentWidth").toReal() <= text->width() + 1);
    const QRectF drawn = text->mapRectToItem(row, QRectF(0, 0, text->width(), text->height()));
    QVERIFY2(drawn.left() >= 0 && drawn.right() <= row->width(), qPrintable(QString::number(drawn.right())));
    // Whatever a row holds, the thread's area clips it.
    QQuickItem* area = h.item(QStringLiteral("thread"));
    QVERIFY(area && area->clip());
    h.shot(QStringLiteral("thread-long-word-en-light-wide"));
  }

  // Up and Down walk the list and keep the focus there; the composer of a conversation
  // chosen by keyboard does not take it.
  void keyboardPicking() {
    ViewHarness h;
    QQuickItem* list = h.item(QStringLiteral("inboxRows"));
    list->forceActiveFocus();
    const QStringList ids = h.host()
                                ->property("inboxList")
                                .value<QObject*>()
                                ->property("results")
                                .value<QObject*>()
                                ->property("ids")
                                .toStringList();
    QVERIFY(ids.size() >= 3);
    QTest::keyClick(h.window.get(), Qt::Key_Down);
    QVERIFY(h.waitFor([&] { return h.inbox->chat() && h.inbox->chat()->id() == ids.at(0); }));
    QTest::keyClick(h.window.get(), Qt::Key_Down);
    QVERIFY(h.waitFor([&] { return h.inbox->chat()->id() == ids.at(1); }));
    h.settle(100);
    QVERIFY(list->hasActiveFocus());
    QVERIFY(!h.editor()->hasActiveFocus());
    QTest::keyClick(h.window.get(), Qt::Key_Up);
    QVERIFY(h.waitFor([&] { return h.inbox->chat()->id() == ids.at(0); }));
    QTest::keyClick(h.window.get(), Qt::Key_Up); // the first row stays
    h.settle();
    QCOMPARE(h.inbox->chat()->id(), ids.at(0));
    QTest::keyClick(h.window.get(), Qt::Key_Escape); // never closes the conversation
    h.settle();
    QVERIFY(h.inbox->chat());
    QCOMPARE(h.inbox->chat()->id(), ids.at(0));
    QVERIFY(h.thread() && h.thread()->isVisible());
    QVERIFY(list->hasActiveFocus());
  }

  // The emoji grid and the send actions close on a second click of what opened them and on
  // Escape; so does the saved-replies list the editor opened.
  void composerPopovers_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("popup");
    QTest::newRow("emoji") << "emojiTool"
                           << "emojiPopup";
    QTest::newRow("send actions") << "sendChevron"
                                  << "sendActionsPopup";
  }
  void composerPopovers() {
    QFETCH(QString, opener);
    QFETCH(QString, popup);
    ViewHarness h;
    QVERIFY(h.openByClick());
    QQuickItem* tool = h.item(opener);
    QVERIFY(tool);
    QObject* panel = h.thread()->findChild<QObject*>(popup);
    QVERIFY(panel);
    const auto shown = [&] { return panel->property("visible").toBool(); };
    h.click(tool);
    QVERIFY(h.waitFor(shown));
    h.click(tool);
    QVERIFY(h.waitFor([&] { return !shown(); }));
    h.settle(200);
    QVERIFY(!shown()); // not opened again by the click that closed it
    h.click(tool);
    QVERIFY(h.waitFor(shown));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QVERIFY(h.waitFor([&] { return !shown(); }));
    QVERIFY(h.inbox->chat()); // Escape closed the popover, not the conversation
    // The list the editor's "/" opened.
    h.click(h.editor());
    QTest::keyClick(h.window.get(), Qt::Key_Slash);
    QVERIFY(h.waitFor([&] { return h.part("composer")->property("showShortcuts").toBool(); }));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QVERIFY(h.waitFor([&] { return !h.part("composer")->property("showShortcuts").toBool(); }));
  }

  // The conversation menu marks the priority the model has: a change the server refuses
  // leaves the mark where it was.
  void menuMarksFollowTheModel() {
    ViewHarness h;
    QVERIFY(h.openByClick());
    ChatModel* chat = h.inbox->chat();
    QVERIFY(h.waitFor([&] { return chat->conversation().has_value(); }));
    const QString before =
        chat->actions()->priority().isEmpty() ? QStringLiteral("normal") : chat->actions()->priority();
    const QString other = before == QLatin1String("urgent") ? QStringLiteral("low") : QStringLiteral("urgent");
    h.click(h.item(QStringLiteral("conversationMenu")));
    h.settle(200);
    QObject* item = h.thread()->findChild<QObject*>(QStringLiteral("priority-") + other);
    QVERIFY(item);
    QObject* current = h.thread()->findChild<QObject*>(QStringLiteral("priority-") + before);
    QVERIFY(current);
    QVERIFY(current->property("marked").toBool());
    sim::Fault refuse;
    refuse.status = 500;
    h.fixture.sim().setFault(QStringLiteral("PATCH"), QStringLiteral("/api/conversations/:id"), refuse);
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    QVERIFY(h.waitFor([&] { return chat->notice().has_value() && !chat->actions()->busy(); }));
    h.settle();
    QVERIFY(!item->property("marked").toBool());
    QVERIFY(!item->property("checked").toBool());
    QVERIFY(current->property("marked").toBool());
  }

  // Typing in the search field filters at once; a search that matches nothing shows the
  // empty state; the model keeps the text.
  void search() {
    ViewHarness h;
    QObject* results = h.host()->property("inboxList").value<QObject*>()->property("results").value<QObject*>();
    const int all = results->property("count").toInt();
    QQuickItem* field = find(h.item(QStringLiteral("inboxSearch")), QStringLiteral("searchInput"));
    QVERIFY(field);
    h.click(field);
    type(h.window.get(), QStringLiteral("maryam"));
    QCOMPARE(h.inbox->search(), QStringLiteral("maryam"));
    QVERIFY(results->property("count").toInt() >= 1);
    QVERIFY(results->property("count").toInt() < all);
    type(h.window.get(), QStringLiteral("zzzz"));
    QCOMPARE(results->property("count").toInt(), 0);
    h.settle();
    QVERIFY(h.item(QStringLiteral("inboxEmpty"))->isVisible());
    QVERIFY(!h.item(QStringLiteral("inboxSpinner"))->isVisible());
  }

  // A notice with no text still shows its bar, with the close action that takes it away.
  void aNoticeWithoutTextShowsItsBar() {
    ViewHarness h;
    QVERIFY(h.openByClick());
    ChatModel* chat = h.inbox->chat();
    const auto shown = [&](const char* name) { return viewtest::findShown(h.root(), QString::fromLatin1(name)); };
    QVERIFY(!shown("threadBanner"));
    chat->setNotice(Notice::error(QString()));
    QVERIFY(h.waitFor([&] { return shown("threadBanner"); }));
    QVERIFY(!shown("bannerAction"));
    QQuickItem* close = shown("bannerClose");
    QVERIFY(close);
    h.click(close);
    QVERIFY(h.waitFor([&] { return !chat->notice().has_value(); }));
    QVERIFY(h.waitFor([&] { return !shown("threadBanner"); }));
  }

  // Save… that cannot fetch the bytes or write the copy says so and logs why.
  void saveFailures() {
    ViewHarness h;
    QVERIFY(h.openByClick());
    QQuickItem* card = h.shownItem(QStringLiteral("fileCard"));
    QVERIFY(card);
    QQuickItem* view = card->parentItem();
    QObject* saver = view->property("saver").value<QObject*>();
    QSignalSpy failed(saver, SIGNAL(failed(QString)));
    QSignalSpy ready(saver, SIGNAL(ready(QString)));

    sim::Fault fault;
    fault.status = 500;
    fault.times = -1;
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversation-attachments/:id/file"), fault);
    AttachmentStore::shared().purge(PurgeReason::cacheCleared);
    FileCache::clear();
    QMetaObject::invokeMethod(view, "save");
    QVERIFY(h.waitFor([&] { return failed.size() == 1; }, 10000));
    QCOMPARE(ready.size(), 0); // no panel
    QVERIFY(h.log().contains(QStringLiteral("[error] save attachment: ")));
    QObject* failure = view->findChild<QObject*>(QStringLiteral("saveFailure"));
    QVERIFY(failure);
    QVERIFY(h.waitFor([&] { return failure->property("opened").toBool(); }));
    QCOMPARE(view->property("saveError").toString(), h.app->preferences()->strings().get(QStringLiteral("saveFailed")));
    h.shot(QStringLiteral("save-failed-en-light-wide"));

    h.fixture.sim().clearFaults();
    h.markLog();
    QMetaObject::invokeMethod(view, "save");
    QVERIFY(h.waitFor([&] { return ready.size() == 1; }, 10000));
    QMetaObject::invokeMethod(saver, "write",
                              Q_ARG(QUrl, QUrl::fromLocalFile(QStringLiteral("/proc/no-such/invoice.pdf"))));
    QCOMPARE(failed.size(), 2);
    QVERIFY(h.log().contains(QStringLiteral("[error] save attachment: ")));

    QTemporaryDir dir;
    QMetaObject::invokeMethod(view, "save");
    QVERIFY(h.waitFor([&] { return ready.size() == 2; }, 10000));
    const QString target = dir.filePath(QStringLiteral("copy.pdf"));
    QMetaObject::invokeMethod(saver, "write", Q_ARG(QUrl, QUrl::fromLocalFile(target)));
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.size() > 0);
    QCOMPARE(failed.size(), 2);
  }
};

QTEST_MAIN(ConversationViewsTest)
#include "tst_conversation_views.moc"
