// The settings window's account pane over a real application model against the simulator,
// rendered offscreen, with the frame's avatar encoder: who is signed in, the picture's upload
// (the simulator receives a JPEG square of at most 512 px) and removal, their failures, the
// status choice, the sign-out and the campaign's height; screenshots in English and Persian,
// light and dark (under <build>/screenshots/settings-account-*.png).
#include "App/AvatarCodec.h"
#include "DesignSystem/Typeface.h"
#include "Model/Settings/AccountSettings.h"
#include "Model/Settings/SettingsModel.h"
#include "ModelHarness.h"
#include "SettingsHost.h"
#include "SettingsRules.h"

#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

using namespace model_testing;
using namespace settings_testing;

namespace {
using Phase = SessionState::Phase;
const QString kAvatar = QStringLiteral("/api/account/avatar");
const QString kMe = QStringLiteral("/api/account/me");
const QString kAvailability = QStringLiteral("/api/availability");

// A picture of `size` on disk: left half red, right half blue.
QString writePicture(const QTemporaryDir& dir, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
  // The rectangle reaches past the right edge, where the painter clips it, so an odd width leaves
  // no unpainted column.
  p.fillRect(QRect(size.width() / 2, 0, size.width(), size.height()), Qt::blue);
  p.end();
  // The name is fixed, so a second picture written to the same directory replaces the first.
  const QString path = dir.filePath(QStringLiteral("me.png"));
  image.save(path, "PNG");
  return path;
}

// Narrows the journal to one method and the exact path. The avatar's path serves both the upload
// and the removal, and one must not be counted as the other.
QList<sim::JournalEntry> requestsTo(Harness& h, const QString& method, const QString& path) {
  QList<sim::JournalEntry> out;
  for (const sim::JournalEntry& e : h.fixture.sim().journalFor(path))
    if (e.method == method && e.path == path)
      out << e;
  return out;
}

void click(SettingsHost& w, QQuickItem* item) {
  // A failed QVERIFY in a helper returns from the helper only: the test is marked as failed, but
  // its caller goes on with the next line.
  QVERIFY(item && item->isVisible());
  QTest::mouseClick(w.window(), Qt::LeftButton, {},
                    item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
}
// Activates a control by keyboard: focus, then space.
void press(SettingsHost& w, QQuickItem* item) {
  // A disabled control would ignore the key without a word, so that is ruled out first.
  QVERIFY(item && item->isVisible() && item->isEnabled());
  item->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(w.window(), Qt::Key_Space);
}
} // namespace

class AccountSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQmlEngine> engine;

  static void signIn(Harness& h, const QString& language = QStringLiteral("en")) {
    // The session and the workspace are stored before make(), so that start() finds them and ends
    // signed in without the form.
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    h.app->preferences()->setLanguageCode(language);
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
    // The presence service can appear later than the signed-in phase. The status tests use its
    // pointer directly, so they must not begin before it is there.
    QVERIFY(h.waitFor([&] { return h.app->live()->presence() != nullptr; }));
  }
  // Asks the pane for the object it is bound to, so the tests act on what the view shows. It is
  // null if the pane isn't there.
  static AccountSettings* accountOf(SettingsHost& w) {
    QQuickItem* pane = w.item(QStringLiteral("accountPane"));
    return pane ? qobject_cast<AccountSettings*>(pane->property("account").value<QObject*>()) : nullptr;
  }
  static void showAccount(SettingsHost& w) {
    // The tab must exist, which holds only while someone is signed in. The click lands 10 px
    // inside its corner.
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.tab(QStringLiteral("account"))->mapToScene({10, 10}).toPoint());
    w.settle();
  }
  static QString text(Harness& h, const char* key) { return h.app->preferences()->text(QString::fromLatin1(key)); }
  // A part of the alert's content ("alertTitle", "alertMessage", "alert-<button>").
  static QQuickItem* inAlert(SettingsHost& w, const char* alert, const char* part) {
    // If the alert isn't in the tree, the inner lookup gives null and find() passes that on.
    return find(w.item(QString::fromLatin1(alert)), QString::fromLatin1(part));
  }
  static bool alertShown(SettingsHost& w, const char* alert) {
    QQuickItem* content = w.item(QString::fromLatin1(alert));
    // An alert's content may exist while it is closed, so being found is not enough.
    return content && content->isVisible();
  }
  static QString alertText(SettingsHost& w, const char* alert, const char* part) {
    QQuickItem* item = inAlert(w, alert, part);
    // A missing part reads as an empty string, so the comparison fails with a readable difference
    // instead of a crash.
    return item ? item->property("text").toString() : QString();
  }

private Q_SLOTS:
  // Without inputs the settings model is inert: its actions ask the backend nothing, change
  // nothing and show no notice.
  void nothingWithoutInputs() {
    Harness h(false);
    testing::settle();
    // Taken after settling, so that requests still under way from the set-up don't count. The
    // total over all paths is compared, which catches a request to an unexpected one as well.
    const qsizetype asked = h.fixture.sim().journal().size();
    // setInputs() is not called on this model, unlike the one in SettingsHost.
    SettingsModel m;
    AccountSettings* account = m.account();
    account->activate();
    account->uploadPhoto(QUrl::fromLocalFile(QStringLiteral("/nowhere/photo.png")));
    account->removePhoto();
    account->setInvisible(true);
    account->signOut();
    m.storage()->clear();
    m.desktop()->setNotifications(true);
    // Lets time go by before the count, so that a request sent with a delay would show up too.
    h.pass(5);
    QCOMPARE(h.fixture.sim().journal().size(), asked);
    QVERIFY(!account->photoBusy() && !account->changingStatus() && !account->notice().shown());
    QCOMPARE(account->name(), QString());
    QCOMPARE(account->myState(), QStringLiteral("offline"));
    QCOMPARE(account->paneHeight(), AccountSettings::kHeight);
    QVERIFY(!account->presence() && !account->engagement());
    QVERIFY(!m.storage()->clearing() && !m.storage()->cleared());
    QCOMPARE(m.storage()->sizeText(1024), QString());
  }

  // Runs once, before the first test, although it stands after one here.
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
    AvatarCodec::install();
  }
  void init() {
    // Each test and each data row gets a new engine, so nothing the engine holds carries over from
    // one to the next.
    engine = std::make_unique<QQmlEngine>();
    viewtest::prepareEngine(*engine);
  }
  // The hosts are local to the test functions, so their windows are already gone when the engine
  // is destroyed.
  void cleanup() { engine.reset(); }

  // The account row reads the account, the user and the open workspace.
  void whoIsSignedIn() {
    // Declared first, so that it also collects warnings from building the harness and the window.
    // Its list is checked at the end of the test.
    viewtest::WarningTrap trap;
    Harness h(false);
    signIn(h);
    SettingsHost w(*engine, *h.app, false);
    QVERIFY(w);
    showAccount(w);
    QCOMPARE(w.pane(), QStringLiteral("account"));
    AccountSettings* account = accountOf(w);
    QVERIFY(account);
    QVERIFY(!account->name().isEmpty());
    QCOMPARE(w.item(QStringLiteral("accountName"))->property("text").toString(), account->name());
    QCOMPARE(w.item(QStringLiteral("accountEmail"))->property("text").toString(), h.app->session()->userEmail());
    QCOMPARE(w.item(QStringLiteral("accountWorkspace"))->property("text").toString(), h.app->workspace()->name());
    QCOMPARE(w.item(QStringLiteral("statusLine"))->property("text").toString(), h.app->session()->myStatusLine());
    QVERIFY(!account->hasPhoto());
    QCOMPARE(w.item(QStringLiteral("uploadPhoto"))->property("text").toString(), text(h, "avatarUpload"));
    QVERIFY(!w.item(QStringLiteral("removePhoto"))->isVisible());
    QVERIFY(w.item(QStringLiteral("statusSection"))->isVisible());
    // height() is a double and QCOMPARE wants both sides of one type, hence the conversion.
    QCOMPARE(w.item(QStringLiteral("accountPane"))->height(), double(AccountSettings::kHeight));

    // A profile name present but empty: the user's name; neither: no name line, the avatar
    // goes by the e-mail.
    Account a = *h.app->session()->account();
    // An empty profile name counts as none and the name falls through to the user's. Once that is
    // taken away as well, the name is empty and its line hides.
    a.profile = AccountProfile{QString(), std::nullopt};
    h.app->session()->setAccount(a);
    User u = *h.app->session()->user();
    QCOMPARE(account->name(), u.fullName.value_or(QString()));
    u.fullName = std::nullopt;
    h.app->session()->setUser(u);
    w.settle();
    QVERIFY(!w.item(QStringLiteral("accountName"))->isVisible());
    // The avatar has one more step to fall back on than the name line: the e-mail address.
    QCOMPARE(account->avatarName(), h.app->session()->userEmail());
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // A chosen picture goes up as a JPEG square of at most 512 px; the account is read again
  // and the pane offers replacing and removing; the removal reaches the server and the
  // picture goes.
  void uploadThenRemove_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("side");
    // The centred square of 1200 by 800 is 800 px wide and is scaled down to 512.
    QTest::newRow("large and wide") << QSize(1200, 800) << 512;
    // The centred square of 200 by 300 is 200 px wide. It is below the limit and is not enlarged.
    QTest::newRow("small") << QSize(200, 300) << 200;
  }
  void uploadThenRemove() {
    QFETCH(QSize, picture);
    QFETCH(int, side);
    viewtest::WarningTrap trap;
    QTemporaryDir dir;
    Harness h(false);
    signIn(h);
    SettingsHost w(*engine, *h.app, false);
    showAccount(w);
    AccountSettings* account = accountOf(w);
    QVERIFY(account);
    // Forgets the requests made while signing in, so the counts below belong to the picture alone.
    h.fixture.sim().clearJournal();

    account->uploadPhoto(QUrl::fromLocalFile(writePicture(dir, picture)));
    // Busy is set before uploadPhoto() returns, and both ways to choose another picture are
    // disabled with it.
    QVERIFY(account->photoBusy());
    QVERIFY(!w.item(QStringLiteral("photoButton"))->isEnabled());
    QVERIFY(!w.item(QStringLiteral("uploadPhoto"))->isEnabled());
    QVERIFY(h.waitFor([&] { return !account->photoBusy(); }, 20000));
    QVERIFY(!account->notice().shown());
    const QList<sim::JournalEntry> uploads = requestsTo(h, QStringLiteral("POST"), kAvatar);
    QCOMPARE(uploads.size(), 1);
    const QJsonObject body = uploads[0].json().toObject();
    QCOMPARE(body.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/jpeg"));
    // The picture travels as base64 text inside the JSON body, so it is decoded before it is read
    // as an image.
    const QByteArray jpeg = QByteArray::fromBase64(body.value(QStringLiteral("data")).toString().toLatin1());
    QImage received;
    // The format is named, so data of another type fails here even if the declared content type
    // says JPEG.
    QVERIFY(received.loadFromData(jpeg, "JPEG"));
    QCOMPARE(received.size(), QSize(side, side));
    QVERIFY(received.width() <= 512);
    // The centred square: red on the left, blue on the right.
    QVERIFY(received.pixelColor(side / 4, side / 2).red() > 200);
    // With a side of 512 the samples lie at x = 128 and x = 384, far from the colour border at
    // 256. The limit is 200 and not 255 because JPEG is lossy.
    QVERIFY(received.pixelColor(side * 3 / 4, side / 2).blue() > 200);
    // The pane knows of the picture only once the account shows it, so this is waited for
    // separately from the end of the upload.
    QVERIFY(h.waitFor([&] { return account->hasPhoto(); }));
    w.settle();
    QCOMPARE(w.item(QStringLiteral("uploadPhoto"))->property("text").toString(), text(h, "avatarReplace"));

    // Removal by keyboard: no confirmation, the server hears it, the account is read again.
    const int reads = int(requestsTo(h, QStringLiteral("GET"), kMe).size());
    press(w, w.item(QStringLiteral("removePhoto")));
    // Waits for both conditions, since the picture's disappearance and the end of the work need
    // not come at the same moment.
    QVERIFY(h.waitFor([&] { return !account->hasPhoto() && !account->photoBusy(); }, 20000));
    QCOMPARE(requestsTo(h, QStringLiteral("DELETE"), kAvatar).size(), 1);
    QCOMPARE(int(requestsTo(h, QStringLiteral("GET"), kMe).size()), reads + 1);
    w.settle();
    QVERIFY(!w.item(QStringLiteral("removePhoto"))->isVisible());
    QVERIFY(!alertShown(w, "accountAlert"));
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // The picker offers the picture types an installed image plugin reads, and no other.
  void thePickerOffersWhatCanBeRead() {
    const QString filter = SettingsRules::photoFilter(QStringLiteral("Pictures"));
    QVERIFY2(filter.startsWith(QStringLiteral("Pictures (*.png *.jpg *.jpeg")) && filter.endsWith(u')'),
             qPrintable(filter));
    // Takes what follows the opening bracket, drops the closing one and splits at the blanks:
    // "Pictures (*.png *.jpg)" gives "*.png" and "*.jpg".
    const QStringList offered = filter.section(u'(', 1).chopped(1).split(u' ');
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // Compares both ways at once: a type must be offered if a plugin reads it and must be absent
    // if none does, so the test holds whichever plugins are installed.
    for (const char* type : {"png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp", "tif", "tiff"})
      QCOMPARE(offered.contains(QStringLiteral("*.") + QLatin1String(type)), readable.contains(QByteArray(type)));
    // The reverse check, for patterns outside the list above. mid(2) drops the "*." in front of
    // the type.
    for (const QString& pattern : offered)
      QVERIFY2(readable.contains(pattern.mid(2).toLatin1()), qPrintable(pattern));
  }

  // What goes wrong with the picture shows "avatarFailed" with the reason; the busy circle goes.
  void pictureFailures() {
    QTemporaryDir dir;
    Harness h(false);
    signIn(h);
    SettingsHost w(*engine, *h.app, false);
    showAccount(w);
    AccountSettings* account = accountOf(w);
    h.fixture.sim().clearJournal();

    // Not a picture: nothing is sent.
    const QString notAPicture = dir.filePath(QStringLiteral("notes.png"));
    {
      // The inner block closes the file, which writes its text to disk before the upload reads it.
      // The name ends in .png, so the content has to give it away.
      QFile f(notAPicture);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("these are words, not pixels");
    }
    account->uploadPhoto(QUrl::fromLocalFile(notAPicture));
    QVERIFY(h.waitFor([&] { return !account->photoBusy(); }, 20000));
    w.settle();
    QVERIFY(alertShown(w, "accountAlert"));
    QCOMPARE(alertText(w, "accountAlert", "alertTitle"), text(h, "avatarFailed"));
    QCOMPARE(alertText(w, "accountAlert", "alertMessage"), text(h, "avatarUnreadable"));
    QVERIFY(!w.item(QStringLiteral("photoBusy"))->isVisible());
    // The picture is decoded before anything is sent, so an unreadable file costs no request.
    QCOMPARE(requestsTo(h, QStringLiteral("POST"), kAvatar).size(), 0);
    press(w, inAlert(w, "accountAlert", "alert-ok"));
    w.settle();
    QVERIFY(!account->notice().shown());
    QVERIFY(!alertShown(w, "accountAlert"));

    // A removal the server refuses: logged, shown with the error's text, the picture stays
    // and the account is not read again.
    account->uploadPhoto(QUrl::fromLocalFile(writePicture(dir, QSize(64, 64))));
    // The removal needs a picture to remove. This also shows that the earlier failure doesn't
    // block a later upload.
    QVERIFY(h.waitFor([&] { return account->hasPhoto() && !account->photoBusy(); }, 20000));
    sim::Fault refuse;
    refuse.status = 500;
    h.fixture.sim().setFault(QStringLiteral("DELETE"), kAvatar, refuse);
    // Counted after the upload, whose own read of the account would otherwise be taken for one
    // made by the refused removal.
    const int reads = int(requestsTo(h, QStringLiteral("GET"), kMe).size());
    h.markLog();
    w.settle();
    click(w, w.item(QStringLiteral("removePhoto")));
    QVERIFY(h.waitFor([&] { return !account->photoBusy(); }, 20000));
    h.fixture.sim().clearFaults();
    QCOMPARE(requestsTo(h, QStringLiteral("DELETE"), kAvatar).size(), 1);
    QCOMPARE(int(requestsTo(h, QStringLiteral("GET"), kMe).size()), reads);
    QVERIFY(account->hasPhoto());
    QCOMPARE(account->notice().severity, Severity::Error);
    QVERIFY(!account->notice().message.isEmpty());
    // Writes out what the log still holds, so the line can be looked for once, without retrying.
    Log::flush();
    QVERIFY2(h.log().contains(QStringLiteral("[error] avatar: ")), qPrintable(h.log()));
    w.settle();
    QVERIFY(alertShown(w, "accountAlert"));
    QCOMPARE(alertText(w, "accountAlert", "alertMessage"), account->notice().message);
    // Escape closes the alert and clears the notice just as the button did in the first half.
    QTest::keyClick(w.window(), Qt::Key_Escape);
    w.settle();
    QVERIFY(!account->notice().shown());
  }

  // The status choice: invisible and back by keyboard; the current option sends nothing; a
  // second change while one runs is dropped; a refused change shows "statusChangeFailed" and
  // the choice keeps the old state.
  void statusChoice() {
    viewtest::WarningTrap trap;
    Harness h(false);
    signIn(h);
    SettingsHost w(*engine, *h.app, false);
    showAccount(w);
    AccountSettings* account = accountOf(w);
    PresenceService* presence = h.app->live()->presence();
    QVERIFY(!presence->isInvisible());
    h.fixture.sim().clearJournal();
    QQuickItem* online = w.item(QStringLiteral("onlineOption"));
    QQuickItem* invisible = w.item(QStringLiteral("invisibleOption"));
    QVERIFY(online->property("checked").toBool());

    // Choosing the option that is already checked starts no change and sends nothing.
    press(w, online);
    w.settle();
    QVERIFY(!account->changingStatus());
    QCOMPARE(requestsTo(h, QStringLiteral("PATCH"), kAvailability).size(), 0);

    press(w, invisible);
    // The change is marked as running before the key press returns, so the call on the next line
    // surely arrives while it runs.
    QVERIFY(account->changingStatus());
    account->setInvisible(false); // dropped
    QVERIFY(h.waitFor([&] { return !account->changingStatus(); }, 20000));
    QVERIFY(presence->isInvisible());
    // Two changes were asked for and one request was made: the second was neither sent at once nor
    // kept for later.
    QCOMPARE(requestsTo(h, QStringLiteral("PATCH"), kAvailability).size(), 1);
    w.settle();
    QVERIFY(invisible->property("checked").toBool());
    QVERIFY(!online->property("checked").toBool());

    sim::Fault refuse;
    refuse.status = 500;
    h.fixture.sim().setFault(QStringLiteral("PATCH"), kAvailability, refuse);
    // Going back online is refused this time, so the old state to keep is the invisible one.
    press(w, online);
    QVERIFY(h.waitFor([&] { return !account->changingStatus(); }, 20000));
    h.fixture.sim().clearFaults();
    w.settle();
    QCOMPARE(account->notice().severity, Severity::Error);
    QCOMPARE(account->notice().title, text(h, "statusChangeFailed"));
    QVERIFY(alertShown(w, "accountAlert"));
    QCOMPARE(alertText(w, "accountAlert", "alertTitle"), text(h, "statusChangeFailed"));
    QVERIFY(presence->isInvisible());
    // The check mark follows the presence service and not the key press. Otherwise the pane would
    // show a state the server had refused.
    QVERIFY(invisible->property("checked").toBool());
    press(w, inAlert(w, "accountAlert", "alert-ok"));
    w.settle();
    QVERIFY(!alertShown(w, "accountAlert"));
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // Cancelling the confirmation leaves everything; confirming signs out, the account tab
  // goes and the general pane shows.
  void signOutAfterConfirmation() {
    viewtest::WarningTrap trap;
    Harness h(false);
    signIn(h);
    SettingsHost w(*engine, *h.app, false);
    showAccount(w);
    click(w, w.item(QStringLiteral("signOutButton")));
    w.settle();
    QVERIFY(alertShown(w, "signOutAlert"));
    QCOMPARE(alertText(w, "signOutAlert", "alertMessage"), text(h, "signOutConfirm"));
    // The focus starts on cancel.
    QVERIFY(inAlert(w, "signOutAlert", "alert-cancel")->hasActiveFocus());
    // Space activates whatever has the focus, here the cancel button, so pressing it by mistake
    // signs nobody out.
    QTest::keyClick(w.window(), Qt::Key_Space);
    w.settle();
    QVERIFY(!alertShown(w, "signOutAlert"));
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);

    click(w, w.item(QStringLiteral("signOutButton")));
    w.settle();
    click(w, inAlert(w, "signOutAlert", "alert-signOut"));
    // The sign-out doesn't finish within the click, so the phase is waited for before the pane is
    // looked at.
    QVERIFY(h.waitFor([&] { return h.app->session()->phase() == Phase::SignedOut; }, 20000));
    w.settle();
    // The account pane was open and its tab is gone, so the view has to move to a pane that still
    // has one.
    QCOMPARE(w.pane(), QStringLiteral("general"));
    QVERIFY(!w.tabs().contains(QStringLiteral("account")));
    QVERIFY(h.fixture.sim().journalFor(QStringLiteral("/api/auth/logout")).size() >= 1);
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // A campaign for "settings" makes the pane 490 high with the card; dismissing it, 350.
  void campaignHeight() {
    Harness h(false);
    // toObject() gives a copy. The changed document has to be assigned back below, or the
    // simulator would go on serving the old campaigns.
    QJsonObject doc = h.fixture.sim().data(QStringLiteral("campaigns")).toObject();
    doc.insert(QStringLiteral("campaigns"),
               QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("c-settings")},
                                      {QStringLiteral("kind"), QStringLiteral("ad")},
                                      {QStringLiteral("title"), QStringLiteral("Try the mobile app")},
                                      {QStringLiteral("body"), QStringLiteral("Answer on the go.")},
                                      {QStringLiteral("dismissible"), true},
                                      {QStringLiteral("placements"), QJsonArray{QStringLiteral("settings")}}}});
    h.fixture.sim().data(QStringLiteral("campaigns")) = doc;
    signIn(h);
    EngagementService* engagement = h.app->engagement();
    // Refreshed and waited for before the window is built, so the pane has its full height from
    // the start.
    engagement->refresh();
    QVERIFY(h.waitFor([&] { return engagement->ad(AccountSettings::kPlacement).has_value(); }, 20000));
    SettingsHost w(*engine, *h.app, false);
    showAccount(w);
    QQuickItem* pane = w.item(QStringLiteral("accountPane"));
    QCOMPARE(pane->height(), double(AccountSettings::kHeightWithCampaign));
    QVERIFY(w.item(QStringLiteral("settingsCampaign"))->isVisible());
    // The wait above has seen a campaign for this placement, so the optional holds a value. After
    // the dismissal the open pane shrinks without being built anew.
    engagement->dismiss(*engagement->ad(AccountSettings::kPlacement));
    w.settle();
    QCOMPARE(pane->height(), double(AccountSettings::kHeight));
    QVERIFY(!w.item(QStringLiteral("settingsCampaign"))->isVisible());
  }

  void screenshots_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    // Two languages by two appearances make four rows, named like "fa-dark". The file names of the
    // pictures end the same way.
    for (const char* language : {"en", "fa"})
      for (bool dark : {false, true})
        QTest::addRow("%s-%s", language, dark ? "dark" : "light") << language << dark;
  }
  void screenshots() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    viewtest::WarningTrap trap;
    QTemporaryDir dir;
    Harness h(false);
    signIn(h, language);
    SettingsHost w(*engine, *h.app, dark);
    QVERIFY(w);
    // The pane is chosen through the view's property, without a click on the tab.
    w.view()->setProperty("pane", QStringLiteral("account"));
    w.settle();
    // With a picture, so the remove button shows.
    AccountSettings* account = accountOf(w);
    account->uploadPhoto(QUrl::fromLocalFile(writePicture(dir, QSize(300, 300))));
    QVERIFY(h.waitFor([&] { return account->hasPhoto() && !account->photoBusy(); }, 20000));
    w.settle();
    // The view's own height is applied after the picture is in, so the window fits what the pane
    // now holds when it is photographed.
    w.window()->resize(620, int(w.view()->implicitHeight()));
    w.settle();
    const QImage shot = w.shot(QStringLiteral("settings-account-%1-%2").arg(language, dark ? "dark" : "light"));
    QVERIFY(!shot.isNull());
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
    h.app->preferences()->setLanguageCode(QStringLiteral("en"));
  }
};

QTEST_MAIN(AccountSettingsTest)
#include "tst_account_settings.moc"
