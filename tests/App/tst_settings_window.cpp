// The settings window as the application opens it: every control of every pane lies inside
// the window, at the window's default size and at its smallest, in English and in Persian,
// with the notification warning shown or not.
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/Typeface.h"
#include "FrameFixture.h"
#include "SettingsRules.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

namespace {
// Roles a person acts on or reads a value from.
const QList<QAccessible::Role> kControls{QAccessible::Button,       QAccessible::PushButton, QAccessible::CheckBox,
                                         QAccessible::RadioButton,  QAccessible::ComboBox,   QAccessible::PageTab,
                                         QAccessible::EditableText, QAccessible::Link,       QAccessible::Slider,
                                         QAccessible::SpinBox,      QAccessible::ListItem,   QAccessible::ProgressBar};

// The controls whose rectangle leaves `bounds` (global coordinates), each with its place.
void outside(QAccessibleInterface* root, const QRect& bounds, QStringList& out, int& seen) {
  // Skipped nodes are not counted, so `seen` holds just the visible controls and the caller can
  // tell a well laid pane from an empty tree.
  viewtest::forEachAccessible(root, [&](QAccessibleInterface* node) {
    if (node->state().invisible || !kControls.contains(node->role()))
      return;
    ++seen;
    const QRect r = node->rect();
    // A control that sticks out even partly is reported, while one that touches the edge from
    // inside passes. With bounds at 100,100 of 600x400, a control at 650,120 of 80x20 ends at x
    // 729, past the last column 699, and is listed as "at 550,20 80x20", relative to the window.
    if (!bounds.contains(r)) {
      QObject* o = node->object();
      out << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                 .arg(o ? o->objectName() : QString(), node->text(QAccessible::Name))
                 .arg(r.x() - bounds.x())
                 .arg(r.y() - bounds.y())
                 .arg(r.width())
                 .arg(r.height());
    }
  });
}
} // namespace

// Every case builds and signs in its own frame, shows the settings window and selects a pane
// through the view's `pane` property, with no clicks involved.
class SettingsWindowTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }

  void everyControlLiesInsideTheWindow_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("blocked");
    // Each pane gives one row per language, and the notifications pane two more with the warning:
    // notifications-en, notifications-en-blocked, notifications-fa, notifications-fa-blocked.
    for (const QString& pane : SettingsRules::panes(true, true))
      for (const char* language : {"en", "fa"}) {
        QTest::addRow("%s-%s", qPrintable(pane), language) << pane << QString::fromLatin1(language) << false;
        if (pane == QLatin1String("notifications"))
          QTest::addRow("%s-%s-blocked", qPrintable(pane), language) << pane << QString::fromLatin1(language) << true;
      }
  }
  void everyControlLiesInsideTheWindow() {
    QFETCH(QString, pane);
    QFETCH(QString, language);
    QFETCH(bool, blocked);
    FrameFixture f;
    QVERIFY(f.signIn());
    // The configuration is changed as a copy and takes effect only through apply(), which has to
    // come before the window is shown.
    PlatformConfig config = f.app().platform()->config();
    config.sections.storageSettings = true;
    f.app().platform()->apply(config, false);
    f.app().preferences()->setLanguageCode(language);
    AppEnvironment::setCurrentLanguage(language);
    // Both preferences follow `blocked`, so in the warning's rows notifications are wanted and
    // blocked at once, and in the others neither holds.
    f.app().preferences()->setNotifications(blocked);
    f.app().preferences()->setNotificationsBlocked(blocked);
    QVERIFY(f.load());
    f.windows.showSettings();
    QQuickWindow* window = FrameFixture::window(QStringLiteral("settings"));
    QVERIFY(window && window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // (Offscreen windows cannot be raised: what showing said before this is no fault.)
    viewtest::WarningTrap trap;
    QQuickItem* view = viewtest::findShown(window->contentItem(), QStringLiteral("settingsView"));
    QVERIFY(view);
    view->setProperty("pane", pane);
    viewtest::settle(*window);
    // Compared both ways: a missing banner fails the blocked rows, a stray one fails the rest.
    QCOMPARE(viewtest::findShown(window->contentItem(), QStringLiteral("blockedBanner")) != nullptr, blocked);

    viewtest::screenshot(*window,
                         QStringLiteral("settings-window-%1-%2%3").arg(pane, language, blocked ? "-blocked" : ""));
    // Both sizes are taken before the first resize, so the first is the size the window opened
    // with. A window without a minimum reports 0x0, which becomes 1x1 here.
    const QSize sizes[] = {window->size(), window->minimumSize().expandedTo(QSize(1, 1))};
    for (const QSize& size : sizes) {
      window->resize(size);
      viewtest::settle(*window);
      QStringList out;
      int seen = 0;
      // Accessible rectangles are in screen coordinates, so the window's content is mapped there
      // too, after the resize has settled.
      const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
      outside(QAccessible::queryAccessibleInterface(window), bounds, out, seen);
      // Without this a pane with no accessible controls would pass, as nothing could lie outside.
      QVERIFY2(seen > 2, qPrintable(QStringLiteral("only %1 controls met").arg(seen)));
      QVERIFY2(out.isEmpty(), qPrintable(QStringLiteral("%1x%2: ").arg(size.width()).arg(size.height()) +
                                         out.join(QStringLiteral("; "))));
    }
    QStringList warnings = trap.warnings();
    warnings.removeIf([](const QString& w) { return w.startsWith(QLatin1String("This plugin does not support")); });
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    // The language set through AppEnvironment is static and outlives the fixture. The last row is
    // Persian, and the next case chooses no language of its own.
    f.app().preferences()->setLanguageCode(QStringLiteral("en"));
    AppEnvironment::setCurrentLanguage(QStringLiteral("en"));
  }

  // The desktop's setting for less motion reaches the panes, so that the account photo's busy
  // wheel stands still, and follows a change while the window is open.
  void theDesktopsLessMotionReachesThePanes() {
    FrameFixture f;
    QVERIFY(f.signIn());
    f.appearance.setAnimationsEnabled(false);
    QVERIFY(f.load());
    f.windows.showSettings();
    QQuickWindow* window = FrameFixture::window(QStringLiteral("settings"));
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    QQuickItem* view = viewtest::findShown(window->contentItem(), QStringLiteral("settingsView"));
    QVERIFY(view);
    view->setProperty("pane", QStringLiteral("account"));
    viewtest::settle(*window);
    QQuickItem* account = viewtest::findShown(window->contentItem(), QStringLiteral("accountPane"));
    QVERIFY(account);
    QVERIFY(account->property("reduceMotion").toBool());
    // Checked at once with no wait between, so the change has to reach the pane synchronously,
    // through its binding.
    f.appearance.setAnimationsEnabled(true);
    QVERIFY(!account->property("reduceMotion").toBool());
  }
};

QTEST_MAIN(SettingsWindowTest)
#include "tst_settings_window.moc"
