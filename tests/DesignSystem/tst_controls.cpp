/*
 * Drives the QML notices and pickers in exposed windows, the way a user would. A test loads a
 * scene with open, sets properties on its root, lets it settle, and then finds items by object
 * name to click them, type into them or read their state. Property changes need viewtest::settle
 * before visibility or geometry is read. The tests share one QML engine, created in initTestCase,
 * and the application language, which cleanup puts back to English; windows belong to the single
 * test that opened them.
 */
#include "DesignSystem/AppEnvironment.h"
#include "ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Searches the QObject tree at any depth and gives null when nothing has that name, which shown()
// accepts and reports as not visible.
QQuickItem* item(QObject* root, const char* name) { return root->findChild<QQuickItem*>(QLatin1String(name)); }

// Items by object name in the visual tree (list delegates and popup content have no QObject
// parent to be found by).
QList<QQuickItem*> items(QQuickItem* root, const QString& name) {
  // Collected depth first, a parent before its children. Hidden items are included, so callers
  // that need the one on screen must filter by isVisible.
  QList<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      found.append(child);
    // A match is searched as well, so matches nested in one another are all found.
    found += items(child, name);
  }
  return found;
}

// Sends one press and release per UTF-16 unit, with the character carried as the event's text, so
// letters without a Qt key of their own can be typed too. The events go to the window and from
// there to the item with active focus, so focus the input first. A character outside the basic
// plane would arrive as two halves.
void type(QQuickWindow* window, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Visible in the scene: the item and all its ancestors.
bool shown(QQuickItem* item) { return item && item->isVisible() && item->opacity() > 0; }

} // namespace

// Behaviour of the notices, small controls and pickers in a live scene.
class ControlsTest : public QObject {
  Q_OBJECT

  QQmlEngine* engine = nullptr;

  // Gives null when the file does not load, its root is not a window, or the window is not exposed
  // in time, so callers check the result before using it.
  std::unique_ptr<QQuickWindow> open(const char* file) {
    QQmlComponent component(engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/DesignSystem/qml/") +
                                                        QLatin1String(file)));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window) {
      qWarning().noquote() << component.errorString();
      return {};
    }
    // Takes ownership before the wait, so that the early return below destroys the window.
    std::unique_ptr<QQuickWindow> owned(window);
    if (!QTest::qWaitForWindowExposed(window))
      return {};
    viewtest::settle(*window);
    return owned;
  }

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    // The test object owns the engine, which therefore outlives the windows that the tests hold as
    // locals.
    engine = new QQmlEngine(this);
    viewtest::prepareEngine(*engine);
  }
  // Runs after every data row, also a failed one. Without it a Persian row would leave the
  // following tests in Persian, and texts such as "No results" would not match.
  void cleanup() { AppEnvironment::setCurrentLanguage(QStringLiteral("en")); }

  // The action button needs both a caption and a handler. An invalid QVariant means no caption at
  // all, while an empty string is a caption, so the last row still shows the button.
  void bannerParts_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("actionTitle");
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<bool>("withClose");
    QTest::addColumn<bool>("actionShown");
    QTest::newRow("everything") << "Title"
                                << "Message" << QVariant(QStringLiteral("Retry")) << true << true << true;
    QTest::newRow("nothing") << ""
                             << "" << QVariant() << false << false << false;
    QTest::newRow("caption without action") << ""
                                            << "Message" << QVariant(QStringLiteral("Retry")) << false << true << false;
    QTest::newRow("action without caption") << "Title"
                                            << "" << QVariant() << true << false << false;
    QTest::newRow("empty caption") << ""
                                   << "Message" << QVariant(QString()) << true << false << true;
  }
  // A part shows only when its inputs are there; the buttons call back once per press.
  void bannerParts() {
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QVariant, actionTitle);
    QFETCH(bool, withAction);
    QFETCH(bool, withClose);
    QFETCH(bool, actionShown);
    // Set up before the window opens, so that warnings raised while the scene loads are caught
    // along with later ones.
    viewtest::WarningTrap trap;
    auto window = open("Notices.qml");
    QVERIFY(window);
    window->setProperty("title", title);
    window->setProperty("message", message);
    window->setProperty("actionTitle", actionTitle);
    window->setProperty("withAction", withAction);
    window->setProperty("withClose", withClose);
    viewtest::settle(*window);
    QObject* root = window.get();
    QVERIFY(shown(item(root, "bannerSymbol")));
    QCOMPARE(shown(item(root, "bannerTitle")), !title.isEmpty());
    QCOMPARE(shown(item(root, "bannerMessage")), !message.isEmpty());
    QCOMPARE(shown(item(root, "bannerAction")), actionShown);
    QCOMPARE(shown(item(root, "bannerClose")), withClose);
    if (actionShown) {
      viewtest::clickCentre(item(root, "bannerAction"));
      QCOMPARE(window->property("actions").toInt(), 1);
    }
    if (withClose) {
      viewtest::clickCentre(item(root, "bannerClose"));
      // The second press must land as well: the banner only calls back and does not hide itself.
      viewtest::clickCentre(item(root, "bannerClose"));
      QCOMPARE(window->property("closes").toInt(), 2);
    }
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  void bannerCutsLongMessages() {
    auto window = open("Notices.qml");
    QVERIFY(window);
    // 60 copies of 29 characters make 1740, far more than the four lines that the banner allows.
    window->setProperty("message", QStringLiteral("A long message that goes on. ").repeated(60));
    viewtest::settle(*window);
    QQuickItem* message = item(window.get(), "bannerMessage");
    QCOMPARE(message->property("lineCount").toInt(), 4);
    QVERIFY(message->property("truncated").toBool());
  }

  // An empty text stands for a hidden badge. Large counts are capped, 25000 to "999+", and the
  // digits follow the language, so 12 in Persian is U+06F1 U+06F2.
  void countBadge_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "en"
                          << "";
    QTest::newRow("negative") << -3 << "en"
                              << "";
    QTest::newRow("one") << 1 << "en"
                         << "1";
    QTest::newRow("many") << 25000 << "en"
                          << "999+";
    QTest::newRow("Persian") << 12 << "fa" << QString::fromUtf8("\u06F1\u06F2");
  }
  // Below 1 the badge takes no space at all; a single digit is an 18 x 18 circle.
  void countBadge() {
    QFETCH(int, count);
    QFETCH(QString, language);
    QFETCH(QString, text);
    // Set before the window opens, so the scene is built in this language from the start.
    AppEnvironment::setCurrentLanguage(language);
    auto window = open("Notices.qml");
    QVERIFY(window);
    window->setProperty("count", count);
    viewtest::settle(*window);
    QQuickItem* badge = item(window.get(), "badge");
    QCOMPARE(badge->property("label").toString(), text);
    QCOMPARE(badge->isVisible(), !text.isEmpty());
    QQuickItem* after = item(window.get(), "afterBadge");
    if (text.isEmpty()) {
      // The neighbour moves to the very start of the row, which shows that a hidden badge leaves
      // neither width nor spacing behind.
      QCOMPARE(after->x(), 0.0);
    } else {
      QVERIFY(badge->width() >= 18 && badge->height() >= 18);
      // 6 on either side of the digits, never narrower than high.
      const double label = badge->findChild<QQuickItem*>(QStringLiteral("badgeText"))->implicitWidth();
      // For example, a label 5 wide would need 17 and is raised to 18, while one 20 wide gives 32.
      QCOMPARE(badge->implicitWidth(), std::max(18.0, label + 12));
      QCOMPARE(after->x(), badge->width());
    }
  }

  void searchFieldClears() {
    auto window = open("Notices.qml");
    QVERIFY(window);
    QObject* search = window->property("search").value<QObject*>();
    QVERIFY(!shown(item(window.get(), "searchClear")));
    search->setProperty("text", QStringLiteral("sara"));
    viewtest::settle(*window);
    QVERIFY(shown(item(window.get(), "searchClear")));
    viewtest::clickCentre(item(window.get(), "searchClear"));
    // Read without settling first: the click itself must empty the text, and only the button's
    // disappearance waits for the scene.
    QCOMPARE(search->property("text").toString(), QString());
    viewtest::settle(*window);
    QVERIFY(!shown(item(window.get(), "searchClear")));
    // Typing reaches the bound text.
    QQuickItem* input = item(window.get(), "searchInput");
    // Typed keys reach only the item with active focus, so without this line the field would stay
    // empty.
    input->forceActiveFocus();
    type(window.get(), QStringLiteral("abc"));
    QCOMPARE(search->property("text").toString(), QStringLiteral("abc"));
  }

  // No message: symbol and title only; an empty message still adds its (empty) line.
  void emptyStateMessage() {
    auto window = open("Notices.qml");
    QVERIFY(window);
    QVERIFY(!shown(item(window.get(), "emptyMessage")));
    // A null QString reaches QML as an empty string, not as undefined, so from here on the state
    // has a message, though one with no text.
    window->setProperty("emptyMessage", QString());
    viewtest::settle(*window);
    QVERIFY(shown(item(window.get(), "emptyMessage")));
    QQuickItem* tile = item(window.get(), "emptyTile");
    QCOMPARE(tile->width(), 64.0);
    QCOMPARE(tile->height(), 64.0);
    QVERIFY(item(window.get(), "empty")->width() <= 360);
  }

  // Picking closes the list; the current choice is not reported again; a disabled field never
  // opens; every opening starts with an empty search.
  void choiceFieldPicks() {
    viewtest::WarningTrap trap;
    auto window = open("Choices.qml");
    QVERIFY(window);
    QObject* field = window->property("field").value<QObject*>();
    QQuickItem* value = item(window.get(), "choiceValue");
    // Searches the whole window, as the open list is not a QObject child of the field. It looks
    // again on each call because filtering and reopening can replace the rows, so a pointer from
    // an earlier call should not be kept.
    const auto rowTitled = [&](const QString& title) -> QQuickItem* {
      for (QQuickItem* row : items(window->contentItem(), QStringLiteral("choiceTitle")))
        if (row->property("text").toString() == title && row->isVisible())
          return row;
      return nullptr;
    };

    viewtest::clickCentre(value);
    viewtest::settle(*window);
    QVERIFY(field->property("open").toBool());
    QVERIFY(rowTitled(QStringLiteral("Open")));
    viewtest::clickCentre(rowTitled(QStringLiteral("Pending"))); // the current one
    viewtest::settle(*window);
    QVERIFY(!field->property("open").toBool());
    // Choosing the current value closes the list but must leave the record of picks empty.
    QCOMPARE(window->property("picks").toStringList(), QStringList());

    viewtest::clickCentre(value);
    viewtest::settle(*window);
    // Search, then close with Escape: the next opening forgets the query.
    QQuickItem* search = nullptr;
    // Inputs that are not on screen are skipped; if several are visible, the last in tree order is
    // used.
    for (QQuickItem* s : items(window->contentItem(), QStringLiteral("searchInput")))
      if (s->isVisible())
        search = s;
    QVERIFY(search);
    search->forceActiveFocus();
    // Upper case on purpose: "RÉS" has to find "résolu", so the search ignores case for accented
    // letters too.
    type(window.get(), QStringLiteral("RÉS"));
    viewtest::settle(*window);
    QVERIFY(!rowTitled(QStringLiteral("Open")));
    QVERIFY(rowTitled(QStringLiteral("résolu")));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    viewtest::settle(*window);
    QVERIFY(!field->property("open").toBool());
    viewtest::clickCentre(value);
    viewtest::settle(*window);
    // "Open" did not match the query typed before, so seeing it again proves that the query was
    // dropped on closing.
    QVERIFY(rowTitled(QStringLiteral("Open")));
    viewtest::clickCentre(rowTitled(QStringLiteral("Open")));
    viewtest::settle(*window);
    QVERIFY(!field->property("open").toBool());
    // Exactly one entry, the choice's id and not its title: neither the current row nor the Escape
    // above added a pick.
    QCOMPARE(window->property("picks").toStringList(), QStringList{QStringLiteral("open")});

    window->setProperty("disabled", true);
    viewtest::settle(*window);
    viewtest::clickCentre(value);
    viewtest::settle(*window);
    QVERIFY(!field->property("open").toBool());
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // One count on either side of the limit: 3 rows fit and 40 do not.
  void choiceListHeight_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("3") << 3 << false;
    QTest::newRow("40") << 40 << true;
  }
  // The list grows with its rows up to 320, then scrolls; it is always 280 wide.
  void choiceListHeight() {
    QFETCH(int, count);
    QFETCH(bool, scrolls);
    auto window = open("Choices.qml");
    QVERIFY(window);
    window->setProperty("listCount", count);
    viewtest::settle(*window);
    QObject* list = window->property("list").value<QObject*>();
    QCOMPARE(qobject_cast<QQuickItem*>(list)->width(), 280.0);
    auto* rows = list->findChild<QQuickItem*>(QStringLiteral("choiceRows"));
    QVERIFY(rows);
    const double content = rows->property("contentHeight").toDouble();
    if (scrolls) {
      // The visible part stops at 320 while the content is taller, which is what makes the list
      // scroll.
      QCOMPARE(rows->height(), 320.0);
      QVERIFY(content > 320);
    } else {
      QCOMPARE(rows->height(), content);
    }
  }

  // A query that matches nothing keeps the caption and the search field and shows only the
  // no-results text; clearing it brings every choice back in order. A pick of the selected row
  // is reported by a list used on its own.
  void choiceListFiltering() {
    auto window = open("Choices.qml");
    QVERIFY(window);
    QObject* list = window->property("list").value<QObject*>();
    auto* rows = list->findChild<QQuickItem*>(QStringLiteral("choiceRows"));
    auto* none = list->findChild<QQuickItem*>(QStringLiteral("choiceNoResults"));
    // The query is set directly on the list, so this test depends on neither focus nor key events.
    list->setProperty("query", QStringLiteral("zzz"));
    viewtest::settle(*window);
    QVERIFY(!rows->isVisible());
    QVERIFY(none->isVisible());
    QCOMPARE(none->property("text").toString(), QStringLiteral("No results"));
    QVERIFY(list->findChild<QQuickItem*>(QStringLiteral("choiceSearch"))->isVisible());
    list->setProperty("query", QString());
    viewtest::settle(*window);
    QVERIFY(rows->isVisible());
    QVERIFY(!none->isVisible());
    QCOMPARE(list->property("visibleChoices").toList().size(), 3);
    // Calls the list's own function in place of a click. The argument type has to match the
    // declared signature, or the call fails and no pick is recorded.
    QMetaObject::invokeMethod(list, "pick", Q_ARG(QString, QStringLiteral("c1")));
    QCOMPARE(window->property("listPicks").toStringList(), QStringList{QStringLiteral("c1")});
  }

  // In Persian the list lays out right to left inside a left-to-right window: the checkmark
  // stands left of the title.
  void choiceListFollowsTheLanguage() {
    auto window = open("Choices.qml");
    QVERIFY(window);
    QObject* list = window->property("list").value<QObject*>();
    // Gives the x of the visible checkmark and of the title "Choice 1", both in scene coordinates,
    // since the two items may have different parents and their own x values could not be compared.
    // Both items must exist, as the pointers are used unchecked.
    const auto checkAndTitle = [&] {
      QQuickItem* check = nullptr;
      QQuickItem* title = nullptr;
      for (QQuickItem* c : items(qobject_cast<QQuickItem*>(list), QStringLiteral("choiceCheck")))
        if (c->isVisible())
          check = c;
      for (QQuickItem* t : items(qobject_cast<QQuickItem*>(list), QStringLiteral("choiceTitle")))
        if (t->property("text").toString() == QLatin1String("Choice 1"))
          title = t;
      return std::pair(check->mapToScene({0, 0}).x(), title->mapToScene({0, 0}).x());
    };
    auto [check, title] = checkAndTitle();
    QVERIFY(check > title);
    AppEnvironment::setCurrentLanguage(QStringLiteral("fa"));
    viewtest::settle(*window);
    // Looked up afresh, because the language change may have rebuilt the rows and left the earlier
    // items behind.
    std::tie(check, title) = checkAndTitle();
    QVERIFY(check < title);
    // The no-results text is hidden at this point, yet it must already have been translated. The
    // expected string contains a zero-width non-joiner, U+200C, which has to match as well.
    QCOMPARE(list->findChild<QQuickItem*>(QStringLiteral("choiceNoResults"))->property("text").toString(),
             QString::fromUtf8(
                 "\u0646\u062a\u06cc\u062c\u0647\u200c\u0627\u06cc \u067e\u06cc\u062f\u0627 \u0646\u0634\u062f"));
  }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
