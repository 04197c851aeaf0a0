// The sign-in form and the password-reset sheet against the simulator, with the real keychain
// of a private keyring for the remembered sign-in.
#include "Features/Login/LoginForm.h"
#include "Features/Login/PasswordReset.h"
#include "ModelHarness.h"

#include <QJsonDocument>
#include <QTest>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;
// In this document this pair signs in successfully. The failing rows further down change the
// address or the password, one at a time.
const QString kEmail = QStringLiteral("owner@demo.vantik.test");
const QString kPassword = QStringLiteral("vantik-demo");

// Any outcome other than found becomes nullopt, so a comparison with nullopt can't tell a missing
// item from a read that failed.
std::optional<QByteArray> keychainItem(const QString& account) {
  const Keychain::ReadResult r = testing::run(Keychain::read(account));
  if (r.outcome != Keychain::ReadResult::Outcome::found)
    return std::nullopt;
  return r.data;
}

// Takes the last journal entry for the path, so earlier requests don't disturb a check. Without
// any request the object is empty and its values read as empty strings, so a comparison with a
// real address fails instead of crashing.
QJsonObject lastBody(Harness& h, const QString& path) {
  const QList<sim::JournalEntry> entries = h.fixture.sim().journalFor(path);
  return entries.isEmpty() ? QJsonObject() : entries.last().json().toObject();
}

// Lets one data column carry either kind of error. message() visits the variant, so
// LoginForm::message is called with the concrete type it holds.
struct Failure {
  std::variant<ApiError, std::runtime_error> error;
};

} // namespace

// QTest columns and QFETCH need the type known to the meta-type system. The macro specialises a Qt
// template and has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Failure)

class LoginTest : public QObject {
  Q_OBJECT

  // Signs in through the form and waits for the outcome.
  static bool submit(Harness& h, LoginForm& form) {
    // signIn() only starts the attempt. A true result means the form is no longer busy, not that
    // the sign-in worked, so callers check the session's phase themselves.
    form.signIn();
    return h.drive([&] { return !form.busy(); }, 30, 0.25);
  }

private Q_SLOTS:
  // Runs before every test function and every data row. Without it the item saved by the
  // successful sign-in would fill in the form of a later test that expects an empty one.
  void init() { testing::run(Keychain::write(QStringLiteral("login"), std::nullopt)); }

  void message_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("key");
    // A null QString stands for an absent part and becomes nullopt. An empty string that isn't
    // null would be passed on as a value.
    const auto server = [](int status, const QString& message, const QString& body) {
      return Failure{ApiError::server(status, message.isNull() ? std::nullopt : std::optional<QString>(message),
                                      body.isNull() ? std::nullopt : std::optional<QString>(body))};
    };
    // The message is absent here, so the word in the body alone has to lead to the web sign-in.
    // The next row has the same status without the word and gets the general text.
    QTest::newRow("400 captcha") << server(400, QString(), QStringLiteral("{\"error\":\"Solve the reCAPTCHA\"}"))
                                 << "loginUseWeb";
    QTest::newRow("400") << server(400, QStringLiteral("bad request"), QString()) << "loginFailed";
    QTest::newRow("403 setup one word") << server(403, QStringLiteral("PasswordSetupRequired"), QString())
                                        << "loginSetPassword";
    // The underscore keeps the words from matching: "PasswordSetup" and "Password setup" count as
    // setup, "password_setup" does not and falls through to the general text.
    QTest::newRow("403 setup underscores")
        << server(403, QStringLiteral("password_setup_required"), QString()) << "loginFailed";
    // Both 403 rules apply to this row, one through the message and one through the body. Setup
    // wins, so the order of the two checks matters.
    QTest::newRow("403 setup and disabled")
        << server(403, QStringLiteral("Password setup needed"), QStringLiteral("account disabled"))
        << "loginSetPassword";
    QTest::newRow("403 disabled") << server(403, QString(), QStringLiteral("Account DISABLED")) << "loginDisabled";
    QTest::newRow("403") << server(403, QStringLiteral("forbidden"), QString()) << "loginFailed";
    // The status goes before the words: the message names both the captcha and a disabled account,
    // and the answer is still the lock. The 401 row shows the same for "disabled".
    QTest::newRow("429") << server(429, QStringLiteral("captcha disabled"), QString()) << "loginLocked";
    QTest::newRow("401") << Failure{ApiError::unauthorized(QStringLiteral("disabled"))} << "loginFailed";
    QTest::newRow("404") << server(404, QString(), QString()) << "errorNotFound";
    QTest::newRow("422") << server(422, QString(), QString()) << "errorInvalidInput";
    QTest::newRow("500") << server(500, QString(), QString()) << "errorServerProblem";
    QTest::newRow("transport") << Failure{ApiError::transport(QStringLiteral("refused"))} << "offlineBody";
    // An error that isn't an ApiError gets the same text as a transport failure.
    QTest::newRow("not an ApiError") << Failure{std::runtime_error("boom")} << "offlineBody";
  }
  void message() {
    QFETCH(Failure, failure);
    QFETCH(QString, key);
    // In Persian, where the server's own message is never shown.
    const Strings strings(Language::fa, Strings::shared());
    const QString text = std::visit([&](const auto& e) { return LoginForm::message(e, strings); }, failure.error);
    QCOMPARE(text, strings.get(key));
  }

  void isEmail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("shortest") << "a@b.c" << true;
    // A second at sign is accepted as long as a dot with text on both sides comes after it.
    QTest::newRow("second at sign") << "a@b@c.d" << true;
    // Spaces and tabs around the address don't count against it, so the text can be checked as
    // typed, before it is trimmed.
    QTest::newRow("spaces around") << "  a@b.c\t" << true;
    QTest::newRow("second at sign, spaces") << " a@b@c.d " << true;
    QTest::newRow("nothing before the at sign") << "@b.c" << false;
    QTest::newRow("nothing between at sign and dot") << "a@.c" << false;
    QTest::newRow("dot only before the at sign") << "a.b@c" << false;
    QTest::newRow("dot at the end") << "a@b.c." << false;
    QTest::newRow("no at sign") << "ab.c" << false;
    QTest::newRow("empty") << "" << false;
  }
  void isEmail() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(PasswordReset::isEmail(text), valid);
  }

  void trim_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("blanks") << "  a@b.c  "
                            << "a@b.c";
    QTest::newRow("tabs") << "\ta@b.c\t"
                          << "a@b.c";
    // Only spaces and tabs are cut, unlike QString::trimmed(), which would take the line break
    // too. The sign-in row with a trailing line break depends on this.
    QTest::newRow("line break stays") << "a@b.c\n"
                                      << "a@b.c\n";
    QTest::newRow("only blanks") << "   "
                                 << "";
  }
  void trim() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(LoginForm::trim(text), trimmed);
  }

  void signingInSendsTheTrimmedAddressAndRemembersIt() {
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedOut);
    LoginForm form;
    form.setApp(AppModel::instance());
    form.setEmail(QStringLiteral("  ") + kEmail + QStringLiteral("  "));
    form.setPassword(kPassword);
    form.setRemember(true);
    QVERIFY(form.canSignIn());
    QVERIFY(submit(h, form));
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
    QCOMPARE(lastBody(h, QStringLiteral("/api/auth/login")).value(QStringLiteral("email")).toString(), kEmail);
    // A successful sign-in empties the password in the form, while a failed one keeps it.
    QCOMPARE(form.password(), QString());
    QCOMPARE(form.error(), QString());
    const auto saved = keychainItem(QStringLiteral("login"));
    QVERIFY(saved);
    const QJsonObject item = QJsonDocument::fromJson(*saved).object();
    QCOMPARE(item.value(QStringLiteral("email")).toString(), kEmail);
    QCOMPARE(item.value(QStringLiteral("password")).toString(), kPassword);

    // The next sign-in screen starts filled in, with the focus on the password.
    LoginForm next;
    next.setApp(AppModel::instance());
    next.load();
    // The field to focus stays None until load() has dealt with the keychain's answer, so leaving
    // None tells that the other values can be checked.
    QVERIFY(h.waitFor([&] { return next.focusField() != LoginForm::Field::None; }));
    QCOMPARE(next.email(), kEmail);
    QCOMPARE(next.password(), kPassword);
    QVERIFY(next.remember());
    QCOMPARE(next.focusField(), LoginForm::Field::Password);
  }

  void withoutARememberedSignInTheEmailHasTheFocus() {
    Harness h(false);
    h.make();
    LoginForm form;
    form.setApp(AppModel::instance());
    form.load();
    // The focus is also set when nothing was remembered, so this wait ends in both cases. Only the
    // field it names differs.
    QVERIFY(h.waitFor([&] { return form.focusField() != LoginForm::Field::None; }));
    QCOMPARE(form.focusField(), LoginForm::Field::Email);
    QCOMPARE(form.email(), QString());
    QVERIFY(!form.remember());
  }

  void aFailedSignInKeepsWhatWasTyped_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << kEmail << "wrong";
    // Unlike the address, the password is not trimmed: three blanks are enough to send a request.
    QTest::newRow("a password of blanks is sent as typed") << kEmail << "   ";
    // The password is right, but the line break survives the trimming and the simulator refuses
    // the address that carries it.
    QTest::newRow("a trailing line break stays") << kEmail + u'\n' << kPassword;
  }
  void aFailedSignInKeepsWhatWasTyped() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    h.markLog();
    LoginForm form;
    form.setApp(AppModel::instance());
    form.setEmail(email);
    form.setPassword(password);
    QVERIFY(submit(h, form));
    QCOMPARE(h.app->session()->phase(), Phase::SignedOut);
    const QJsonObject body = lastBody(h, QStringLiteral("/api/auth/login"));
    QCOMPARE(body.value(QStringLiteral("email")).toString(), email);
    QCOMPARE(body.value(QStringLiteral("password")).toString(), password);
    QCOMPARE(form.error(), h.app->preferences()->strings().get(QStringLiteral("loginFailed")));
    QCOMPARE(form.email(), email);
    QCOMPARE(form.password(), password);
    // Tried repeatedly, because the line can reach the log after the form has stopped being busy.
    QTRY_VERIFY(h.log().contains(QStringLiteral("[error] login: ")));
    // Nothing remembered after a failure.
    QCOMPARE(keychainItem(QStringLiteral("login")), std::nullopt);

    // A language chosen meanwhile removes the message.
    form.chooseLanguage(QStringLiteral("tr"));
    QCOMPARE(form.error(), QString());
    QCOMPARE(h.app->preferences()->languageCode(), QStringLiteral("tr"));
  }

  void aBlankAddressSendsNothing() {
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    h.fixture.sim().clearJournal();
    LoginForm form;
    form.setApp(AppModel::instance());
    form.setEmail(QStringLiteral(" \t "));
    form.setPassword(kPassword);
    QVERIFY(!form.canSignIn());
    // Called although canSignIn() is false: the form itself has to hold the request back, whatever
    // the button does.
    form.signIn();
    QVERIFY(!form.busy());
    // Now the address is good and the password is empty, which blocks the sign-in just as a blank
    // address does. The count at the end covers both attempts.
    form.setEmail(kEmail);
    form.setPassword(QString());
    QVERIFY(!form.canSignIn());
    form.signIn();
    QVERIFY(!form.busy());
    QCOMPARE(h.requests(QStringLiteral("/api/auth/login")), 0);
  }

  void theResetLinkGoesToTheTrimmedAddressInTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("tr") << "tr";
    QTest::newRow("fa") << "fa";
    QTest::newRow("en") << "en";
  }
  void theResetLinkGoesToTheTrimmedAddressInTheLanguage() {
    QFETCH(QString, language);
    Harness h(false);
    h.make();
    // Set before sending, because the locale in the request is compared with it.
    h.app->preferences()->setLanguageCode(language);
    PasswordReset reset;
    reset.setApp(AppModel::instance());
    reset.setEmail(QStringLiteral("  someone@example.com "));
    QVERIFY(reset.canSend());
    reset.send();
    // Busy is set before send() returns, and canSend() turns false with it, so a second press
    // can't start another request meanwhile.
    QVERIFY(reset.busy());
    QVERIFY(!reset.canSend());
    QVERIFY(h.drive([&] { return !reset.busy(); }, 10, 0.25));
    QVERIFY(reset.sent());
    // The model keeps the trimmed address, not the typed one, and that is what the sign-in form
    // takes over below.
    QCOMPARE(reset.email(), QStringLiteral("someone@example.com"));
    const QJsonObject body = lastBody(h, QStringLiteral("/api/auth-email/send-reset"));
    QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral("someone@example.com"));
    QCOMPARE(body.value(QStringLiteral("locale")).toString(), language);
    // Once sent, nothing more is sent.
    reset.send();
    QCOMPARE(h.requests(QStringLiteral("/api/auth-email/send-reset")), 1);

    // The sign-in form takes the address back.
    LoginForm form;
    form.setApp(AppModel::instance());
    form.takeResetEmail(reset.email());
    QCOMPARE(form.email(), QStringLiteral("someone@example.com"));
    // An empty address is ignored, so the field keeps the one it already has.
    form.takeResetEmail(QString());
    QCOMPARE(form.email(), QStringLiteral("someone@example.com"));
  }

  void aFailedResetCanBeSentAgain_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("key");
    QTest::newRow("server") << 500 << "errorServerProblem";
    // The reset sheet words a 401 as an expired session, while the sign-in form gives its general
    // failure text for an unauthorized error.
    QTest::newRow("unauthorized") << 401 << "sessionExpired";
  }
  void aFailedResetCanBeSentAgain() {
    QFETCH(int, status);
    QFETCH(QString, key);
    Harness h(false);
    h.make();
    h.app->preferences()->setLanguageCode(QStringLiteral("fa"));
    h.markLog();
    sim::Fault fault;
    fault.status = status;
    // The fault is used up by the first request, so the second send() below gets the simulator's
    // normal answer.
    fault.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/auth-email/send-reset"), fault);
    PasswordReset reset;
    reset.setApp(AppModel::instance());
    reset.setEmail(QStringLiteral("someone@example.com"));
    reset.send();
    QVERIFY(h.drive([&] { return !reset.busy(); }, 10, 0.25));
    QVERIFY(!reset.sent());
    QCOMPARE(reset.error(), h.app->preferences()->strings().get(key));
    QCOMPARE(reset.email(), QStringLiteral("someone@example.com"));
    QTRY_VERIFY(h.log().contains(QStringLiteral("[error] password reset: ")));
    // A failure leaves sent() false and the address in place, so the same sheet can send again.
    // Success then clears the error.
    reset.send();
    QVERIFY(h.drive([&] { return !reset.busy(); }, 10, 0.25));
    QVERIFY(reset.sent());
    QCOMPARE(reset.error(), QString());
  }

  void anInvalidAddressIsNotSent() {
    Harness h(false);
    h.make();
    PasswordReset reset;
    reset.setApp(AppModel::instance());
    // There is no dot after the at sign, so the address is refused and send() does nothing even
    // when called directly.
    reset.setEmail(QStringLiteral("someone@example"));
    QVERIFY(!reset.canSend());
    reset.send();
    QVERIFY(!reset.busy());
    QCOMPARE(h.requests(QStringLiteral("/api/auth-email/send-reset")), 0);
  }
};

// The class has Q_OBJECT inside a source file, so its moc output has to be included at the end of
// that same file.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"
