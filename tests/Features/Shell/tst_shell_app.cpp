// The application's own main window (Main.qml with the frame around a real model, against the
// simulator): signing in with the demo account by keyboard shows the demo workspace, the
// header switches workspace, the account menu signs out; screenshots of each step in English
// and Persian, light and dark (under <build>/screenshots/app-main-*.png).
#include "App/FrameFakes.h"
#include "App/ShellHooks.h"
#include "DesignSystem/Typeface.h"
#include "FakeNotifications.h"
#include "Features/Login/LoginForm.h"
#include "Features/Shell/ShellActions.h"
#include "FrameFixture.h"
#include "Model/Conversation/ConversationListModel.h"
#include "Model/Conversation/InboxModel.h"
#include "Platform/SystemSettings.h"
#include "ShellWindow.h"

#include <QMutex>
#include <QPointer>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

using namespace model_testing;
using shell_testing::find;

namespace {
using Phase = SessionState::Phase;
const QString kEmail = QStringLiteral("owner@demo.vantik.test");
const QString kPassword = QStringLiteral("vantik-demo");

QQuickItem* item(QQuickWindow* window, const QString& name) { return find(window->contentItem(), name); }

void settle(QQuickWindow* window, int ms = 350) {
  QTest::qWait(ms);
  viewtest::settle(*window);
}

void typeText(QQuickWindow* window, const QString& text) {
  for (const QChar c : text)
    QTest::keyClick(window, c.toLatin1());
}

// The QML files an engine reads, from whichever thread loads them.
class ReadFiles final : public QQmlAbstractUrlInterceptor {
public:
  QUrl intercept(const QUrl& url, DataType type) override {
    if (type == QmlFile) {
      QMutexLocker lock(&mutex_);
      files_ << url.toString();
    }
    return url;
  }
  QStringList files() const {
    QMutexLocker lock(&mutex_);
    return files_;
  }

private:
  mutable QMutex mutex_;
  QStringList files_;
};

// QML's own complaints (bindings, types, missing properties) among the captured warnings.
QStringList qmlWarnings(const viewtest::WarningTrap& trap) {
  QStringList out;
  for (const QString& w : trap.warnings())
    if (w.contains(QLatin1String(".qml")))
      out << w;
  return out;
}
} // namespace

class ShellAppTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeNotificationDaemon> notifications;

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }
  void init() {
    notifications = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(notifications->registered());
    testing::run(Keychain::write(QStringLiteral("login"), std::nullopt));
  }
  void cleanup() { notifications.reset(); }

  void signInSwitchAndSignOut_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    for (const char* language : {"en", "fa"})
      for (bool dark : {false, true})
        QTest::addRow("%s-%s", language, dark ? "dark" : "light") << language << dark;
  }
  void signInSwitchAndSignOut() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    const QString suffix = language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    viewtest::WarningTrap trap;
    FrameFixture f;
    f.h.addSecondWorkspace();
    ShellHooks hooks(f.app(), *f.frame, *f.commands);
    f.app().preferences()->setLanguageCode(language);
    f.app().preferences()->setAppearanceName(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QVERIFY(f.load());
    QQuickWindow* main = FrameFixture::window(QStringLiteral("main"));
    QVERIFY(QTest::qWaitForWindowExposed(main));
    f.frame->finishLaunching(false);
    QVERIFY(f.h.drive([&] { return f.app().session()->phase() == Phase::SignedOut; }, 30, 0.25));
    settle(main);

    // Signed out: the sign-in form fills the window below its menu bar.
    QQuickItem* login = item(main, QStringLiteral("loginView"));
    QVERIFY(login);
    QVERIFY(login->isVisible());
    QCOMPARE(main->title(), f.app().preferences()->strings().get(QStringLiteral("appName")));
    QCOMPARE(main->minimumWidth(), 960);
    QCOMPARE(main->minimumHeight(), 600 + QQmlProperty::read(main, QStringLiteral("menuBar.implicitHeight")).toInt());
    QVERIFY(main->minimumHeight() > 600);
    viewtest::screenshot(*main, QStringLiteral("app-main-signin-") + suffix);

    // The demo account by keyboard alone: the e-mail field has the focus, Return moves on and signs in.
    QQuickItem* emailInput = find(item(main, QStringLiteral("emailField")), QStringLiteral("input"));
    QVERIFY(f.h.waitFor([&] { return emailInput && emailInput->hasActiveFocus(); }));
    typeText(main, kEmail);
    QTest::keyClick(main, Qt::Key_Return);
    typeText(main, kPassword);
    QTest::keyClick(main, Qt::Key_Return);
    auto* form = login->property("form").value<LoginForm*>();
    QVERIFY(f.h.drive([&] { return !form->busy() && (f.app().session()->signedIn() || !form->error().isEmpty()); }, 30,
                      0.25));
    QVERIFY2(f.app().session()->signedIn(), qPrintable(form->error()));
    QVERIFY(f.h.drive([&] { return f.app().workspace()->isOpen() && f.app().workspace()->id() == kWs; }, 30, 0.25));
    settle(main);
    QVERIFY(!item(main, QStringLiteral("loginView")));
    QVERIFY(item(main, QStringLiteral("sidebarView")));
    QVERIFY(item(main, QStringLiteral("inboxList")));
    QCOMPARE(item(main, QStringLiteral("workspaceTitle"))->property("text").toString(), QStringLiteral("Demo Shop"));
    QCOMPARE(main->title(), QStringLiteral("Demo Shop"));
    QVERIFY(f.app().hasMainWindow());
    viewtest::screenshot(*main, QStringLiteral("app-main-signed-in-") + suffix);

    // The workspace header's menu switches to the second shop; the shell's pages are new.
    QPointer<QQuickItem> sidebar = item(main, QStringLiteral("sidebarView"));
    viewtest::clickCentre(item(main, QStringLiteral("workspaceHeader")));
    settle(main);
    QQuickItem* second = nullptr;
    QVERIFY(f.h.waitFor([&] { return (second = item(main, QStringLiteral("workspace:") + kWsTwo)) != nullptr; }));
    settle(main);
    viewtest::screenshot(*main, QStringLiteral("app-main-workspace-menu-") + suffix);
    viewtest::clickCentre(second);
    QVERIFY(f.h.drive(
        [&] {
          return f.app().session()->signedIn() && f.app().workspace()->isOpen() && f.app().workspace()->id() == kWsTwo;
        },
        30, 0.25));
    settle(main);
    QCOMPARE(item(main, QStringLiteral("workspaceTitle"))->property("text").toString(), QStringLiteral("Second Shop"));
    QCOMPARE(main->title(), QStringLiteral("Second Shop"));
    QVERIFY(sidebar.isNull() || item(main, QStringLiteral("sidebarView")) != sidebar.data());

    // The account menu signs out after its question, answered with Return.
    viewtest::clickCentre(item(main, QStringLiteral("accountCorner")));
    settle(main);
    QQuickItem* signOut = item(main, QStringLiteral("signOutRow"));
    QVERIFY(signOut && signOut->isVisible());
    viewtest::screenshot(*main, QStringLiteral("app-main-account-menu-") + suffix);
    viewtest::clickCentre(signOut);
    settle(main);
    QQuickItem* confirm = item(main, QStringLiteral("alertConfirm"));
    QVERIFY(confirm && confirm->isVisible());
    QTest::keyClick(main, Qt::Key_Return);
    QVERIFY(f.h.drive([&] { return f.app().session()->phase() == Phase::SignedOut; }, 30, 0.25));
    settle(main);
    QVERIFY(item(main, QStringLiteral("loginView")));
    QVERIFY(!item(main, QStringLiteral("sidebarView")));
    QCOMPARE(main->title(), f.app().preferences()->strings().get(QStringLiteral("appName")));
    QVERIFY(main->isVisible());
    const QStringList complaints = qmlWarnings(trap);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
  }

  // The window's first build reads the inbox's list but none of the open conversation's views:
  // those come beside the first rows, and show what was opened meanwhile. A new language
  // builds the shell afresh, and the conversation comes back with it.
  void theConversationViewsComeAfterTheLaunch_data() {
    QTest::addColumn<bool>("languageFirst");
    QTest::newRow("launch") << false;
    QTest::newRow("language switched before the first visit") << true;
  }
  void theConversationViewsComeAfterTheLaunch() {
    QFETCH(bool, languageFirst);
    ReadFiles reads;
    FrameFixture f;
    ShellHooks hooks(f.app(), *f.frame, *f.commands);
    QVERIFY(f.load(&reads));
    QQuickWindow* main = FrameFixture::window(QStringLiteral("main"));
    const QStringList atLaunch = reads.files();
    QVERIFY(atLaunch.contains(QStringLiteral("qrc:/qt/qml/Vantik/Inbox/InboxList.qml")));
    for (const QString& file : atLaunch)
      QVERIFY2(!file.contains(QLatin1String("/Vantik/Chat/")), qPrintable(file));
    QVERIFY(f.signIn());
    QVERIFY(f.h.drive([&] { return item(main, QStringLiteral("inboxList")); }, 10, 0.25));
    auto* inbox = item(main, QStringLiteral("inboxList"))->property("inbox").value<InboxModel*>();
    QVERIFY(inbox);
    QVERIFY(f.h.drive([&] { return inbox->allModel()->rowCount() > 0; }, 10, 0.25));
    // Up to the first rows nothing is read that the first frame does not show: no call bar or
    // call card, overlay, menu, dialog or other window.
    for (const QString& file : reads.files())
      for (const char* later : {"/Vantik/Calls/CallBar.qml", "/HandedCallCard.qml", "/RingingCallCard.qml",
                                "/MaintenanceOverlay.qml", "/AccountMenu.qml", "/SwitchConfirmation.qml",
                                "/SettingsWindow.qml", "/UpdateWindow.qml", "/ShellAlert.qml"})
        QVERIFY2(!file.endsWith(QLatin1String(later)), qPrintable(file));
    const QString id = inbox->allModel()->index(0).data(ConversationListModel::IdRole).toString();
    if (languageFirst) {
      f.app().preferences()->setLanguageCode(QStringLiteral("fa"));
      QVERIFY(f.h.drive([&] { return item(main, QStringLiteral("inboxList")); }, 10, 0.25));
      inbox = item(main, QStringLiteral("inboxList"))->property("inbox").value<InboxModel*>();
    }
    inbox->select(id, false);
    QQuickItem* chat = nullptr;
    QVERIFY(f.h.waitFor([&] {
      chat = item(main, QStringLiteral("chatView"));
      return chat && chat->property("thread").value<QQuickItem*>() &&
             chat->property("thread").value<QQuickItem*>()->isVisible();
    }));
    QCOMPARE(chat->property("chat").value<QObject*>(), inbox->property("chat").value<QObject*>());
    QVERIFY(reads.files().contains(QStringLiteral("qrc:/qt/qml/Vantik/Chat/ChatView.qml")));
  }

  // A switch of workspace during a call asks first, in the main window, made at that first
  // question: cancel keeps the workspace and the call; asked again, confirm switches. While it
  // asks, the dialog holds the keyboard: typing does not reach the inbox search under it, Tab
  // stays among its buttons, Escape cancels and the keyboard goes back to the search field;
  // Tab then Return confirms.
  void aSwitchDuringACallAsksInTheWindow_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("confirmByKeyboard");
    QTest::newRow("en-keys") << QStringLiteral("en") << true;
    QTest::newRow("fa-keys") << QStringLiteral("fa") << true;
    QTest::newRow("en-click") << QStringLiteral("en") << false;
  }
  void aSwitchDuringACallAsksInTheWindow() {
    QFETCH(QString, language);
    QFETCH(bool, confirmByKeyboard);
    FrameFixture f;
    f.h.addSecondWorkspace();
    ShellHooks hooks(f.app(), *f.frame, *f.commands);
    f.app().preferences()->setLanguageCode(language);
    QVERIFY(f.load());
    QVERIFY(f.signIn());
    QQuickWindow* main = FrameFixture::window(QStringLiteral("main"));
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(!main->findChild<QObject*>(QStringLiteral("switchConfirmation")));
    FakeCall call;
    call.running_ = true;
    f.app().setCallControl(&call);
    const auto asked = [&] {
      QObject* dialog = main->findChild<QObject*>(QStringLiteral("switchConfirmation"));
      return dialog && dialog->property("opened").toBool();
    };
    const auto content = [&] {
      auto* dialog = main->findChild<QObject*>(QStringLiteral("switchConfirmation"));
      return dialog->property("contentItem").value<QQuickItem*>();
    };
    // One of the dialog's two buttons, shown.
    const auto button = [&](const QString& name) {
      QQuickItem* found = find(content(), name);
      return found && found->isVisible() ? found : nullptr;
    };
    const auto holdsKeyboard = [&] {
      QQuickItem* focused = main->activeFocusItem();
      return focused && content()->isAncestorOf(focused);
    };
    // At the first question, from the inbox search field, answered by keyboard alone.
    QQuickItem* search = find(item(main, QStringLiteral("inboxList")), QStringLiteral("searchInput"));
    QVERIFY(search);
    search->forceActiveFocus();
    QCOMPARE(main->activeFocusItem(), search);
    f.app().switchToWorkspace(kWsTwo);
    QVERIFY(f.h.waitFor(asked));
    settle(main);
    QVERIFY(holdsKeyboard());
    typeText(main, QStringLiteral("ab"));
    QCOMPARE(search->property("text").toString(), QString());
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(main, Qt::Key_Tab);
      QVERIFY(holdsKeyboard());
    }
    QTest::keyClick(main, Qt::Key_Backtab);
    QVERIFY(holdsKeyboard());
    QTest::keyClick(main, Qt::Key_Escape);
    QVERIFY(f.h.waitFor([&] { return !f.frame->confirmingSwitch(); }));
    QCOMPARE(f.app().workspace()->id(), kWs);
    QCOMPARE(call.hungUp, 0);
    settle(main);
    QVERIFY(!asked());
    QCOMPARE(main->activeFocusItem(), search);
    QCOMPARE(search->property("text").toString(), QString());

    f.app().switchToWorkspace(kWsTwo);
    QVERIFY(f.h.waitFor(asked));
    settle(main);
    QVERIFY(button(QStringLiteral("cancel")));
    viewtest::screenshot(*main, QStringLiteral("app-main-switch-confirmation-%1-light").arg(language));
    viewtest::clickCentre(button(QStringLiteral("cancel")));
    QVERIFY(f.h.waitFor([&] { return !f.frame->confirmingSwitch(); }));
    QCOMPARE(f.app().workspace()->id(), kWs);
    QCOMPARE(call.hungUp, 0);
    settle(main);
    QVERIFY(!asked());

    f.app().switchToWorkspace(kWsTwo);
    QVERIFY(f.h.waitFor(asked));
    settle(main);
    if (confirmByKeyboard) {
      QVERIFY(holdsKeyboard());
      QTest::keyClick(main, Qt::Key_Tab);
      QCOMPARE(main->activeFocusItem(), button(QStringLiteral("confirm")));
      QTest::keyClick(main, Qt::Key_Return);
    } else {
      viewtest::clickCentre(button(QStringLiteral("confirm")));
    }
    QVERIFY(f.h.drive([&] { return f.app().workspace()->isOpen() && f.app().workspace()->id() == kWsTwo; }, 30, 0.25));
    QCOMPARE(call.hungUp, 1);
    f.app().setCallControl(nullptr);
  }

  // The shell's hooks reach the frame: the settings window from the account menu, and the
  // quit of the maintenance overlay through the quit rules.
  void theShellReachesTheFrame() {
    FrameFixture f;
    ShellHooks hooks(f.app(), *f.frame, *f.commands);
    QVERIFY(f.load());
    QVERIFY(!FrameFixture::window(QStringLiteral("settings")));
    ShellActions::instance()->showSettings();
    QWindow* settings = FrameFixture::window(QStringLiteral("settings"));
    QVERIFY(settings);
    QVERIFY(settings->isVisible());
    QCOMPARE(ShellActions::instance()->canCheckForUpdates(), f.commands->canCheckForUpdates());
    QCOMPARE(ShellActions::instance()->canOpenNotificationSettings(),
             SystemSettings::shared() && SystemSettings::shared()->canOpen(SystemSettings::Pane::notifications));
    ShellActions::instance()->quit();
    QVERIFY(f.h.waitFor([&] { return f.exits == 1; }));
  }

  void notificationSettingsOpenWhereTheDesktopHasThem_data() {
    QTest::addColumn<bool>("known");
    QTest::newRow("known desktop") << true;
    QTest::newRow("unknown desktop") << false;
  }
  void notificationSettingsOpenWhereTheDesktopHasThem() {
    QFETCH(bool, known);
    struct Recorded final : SystemSettings {
      bool known = false;
      QList<Pane> opened;
      bool canOpen(Pane) const override { return known; }
      bool open(Pane pane) override {
        opened << pane;
        return known;
      }
    } recorded;
    recorded.known = known;
    SystemSettings::setShared(&recorded);
    {
      FrameFixture f;
      ShellHooks hooks(f.app(), *f.frame, *f.commands);
      QCOMPARE(ShellActions::instance()->canOpenNotificationSettings(), known);
      ShellActions::instance()->openNotificationSettings();
    }
    SystemSettings::setShared(nullptr);
    QCOMPARE(recorded.opened,
             known ? QList<SystemSettings::Pane>{SystemSettings::Pane::notifications} : QList<SystemSettings::Pane>{});
  }

  void theHooksGoWithTheFrame() {
    {
      FrameFixture f;
      ShellHooks hooks(f.app(), *f.frame, *f.commands);
      QVERIFY(ShellActions::hooks().quit);
    }
    QVERIFY(!ShellActions::hooks().quit);
    QVERIFY(!ShellActions::hooks().openCall);
  }
};

QTEST_MAIN(ShellAppTest)
#include "tst_shell_app.moc"
