// The message rows of both threads, drawn alone: a conversation's and a team thread's row put
// the same bubble, attachments and caption on screen, and a failed message offers retry and
// discard as named buttons that answer a click.
#include "Core/Localization/Strings.h"
#include "DesignSystem/Typeface.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "ViewSupport.h"

#include <memory>

namespace {

// The roles that the walk over the window's accessible tree looks at for missing names.
const QList<QAccessible::Role> kControls{QAccessible::Button, QAccessible::PushButton};

// The properties every row takes from the list; the conversation's row adds its sender's.
const QByteArray kCommonRow = "rowId: 'r-1'; side: 'outgoing'; body: 'Back in five minutes'; attachments: [];"
                              "showAvatar: false; showMeta: true; pending: false; failed: true; clientId: 'c-1';"
                              "meta: 'Not sent'";
const QByteArray kChatRow = "isAi: false; senderName: 'Sara'; avatarName: 'Sara'; avatarUrl: undefined";

// The item below `root` whose QML type is `type` (the name of its file).
QQuickItem* findOfType(QQuickItem* root, const char* type) {
  // Depth first through the visual children. The root itself is not tested, and the first match
  // wins.
  for (QQuickItem* child : root->childItems()) {
    // The engine adds a suffix to the class name of a type written in QML, as in
    // TextBubble_QMLTYPE_7, so only the start is compared. A longer type name with the same start
    // would match too.
    if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String(type)))
      return child;
    if (QQuickItem* found = findOfType(child, type))
      return found;
  }
  return nullptr;
}

} // namespace

class ThreadRowsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
    // Accessibility normally waits for an assistive tool to ask for it; the test switches it on
    // itself before any window exists.
    QAccessible::setActive(true);
  }

  void aFailedRowOffersNamedRetryAndDiscard_data() {
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("row");
    // The row's text leaves its brace open: the test adds the common properties and closes it. The
    // team's row takes a peer's name in place of the sender's properties.
    QTest::addRow("conversation") << QByteArray("Vantik.Chat") << QByteArray("MessageRowView { " + kChatRow + "; ");
    QTest::addRow("team") << QByteArray("Vantik.Colleagues") << QByteArray("TeamMessageRow { peerName: 'Sara'; ");
  }
  void aFailedRowOffersNamedRetryAndDiscard() {
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, row);
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine);
    // Both rows get the same common properties inside the same window, so the checks below hold
    // for either type.
    component.setData("import QtQuick\nimport " + module + "\nWindow {\n  width: 600; height: 200; visible: true\n  " +
                          row + "objectName: 'row'; width: 560; " + kCommonRow + " }\n}\n",
                      QUrl(QStringLiteral("inline.qml")));
    // The window is declared after the engine and the component and so is destroyed before them.
    // The cast gives null when creation failed, and the next check then prints the QML errors.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    QVERIFY2(window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    viewtest::settle(*window);
    QQuickItem* root = window->contentItem();
    QQuickItem* rowItem = viewtest::findShown(root, QStringLiteral("row"));
    QVERIFY(rowItem);

    for (const char* part : {"TextBubble", "RowCaption"})
      QVERIFY2(findOfType(rowItem, part), part);
    QQuickItem* text = viewtest::findShown(root, QStringLiteral("bubbleText"));
    QVERIFY(text);
    // The body given to the row has to come through to the bubble, and the meta text to the
    // caption.
    QCOMPARE(text->property("text").toString(), QStringLiteral("Back in five minutes"));
    QQuickItem* caption = viewtest::findShown(root, QStringLiteral("captionText"));
    QVERIFY(caption);
    QCOMPARE(caption->property("text").toString(), QStringLiteral("Not sent"));

    const Strings strings(Language::en);
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(window.get()), kControls);
    // Covers the buttons in the whole window, and the message lists those without a name.
    QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(u'\n')));
    // The signals are declared in QML, so there is no C++ member to point to; the string form
    // finds them by name at run time.
    const QList<std::pair<QString, const char*>> buttons{{QStringLiteral("retryRow"), SIGNAL(retry())},
                                                         {QStringLiteral("discardRow"), SIGNAL(discard())}};
    for (const auto& [name, signal] : buttons) {
      QQuickItem* button = viewtest::findShown(root, name);
      QVERIFY2(button, qPrintable(name));
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
      QVERIFY(a);
      // The expected name comes from the string table by key, so a change of wording there does
      // not break the test.
      QCOMPARE(
          a->text(QAccessible::Name),
          strings.get(name == QLatin1String("retryRow") ? QStringLiteral("retry") : QStringLiteral("discardUnsent")));
      // The spy listens to the row, not the button: the click has to travel from the button to the
      // signal that the row's owner handles. A new spy for each button keeps the counts apart.
      QSignalSpy clicked(rowItem, signal);
      viewtest::clickCentre(button);
      QCOMPARE(clicked.count(), 1);
    }

    // Sent after all: the caption keeps its time, without the buttons.
    rowItem->setProperty("failed", false);
    // The bindings and the layout need a turn to react before the buttons can be looked for.
    viewtest::settle(*window);
    QVERIFY(!viewtest::findShown(root, QStringLiteral("retryRow")));
    QVERIFY(!viewtest::findShown(root, QStringLiteral("discardRow")));
  }
};

QTEST_MAIN(ThreadRowsTest)
#include "tst_thread_rows.moc"
