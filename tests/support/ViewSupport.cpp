/*
 * Drives Qt Quick windows for tests: finds items by object name, clicks and tabs through them,
 * walks the accessibility tree and saves rendered frames. Item searches and tree walks are depth
 * first. The warning trap works through process-wide state, a message handler and a list behind a
 * mutex, so messages from other threads are caught too.
 */
#include "ViewSupport.h"

#include "Services/Text.h"

#include <QDir>
#include <QMutex>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace viewtest {

namespace {
QMutex trapMutex;
// Null while no trap lives; guarded by trapMutex, as messages may come from any thread.
QStringList* trapped = nullptr;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg || type == QtCriticalMsg) {
    QMutexLocker lock(&trapMutex);
    if (trapped)
      trapped->append(message);
  }
  // The lock was released with the block above, so the earlier handler does not run under
  // trapMutex.
  if (previous)
    previous(type, context, message);
}
} // namespace

void prepareProcess() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void prepareEngine(QQmlEngine& engine) {
  engine.addImportPath(QStringLiteral(VANTIK_READER_QML_DIR));
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QString screenshotPath(const QString& name) {
  QDir dir(QStringLiteral(VANTIK_SCREENSHOT_DIR));
  // Creates the folder itself and its missing parents, since saving an image does not.
  dir.mkpath(QStringLiteral("."));
  return dir.filePath(name + QStringLiteral(".png"));
}

namespace {
// Depth first, and the root itself is not tested. A hidden match does not end the search, so a
// later visible item of the same name is still found.
template <typename Match> QQuickItem* firstShown(QQuickItem* root, const Match& match) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (match(child->objectName()) && child->isVisible())
      return child;
    if (QQuickItem* found = firstShown(child, match))
      return found;
  }
  return nullptr;
}
} // namespace

QQuickItem* findShown(QQuickItem* root, const QString& name) {
  return firstShown(root, [&](const QString& n) { return n == name; });
}

QQuickItem* findShownPrefix(QQuickItem* root, const QString& prefix) {
  return firstShown(root, [&](const QString& n) { return n.startsWith(prefix); });
}

// Rounds to whole pixels: an item 25 wide at scene x 10 has its middle at 22.5, which gives 23.
QPoint centreOf(const QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void clickCentre(QQuickItem* item, Qt::MouseButton button) {
  QTest::mouseClick(item->window(), button, {}, centreOf(item));
}

namespace {
// The root has depth 0 and nodes at depth 60 are still visited; the bound also ends a walk through
// a tree that loops.
void visitBelow(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit, int depth) {
  if (!node || depth > 60)
    return;
  visit(node);
  for (int i = 0; i < node->childCount(); ++i)
    visitBelow(node->child(i), visit, depth + 1);
}
} // namespace

void forEachAccessible(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
  visitBelow(root, visit, 0);
}

AccessibleWalk walkAccessible(QAccessibleInterface* root, const QList<QAccessible::Role>& roles) {
  AccessibleWalk out;
  forEachAccessible(root, [&](QAccessibleInterface* node) {
    // This leaves only the visitor: the children of an invisible node are still walked and judged
    // by their own state.
    if (node->state().invisible)
      return;
    // Done before the role filter, so rows fill even when roles does not include ListItem.
    if (node->role() == QAccessible::ListItem)
      out.rows << node->text(QAccessible::Name);
    if (!roles.contains(node->role()))
      return;
    ++out.controls;
    // A name of blanks alone counts as no name.
    if (node->text(QAccessible::Name).trimmed().isEmpty()) {
      QObject* o = node->object();
      out.unnamed << QStringLiteral("%1 %2")
                         .arg(int(node->role()))
                         .arg(o ? o->objectName() + QLatin1Char('/') + QString::fromLatin1(o->metaObject()->className())
                                : QString());
    }
  });
  return out;
}

void settle(QQuickWindow& window) {
  // The short real waits, about 25 ms in all, give timers a chance to fire, which processing
  // queued events alone would not.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(5);
  }
  window.grabWindow(); // one full frame: polish, sync and render
}

QStringList tabWalk(QQuickWindow& window, int presses, bool backwards) {
  QStringList out;
  for (int i = 0; i < presses; ++i) {
    // Qt reports Shift+Tab as its own key, Backtab, with the Shift modifier set.
    QTest::keyClick(&window, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::processEvents();
    const QQuickItem* focused = window.activeFocusItem();
    out << (!focused                          ? QStringLiteral("(none)")
            : focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                              : focused->objectName());
  }
  return out;
}

QImage screenshot(QQuickWindow& window, const QString& name) {
  settle(window);
  const QImage frame = window.grabWindow();
  frame.save(screenshotPath(name));
  return frame;
}

WarningTrap::WarningTrap() {
  // Held across the installation, so a warning from another thread waits in collect until previous
  // is set. The list and handler are process-wide: let one trap live at a time.
  QMutexLocker lock(&trapMutex);
  trapped = new QStringList;
  previous = qInstallMessageHandler(collect);
}

WarningTrap::~WarningTrap() {
  // The handler goes first, then the list; a collect call already under way finds null under the
  // lock and appends nothing.
  qInstallMessageHandler(previous);
  QMutexLocker lock(&trapMutex);
  delete trapped;
  trapped = nullptr;
}

QStringList WarningTrap::warnings() const {
  QMutexLocker lock(&trapMutex);
  return trapped ? *trapped : QStringList();
}

void hostileTextRows(QChar open) {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shownName");
  // 1,048,576 characters, one byte each in UTF-8.
  const QString huge(1 << 20, u'W');
  QTest::newRow("megabyte") << huge << open + huge.left(Text::kLineLength) + QChar(0x2026) + QChar(0x2069);
  QTest::newRow("override") << QStringLiteral("Eve\u202Egnp.exe")
                            << open + QStringLiteral("Evegnp.exe") + QChar(0x2069);
}

} // namespace viewtest
