// QML reaches the one application model as the singleton AppModel, and its parts as
// properties, without any registration by the application.
#include "ModelHarness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML module is linked statically; without this import its plugin might not be linked in, and
// "import Vantik.Model" would fail.
Q_IMPORT_QML_PLUGIN(Vantik_ModelPlugin)

using namespace model_testing;

// Loads a small QML object whose properties are bound to the singleton and compares them with the
// C++ model. The model has to exist before the engine creates the object, and it is never started,
// hence the launching phase and the empty workspace list.
class AppModelQmlTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void theSingletonIsTheModelTheApplicationMade() {
    Harness h(false);
    AppModel& app = h.make();
    // A value other than the default, so a second model created by the engine would be noticed.
    app.counters()->setVisitorsOnline(7);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml\n"
        "import Vantik.Model\n"
        "QtObject {\n"
        "  property string version: AppModel.version\n"
        "  property bool launching: AppModel.session.phase === SessionState.Launching\n"
        "  property int visitors: AppModel.counters.visitorsOnline\n"
        "  property bool pendingAllowed: AppModel.navigation.isAllowed(AppModel.navigation.inboxRoute('Pending'))\n"
        "  property bool contactsAllowed: AppModel.navigation.isAllowed(AppModel.navigation.pageRoute('contacts'))\n"
        "  property int workspaces: AppModel.workspace.workspaces.count\n"
        "  property string language: AppModel.preferences.language\n"
        "}\n",
        QUrl(QStringLiteral("qrc:/probe.qml")));
    // create() returns null on a QML error, and the error text is then printed.
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY2(probe, qPrintable(component.errorString()));
    QCOMPARE(probe->property("version").toString(), AppModel::version());
    QCOMPARE(probe->property("launching").toBool(), true);
    QCOMPARE(probe->property("visitors").toInt(), 7);
    QCOMPARE(probe->property("pendingAllowed").toBool(), true);
    QCOMPARE(probe->property("contactsAllowed").toBool(), false);
    QCOMPARE(probe->property("workspaces").toInt(), 0);
    QCOMPARE(probe->property("language").toString(), app.preferences()->languageCode());
    // Bindings follow the model.
    app.counters()->setVisitorsOnline(9);
    QCOMPARE(probe->property("visitors").toInt(), 9);
    // The engine must not delete the model, which belongs to the harness and outlives the engine.
    QCOMPARE(QQmlEngine::objectOwnership(&app), QQmlEngine::CppOwnership);
  }
};

QTEST_GUILESS_MAIN(AppModelQmlTest)
#include "tst_app_model_qml.moc"
