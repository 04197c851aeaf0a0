// The menu commands: the inbox filters always, the sections only behind their gates (all
// closed until the plan loads, e-mail only for owners and admins), the help links of the
// platform configuration and opening them only over https.
#include "App/HelpLinks.h"
#include "DesignSystem/AppEnvironment.h"
#include "FrameFixture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

using namespace model_testing;

namespace {
// Takes the place of the desktop's browser: QDesktopServices calls the slot by its name for the
// schemes registered below, so a link that opens is counted here and starts no program.
class Browser : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public Q_SLOTS:
  void open(const QUrl& url) { opened << url; }
};
} // namespace

class AppCommandsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { AppEnvironment::setCurrentLanguage(QStringLiteral("en")); }

  void theSectionsFollowTheGates() {
    FrameFixture f;
    Navigation* nav = f.app().navigation();
    // The pending inbox is a route that none of the five section calls below can lead to, so
    // finding it unchanged shows that each of them was refused.
    f.commands->showInbox(QStringLiteral("Pending"));
    QCOMPARE(nav->route(), Route::inbox(InboxFilter::pending));
    // No plan yet: the gated sections stay shut.
    for (const QString& page : {QStringLiteral("contacts"), QStringLiteral("visitors"), QStringLiteral("calls"),
                                QStringLiteral("colleagues"), QStringLiteral("email")})
      f.commands->showSection(page);
    QCOMPARE(nav->route(), Route::inbox(InboxFilter::pending));
    QVERIFY(!f.commands->contacts() && !f.commands->email());
    QVERIFY(f.signIn());
    // The plan can still be on its way when signIn returns, so the test waits for the gate itself
    // before it asks for the section.
    QVERIFY(f.h.drive([&] { return f.commands->contacts(); }, 30, 0.25));
    f.commands->showSection(QStringLiteral("contacts"));
    QCOMPARE(nav->route(), Route::section(Route::Kind::Contacts));
    f.commands->openInbox();
    QCOMPARE(nav->route(), Route::inbox(InboxFilter::open));
  }

  void anAgentNeverGetsTheEmailCommand() {
    FrameFixture f;
    QVERIFY(f.signIn(kAgent));
    // The role has to be known first. Before the plan loads, email() is false for an owner too,
    // and the check below would pass without saying anything about agents.
    QVERIFY(f.h.drive([&] { return f.app().workspace()->gatePlan().role.has_value(); }, 30, 0.25));
    QVERIFY(!f.commands->email());
    f.commands->showSection(QStringLiteral("email"));
    QVERIFY(f.app().navigation()->route() != Route::section(Route::Kind::Email));
  }

  void theHelpLinks_data() {
    QTest::addColumn<QStringList>("given"); // support, status, privacy, terms ("-": none)
    QTest::addColumn<QStringList>("keys");
    const QString none = QStringLiteral("-");
    QTest::newRow("none") << QStringList{none, none, none, none} << QStringList{};
    QTest::newRow("only terms") << QStringList{none, none, none, QStringLiteral("https://vantik.io/terms")}
                                << QStringList{QStringLiteral("helpTerms")};
    QTest::newRow("all, in order") << QStringList{QStringLiteral("https://a.io"), QStringLiteral("https://b.io"),
                                                  QStringLiteral("https://c.io"), QStringLiteral("https://d.io")}
                                   << QStringList{QStringLiteral("helpSupport"), QStringLiteral("helpStatus"),
                                                  QStringLiteral("helpPrivacy"), QStringLiteral("helpTerms")};
    QTest::newRow("an empty text still counts")
        << QStringList{QString(), none, none, none} << QStringList{QStringLiteral("helpSupport")};
  }
  void theHelpLinks() {
    QFETCH(QStringList, given);
    QFETCH(QStringList, keys);
    FrameFixture f;
    // A cell of "-" becomes nullopt, while an empty cell becomes an optional that holds an empty
    // text. The last row depends on the difference: its empty support link still gives the
    // helpSupport title.
    const auto link = [&](int i) {
      return given.at(i) == QLatin1String("-") ? std::nullopt : std::optional<QString>(given.at(i));
    };
    PlatformConfig::Links links;
    links.support = link(0);
    links.status = link(1);
    links.privacy = link(2);
    links.terms = link(3);
    const QList<HelpLinks::Item> items = HelpLinks::items(links, f.app().preferences()->strings());
    QStringList titles, expected;
    for (const HelpLinks::Item& item : items)
      titles << item.title;
    for (const QString& key : keys)
      expected << f.app().preferences()->text(key);
    // Comparing whole lists checks order and number as well: four links must give support, status,
    // privacy and terms in that order, and a link that is not set must leave no gap.
    QCOMPARE(titles, expected);
  }

  void onlyHttpsLinksOpen_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << QStringLiteral("https://vantik.io/help?lang=en") << true;
    QTest::newRow("http") << QStringLiteral("http://vantik.io/help") << false;
    // QUrl turns a scheme into lower case when it parses, so this row and the next are refused
    // only if the text is checked as it was written.
    QTest::newRow("https in capitals") << QStringLiteral("HTTPS://vantik.io/help") << false;
    QTest::newRow("https, one capital") << QStringLiteral("Https://vantik.io/help") << false;
    QTest::newRow("a script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("a file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("no host") << QStringLiteral("https://") << false;
    QTest::newRow("not a url") << QStringLiteral("https://exa mple.com/%zz") << false;
    QTest::newRow("empty") << QString() << false;
  }
  void onlyHttpsLinksOpen() {
    QFETCH(QString, url);
    QFETCH(bool, opens);
    FrameFixture f;
    Browser browser;
    // The refused schemes are registered too, so that a link which got through would show up in
    // opened.
    for (const QString& scheme :
         {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"), QStringLiteral("javascript")})
      QDesktopServices::setUrlHandler(scheme, &browser, "open");
    // The answer and the effect have to agree: true with one URL opened, or false with none.
    QCOMPARE(f.commands->openLink(url), opens);
    QCOMPARE(browser.opened.size(), opens ? 1 : 0);
    // Handlers are registered for the whole process, while browser ends with this row.
    for (const QString& scheme :
         {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"), QStringLiteral("javascript")})
      QDesktopServices::unsetUrlHandler(scheme);
  }

  void shortcutsAreWrittenTheLinuxWay() {
    QCOMPARE(AppCommands::shortcutText(QStringLiteral("Ctrl+1")), QStringLiteral("Ctrl+1"));
    QCOMPARE(AppCommands::shortcutText(QStringLiteral("Ctrl+Q")), QStringLiteral("Ctrl+Q"));
  }
};

int main(int argc, char** argv) {
  // Comes before the QApplication, because Qt settles its platform while the application object is
  // built.
  viewtest::prepareProcess();
  QApplication app(argc, argv);
  AppCommandsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_app_commands.moc"
