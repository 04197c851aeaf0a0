// The views reach the call desk and the visitors model from QML: their properties, lists,
// the desk's notice with the shared Severity, and the operations they call.
#include "DeskFixture.h"
#include "Model/Visitors/VisitorsModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built QML module into this executable. Without it the import of
// Vantik.Model in the probe could not be resolved.
Q_IMPORT_QML_PLUGIN(Vantik_ModelPlugin)

using namespace desk_testing;

class DeskVisitorsQmlTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // A small QML object binds to both models, and the test reads its properties back from C++. A
  // value arrives only if the property is visible to QML and its change signal makes the binding
  // run again.
  void bothModelsReadAndDrivenFromQml() {
    Desk d;
    QVERIFY(d.open());
    // Both models are declared before the engine and the probe, so they are destroyed after them
    // and no binding outlives the model it reads.
    VisitorsModel site;
    site.setInputs(visitorsInputs(*d.h.app));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The component is compiled from this text in memory. The address at the end only serves as
    // its base and its name in error messages.
    component.setData("import QtQml\n"
                      "import Vantik.Model\n"
                      "QtObject {\n"
                      "  required property CallCenterModel desk\n"
                      "  required property VisitorsModel site\n"
                      "  property int waiting: desk.queue.waitingCount\n"
                      "  property int rows: desk.queue.rows.count\n"
                      "  property var ids: desk.queue.ids\n"
                      "  property bool noticed: desk.hasNotice\n"
                      "  property string message: desk.notice.message\n"
                      "  property bool isInfo: desk.notice.severity === Severity.Info\n"
                      "  property string shownName: desk.selection.shownName\n"
                      "  property string wait: desk.waitText(75)\n"
                      "  property var colours: desk.stateColors('missed')\n"
                      "  property int visitors: site.visible.count\n"
                      "  property int online: site.onlineCount\n"
                      "  property var centre: site.map.center\n"
                      "  property int pins: site.map.pins.count\n"
                      "  function open(id) { desk.selection.show(id) }\n"
                      "  function accept(id) { desk.actions.acceptRow(id) }\n"
                      "  function choose(id) { site.select(id) }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/probe.qml")));
    // Required properties must be given at creation, otherwise it fails and returns null. The
    // probe has no parent, so the unique_ptr owns it.
    std::unique_ptr<QObject> probe(
        component.createWithInitialProperties({{QStringLiteral("desk"), QVariant::fromValue(d.model.get())},
                                               {QStringLiteral("site"), QVariant::fromValue(&site)}}));
    QVERIFY2(probe, qPrintable(component.errorString()));
    // Activated only after the bindings exist, so later values have to reach QML through change
    // notifications.
    d.model->activate();
    QVERIFY(d.queuePolled());
    QCOMPARE(probe->property("waiting").toInt(), 3);
    QCOMPARE(probe->property("rows").toInt(), 3);
    // The expected ids are collected from the rows, so the QML list must match them in order as
    // well as in content.
    QStringList ids;
    for (const CallDeskItem& item : d.model->queue()->rows()->items())
      ids << item.entry.callSessionId;
    QCOMPARE(probe->property("ids").toStringList(), ids);
    // 75 seconds are one minute and 15 seconds.
    QCOMPARE(probe->property("wait").toString(), QStringLiteral("1:15"));
    QCOMPARE(probe->property("colours").toStringList(), (QStringList{"danger", "dangerSoft"}));
    // An untyped parameter of a QML function is a QVariant to the meta-object system, so the
    // argument must be passed as one. This call is not in the queue, so showing it raises the
    // notice.
    QMetaObject::invokeMethod(probe.get(), "open", Q_ARG(QVariant, QStringLiteral("call-2001")));
    QVERIFY(probe->property("noticed").toBool());
    // True only when QML can resolve the shared Severity enumeration as well as the notice.
    QVERIFY(probe->property("isInfo").toBool());
    QCOMPARE(probe->property("message").toString(),
             d.h.app->preferences()->strings().get(QStringLiteral("callTakenElsewhere")));
    QMetaObject::invokeMethod(probe.get(), "open", Q_ARG(QVariant, QStringLiteral("call-2102")));
    QCOMPARE(probe->property("shownName").toString(), QStringLiteral("Sofia Rossi"));
    // The row menu's accept selects the row first, then accepts it.
    QMetaObject::invokeMethod(probe.get(), "accept", Q_ARG(QVariant, QStringLiteral("call-2103")));
    QCOMPARE(d.model->selection()->selectedId(), QStringLiteral("call-2103"));
    // Selecting takes effect at once, but accepting needs the server's answer, hence the wait.
    QVERIFY(d.h.waitFor([&] { return d.model->actions()->onCallId() == QLatin1String("call-2103"); }));

    site.activate();
    QVERIFY(d.h.waitFor([&] { return probe->property("visitors").toInt() == 10; }));
    QCOMPARE(probe->property("online").toInt(), 7);
    // The map's centre may come later than the list, so it is awaited separately before the pins
    // are counted.
    QVERIFY(d.h.waitFor([&] { return probe->property("centre").toMap().contains(QStringLiteral("lat")); }));
    QCOMPARE(probe->property("pins").toInt(), 10);
    QMetaObject::invokeMethod(probe.get(), "choose", Q_ARG(QVariant, site.visitors().first().id));
    QCOMPARE(site.selectedIdText(), site.visitors().first().id);
    site.deactivate();
  }
};

QTEST_GUILESS_MAIN(DeskVisitorsQmlTest)
#include "tst_desk_visitors_qml.moc"
