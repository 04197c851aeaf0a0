/*
 * Loads the gallery page by page in a real window, saves a picture of it and measures some of the
 * laid-out controls. Both tests go through open(), which builds a window from the QML file with
 * the shared engine and hands its ownership to the caller. They then look controls up by object
 * name with find(). Pictures on the people page arrive asynchronously from the simulator in the
 * fixture, so that page is polled before its screenshot is taken.
 */
#include "DesignSystem/Typeface.h"
#include "TestSupport.h"
#include "ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Searches depth first through the visual children, not the QObject tree, and returns the first
// match or null; the root itself is not tested. The root must not be null. Names such as avatarDot
// repeat from one avatar to the next, so callers find the outer item first and search inside it.
QQuickItem* find(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

// qWait keeps the event loop running between checks, so loading and animations go on. The
// condition is evaluated once more at the end and should have no side effects.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1500 && !done(); ++i) // up to 15 s on a busy machine
    QTest::qWait(10);
  return done();
}

// The index is the page number given to the QML, and the name becomes part of the row and file
// names. The order matters to sizes(), which opens 1 and 2, and the length to the loop in
// screenshots_data().
const char* const pages[] = {"foundation", "notices", "people"};

} // namespace

// The gallery of every control, rendered offscreen in English and Persian, light and dark:
// the screenshots land in <build>/screenshots/gallery-*.png. A page that logs any warning
// (a QML error, a symbol missing from the table) fails.
class GalleryTest : public QObject {
  Q_OBJECT

  testing::SimFixture fixture;
  // Set in initTestCase() and owned by the test object through its parent.
  QQmlEngine* engine = nullptr;

  // Returns an empty pointer when the QML does not load, its root is not a window, or the window
  // is never exposed; callers must check.
  std::unique_ptr<QQuickWindow> open(int page, const QString& language, bool dark) {
    QQmlComponent component(
        engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/DesignSystem/gallery/Gallery.qml")));
    // The values are set as initial properties, so bindings see the right page and language from
    // their first evaluation.
    QObject* root = component.createWithInitialProperties(
        {{"page", page}, {"language", language}, {"dark", dark}, {"mediaOrigin", fixture.origin().toString()}});
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return {};
    }
    // Ownership is taken before waiting, so the window is also deleted on the early return.
    std::unique_ptr<QQuickWindow> owned(window);
    if (!QTest::qWaitForWindowExposed(window))
      return {};
    viewtest::settle(*window);
    return owned;
  }

private Q_SLOTS:
  // Runs once before the tests. Process setup and fonts come before the engine that the pages are
  // loaded with.
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
    engine = new QQmlEngine(this);
    viewtest::prepareEngine(*engine);
  }

  // Three pages, two languages and two themes give twelve rows, with names such as people-fa-dark.
  void screenshots_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    for (int page = 0; page < 3; ++page)
      for (const char* language : {"en", "fa"})
        for (bool dark : {false, true})
          QTest::addRow("%s-%s-%s", pages[page], language, dark ? "dark" : "light") << page << language << dark;
  }
  void screenshots() {
    QFETCH(int, page);
    QFETCH(QString, language);
    QFETCH(bool, dark);
    // Set up before the window opens so that warnings logged while the QML loads are caught too;
    // it is read last, after the screenshot.
    viewtest::WarningTrap trap;
    auto window = open(page, language, dark);
    QVERIFY(window);
    QQuickItem* content = window->contentItem();
    if (page == 2) {
      // Pictures from the simulator, and one popover open.
      QQuickItem* photo = find(find(content, QStringLiteral("photoAvatar")), QStringLiteral("avatarPhoto"));
      // The picture has to arrive and finish fading in; an earlier screenshot would differ from
      // run to run.
      QVERIFY(waitFor([&] { return photo->property("pictureOpacity").toDouble() == 1.0; }));
      QQuickItem* logo = find(content, QStringLiteral("logoMark"));
      QVERIFY(waitFor([&] { return logo->property("showingLogo").toBool(); }));
      find(content, QStringLiteral("assigneeField"))->setProperty("open", true);
      QTest::qWait(200); // the campaign picture and the popover settle
    }
    const QString name =
        QStringLiteral("gallery-%1-%2-%3")
            .arg(QLatin1String(pages[page]), language, dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage frame = viewtest::screenshot(*window, name);
    QVERIFY(!frame.isNull());
    // The frame is in device pixels: at a ratio of 2, a window of 1280 x 980 gives 2560 x 1960.
    QCOMPARE(frame.size(), QSize(1280, 980) * frame.devicePixelRatio());
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // Sizes the Parts give, as laid out on the gallery pages.
  void sizes() {
    // English, so the leading edge is the left one and the x values below can be compared
    // directly.
    auto notices = open(1, QStringLiteral("en"), false);
    QVERIFY(notices);
    QQuickItem* content = notices->contentItem();
    QQuickItem* banner = find(content, QStringLiteral("banner0"));
    QQuickItem* symbol = find(banner, QStringLiteral("bannerSymbol"));
    QCOMPARE(symbol->mapToItem(banner, {0, 0}).x(), 14.0); // 14 at the leading edge
    QCOMPARE(symbol->width(), 15.0);
    QQuickItem* close = find(banner, QStringLiteral("bannerClose"));
    // Mapping the point at the button's own width gives its right edge, which must end 14 before
    // the banner's.
    QCOMPARE(close->mapToItem(banner, {close->width(), 0}).x(), banner->width() - 14);
    QQuickItem* empty = find(content, QStringLiteral("emptyWithMessage"));
    QVERIFY(empty->width() <= 360);
    QQuickItem* tile = find(empty, QStringLiteral("emptyTile"));
    QCOMPARE(tile->mapToItem(empty, {0, 0}).y(), 24.0);
    QCOMPARE(tile->width(), 64.0);
    QCOMPARE(find(content, QStringLiteral("badge1"))->height(), 18.0);
    QQuickItem* search = find(content, QStringLiteral("emptySearch"));
    QQuickItem* input = find(search, QStringLiteral("searchInput"));
    QCOMPARE(search->height(), input->height() + 14);

    auto people = open(2, QStringLiteral("en"), false);
    QVERIFY(people);
    // From here on the lookups go to the people page; the notices window stays open until the
    // function ends.
    content = people->contentItem();
    QCOMPARE(find(content, QStringLiteral("peopleList"))->width(), 280.0);
    // The same step as in the dot rule, now measured on screen: 13 at 48, but 12 at 49.
    QCOMPARE(find(find(content, QStringLiteral("sized48")), QStringLiteral("avatarDot"))->width(), 13.0);
    QCOMPARE(find(find(content, QStringLiteral("sized49")), QStringLiteral("avatarDot"))->width(), 12.0);
    // The flag item exists at both sizes; at 28 it is hidden, at 32 it is shown.
    QVERIFY(!find(find(content, QStringLiteral("sized28")), QStringLiteral("avatarFlag"))->isVisible());
    QVERIFY(find(find(content, QStringLiteral("sized32")), QStringLiteral("avatarFlag"))->isVisible());
    QQuickItem* tags = find(content, QStringLiteral("tags"));
    QVERIFY(tags->height() > 30); // the tags wrap onto a second line
    // With no campaign the item takes up no height.
    QCOMPARE(find(content, QStringLiteral("noCampaign"))->height(), 0.0);
  }
};

// Creates the application object that windows and qWait need.
QTEST_MAIN(GalleryTest)
#include "tst_gallery.moc"
