// The e-mail section as the shell shows it (mailbox column and thread pane over one model and
// the in-process simulator), its screens in English and Persian, light and dark, its roads, the
// reply box and the compose sheet. The reader alone is tested in tst_mail_reader.
//
// WebEngine on these machines: Chromium's sandbox cannot start as root, which the reader's own
// start-up handles (nothing here turns the sandbox off). Offscreen it draws through the
// software scene graph with the GPU off, and the engine is prepared as the app prepares it
// (emailtest::prepareReaderProcess) before the application object.
#define Display VantikX11Display
#include <QGuiApplication>
#include <QTest>
#undef Display

#include "Core/Cache/LocalStore.h"
#include "DesignSystem/Typeface.h"
#include "EmailLook.h"
#include "EmailViews.h"
#include "MailContent.h"
#include "ReaderProcess.h"
#include "Services/Text.h"
#include "ViewSupport.h"

#include <QAccessible>
#include <QFileInfo>
#include <QGlyphRun>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextLayout>

#include <functional>
#include <memory>

using namespace emailtest;

namespace {

// Controls and list rows that a screen reader would meet without a name.
const QList<QAccessible::Role> kNamedRoles{QAccessible::Button,      QAccessible::PushButton, QAccessible::ListItem,
                                           QAccessible::PageTab,     QAccessible::List,       QAccessible::CheckBox,
                                           QAccessible::EditableText};

// Every visible item under `root`, itself included.
void visibleItems(QQuickItem* root, QList<QQuickItem*>& out) {
  if (!root || !root->isVisible())
    return;
  out.append(root);
  for (QQuickItem* child : root->childItems())
    visibleItems(child, out);
}

QQuickItem* firstOfClass(QQuickItem* root, const char* className) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->isVisible() && QLatin1String(child->metaObject()->className()).startsWith(QLatin1String(className)))
      return child;
    if (QQuickItem* found = firstOfClass(child, className))
      return found;
  }
  return nullptr;
}

// The mean difference of two equally sized pictures' colours, 0 to 255.
double difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull())
    return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}

} // namespace

class EmailViewsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QAccessible::setActive(true); }

  // Every screen of the section in one language and appearance, each looked at after the run.
  void screens_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en-light") << s("en") << false;
    QTest::newRow("en-dark") << s("en") << true;
    QTest::newRow("fa-light") << s("fa") << false;
    QTest::newRow("fa-dark") << s("fa") << true;
  }
  void screens() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    Views v(language, dark);
    QVERIFY(v.window);
    QVERIFY(v.landed());
    QVERIFY(v.model->threads().size() >= 5);
    QVERIFY(v.item(s("row-et-1002")));
    v.shot(s("list"));

    // A newsletter with an inline image by cid: the image comes through the model (its bytes
    // may already be in the file cache), never from its own address.
    QVERIFY(v.open(s("et-1002")));
    auto* content = v.reader()->property("content").value<MailContent*>();
    QVERIFY(content);
    for (const QString& blocked : content->blocked())
      QVERIFY2(!blocked.contains(s("brand-partner")), qPrintable(blocked));
    QVERIFY(v.item(s("emailReplyBox")));
    v.shot(s("thread-html"));

    // A conversation with copies: reply all shows the copies rows.
    QVERIFY(v.open(s("et-1001")));
    v.model->reply()->setModeText(s("replyAll"));
    v.model->reply()->setText(s("Thanks, it arrived."));
    viewtest::settle(*v.window);
    v.shot(s("reply"));

    // The compose sheet with a staged file.
    QTemporaryDir dir;
    v.model->compose()->setComposing(true);
    QTRY_VERIFY(v.item(s("composeBody")));
    QObject* sheet = v.item(s("emailDetail"))->findChild<QObject*>(s("emailComposeSheet"));
    QVERIFY(sheet);
    auto* draft = sheet->property("draft").value<QObject*>();
    QVERIFY(draft);
    draft->setProperty("to", s("Nadia Rahimi <nadia.rahimi@example.com>"));
    draft->setProperty("subject", s("Your new lamp"));
    draft->setProperty("text", s("Hello Nadia,\n\nThe replacement leaves today."));
    QMetaObject::invokeMethod(draft, "stage", Q_ARG(QString, writeFile(dir, s("receipt.pdf"), "%PDF-1.4 receipt")));
    QTRY_VERIFY_WITH_TIMEOUT(draft->property("canSend").toBool(), 15000);
    v.shot(s("compose"));
    QMetaObject::invokeMethod(sheet, "close");
    QTRY_VERIFY(!v.model->compose()->composing());
  }

  void notConnected_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en-light") << s("en") << false;
    QTest::newRow("fa-dark") << s("fa") << true;
  }
  void notConnected() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    Views v(language, dark, [](Views& views) { views.unlinkMailbox(); });
    QVERIFY(v.window);
    QVERIFY(v.landed());
    QTRY_VERIFY(v.item(s("emailNotConnected")));
    QVERIFY(!v.item(s("emailEmpty")));
    v.shot(s("not-connected"));
  }

  // Controls are named, rows are list items that read the row.
  void accessible() {
    Views v;
    QVERIFY(v.landed());
    QVERIFY(v.open(s("et-1001")));
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(v.window.get()), kNamedRoles);
    QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(s("; "))));
    QVERIFY(walk.rows.size() >= 5);
  }

  // A row holds all it draws, the selected one with its labels and a two-line preview too:
  // nothing of it (nor its highlight) reaches into the next row.
  void rowsHoldTheirContent_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << s("en");
    QTest::newRow("fa") << s("fa");
  }
  void rowsHoldTheirContent() {
    QFETCH(QString, language);
    Views v(language);
    QVERIFY(v.landed());
    v.model->select(s("et-1001"));
    QTRY_VERIFY(v.item(s("row-et-1001")) && v.item(s("row-et-1001"))->findChild<QQuickItem*>(s("selectedFill")) &&
                v.item(s("row-et-1001"))->findChild<QQuickItem*>(s("selectedFill"))->isVisible());
    viewtest::settle(*v.window);
    QList<QRectF> cells;
    for (const EmailThreadSummary& t : v.model->threads()) {
      QQuickItem* row = v.item(s("row-") + t.id);
      if (!row)
        continue; // not laid out: past the end of the window
      const QRectF cell = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
      QList<QQuickItem*> drawn;
      visibleItems(row, drawn);
      for (QQuickItem* item : drawn) {
        if (item->width() <= 0 || item->height() <= 0)
          continue;
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(r.top() >= cell.top() - 0.5 && r.bottom() <= cell.bottom() + 0.5,
                 qPrintable(s("%1: %2 %3 ends at %4, the row at %5")
                                .arg(t.id, QString::fromLatin1(item->metaObject()->className()), item->objectName())
                                .arg(r.bottom())
                                .arg(cell.bottom())));
      }
      cells.append(cell);
    }
    QVERIFY(cells.size() >= 5);
    for (qsizetype i = 1; i < cells.size(); ++i)
      QVERIFY2(cells.at(i).top() >= cells.at(i - 1).bottom() - 0.5,
               qPrintable(s("row %1 starts at %2, above the end of the row before (%3)")
                              .arg(i)
                              .arg(cells.at(i).top())
                              .arg(cells.at(i - 1).bottom())));
  }

  // A server text keeps its punctuation at its own end in a line of either direction: the
  // last letter is drawn past the first in the text's reading direction.
  void isolatedTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lineRightToLeft");
    QTest::addColumn<bool>("textRightToLeft");
    const QString latin = s("Order #5531 — where is my parcel?");
    const QString persian = s("سفارش من کجاست؟");
    QTest::newRow("Latin in a Persian line") << latin << true << false;
    QTest::newRow("Latin in a Latin line") << latin << false << false;
    QTest::newRow("Persian in a Latin line") << persian << false << true;
    QTest::newRow("Persian in a Persian line") << persian << true << true;
    QTest::newRow("digits first, Latin after") << s("2 items left!") << true << false;
  }
  void isolatedTexts() {
    QFETCH(QString, text);
    QFETCH(bool, lineRightToLeft);
    QFETCH(bool, textRightToLeft);
    const QString shown = EmailLook::isolated(text);
    QCOMPARE(shown.size(), text.size() + 2);
    QCOMPARE(shown.mid(1, text.size()), text);
    QTextLayout layout(shown, QFont());
    QTextOption option;
    option.setTextDirection(lineRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    // Where the first and the last character are drawn.
    const auto centre = [&](qsizetype at) {
      const QList<QGlyphRun> runs = line.glyphRuns(int(at), 1);
      return runs.isEmpty() ? qreal(-1) : runs.first().boundingRect().center().x();
    };
    const qreal first = centre(1);
    const qreal last = centre(text.size());
    QVERIFY(first >= 0 && last >= 0);
    if (textRightToLeft)
      QVERIFY2(last < first, qPrintable(s("%1 < %2").arg(last).arg(first)));
    else
      QVERIFY2(last > first, qPrintable(s("%1 > %2").arg(last).arg(first)));
    QCOMPARE(EmailLook::isolated(QString()), QString());
  }

  // Server texts of a megabyte, or with direction overrides: the thread's row and the reader's
  // header lay out a line's or a few lines' worth, each in its own isolate with the overrides
  // taken out, and the section still answers.
  void hugeAndHostileTexts_data() { viewtest::hostileTextRows(QChar(0x2066)); }
  void hugeAndHostileTexts() {
    QFETCH(QString, text);
    QFETCH(QString, shownName);
    Views v(s("en"), false, [&](Views& h) {
      QJsonArray all = h.sim().array(s("email_threads"));
      for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject t = all.at(i).toObject();
        if (t.value(s("id")).toString() != s("et-1001"))
          continue;
        t.insert(s("subject"), text);
        t.insert(s("labels"), QJsonArray{s("INBOX"), text});
        t.insert(s("participants"), QJsonArray{QJsonObject{{s("email"), s("eve@example.com")}, {s("name"), text}}});
        QJsonArray messages = t.value(s("messages")).toArray();
        for (qsizetype m = 0; m < messages.size(); ++m) {
          QJsonObject message = messages.at(m).toObject();
          message.insert(s("snippet"), text);
          messages[m] = message;
        }
        t.insert(s("messages"), messages);
        all[i] = t;
      }
      h.sim().data(s("email_threads")) = all;
    });
    QVERIFY(v.landed());
    QVERIFY(v.open(s("et-1001")));
    QQuickItem* row = v.item(s("row-et-1001"));
    QVERIFY(row);
    const auto shown = [&](QQuickItem* in, const char* name) {
      QQuickItem* found = find(in, s(name));
      return found ? found->property("text").toString() : s("(none)");
    };
    QCOMPARE(shown(row, "rowName"), shownName);
    QCOMPARE(shown(row, "rowSubject"), shownName);
    QCOMPARE(shown(v.window->contentItem(), "emailParticipants"), shownName);
    for (const QString& t : {shown(row, "rowPreview"), shown(v.window->contentItem(), "emailThreadSubject")})
      QVERIFY2(t.size() <= Text::kLinesLength + 3 && !t.contains(QChar(0x202E)), qPrintable(t.left(40)));
    QVERIFY(shown(row, "rowPreview").startsWith(QChar(0x2066) + text.left(3)));
    v.shot(s("hostile-") + QString::fromLatin1(QTest::currentDataTag()));
  }

  // The send symbol points the way the line reads: mirrored in Persian.
  void sendSymbolFollowsDirection() {
    QImage pictures[2];
    for (int i = 0; i < 2; ++i) {
      Views v(i == 0 ? s("en") : s("fa"));
      QVERIFY(v.landed());
      QVERIFY(v.open(s("et-1001")));
      QQuickItem* send = v.item(s("emailReplySend"));
      QVERIFY(send);
      QQuickItem* glyph = firstOfClass(send, "Symbol");
      QVERIFY(glyph);
      pictures[i] = v.picture(glyph);
      QVERIFY(!pictures[i].isNull());
    }
    QCOMPARE(pictures[1].size(), pictures[0].size());
    const double same = difference(pictures[1], pictures[0]);
    const double mirrored = difference(pictures[1], pictures[0].mirrored(true, false));
    QVERIFY2(mirrored < same, qPrintable(s("mirrored %1, as is %2").arg(mirrored).arg(same)));
  }

  // A reply kept as not sent shows with a retry and a named discard; the discard forgets it,
  // on disk too, and sends nothing.
  void unsentDiscard_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("discard");
    QTest::addColumn<QString>("retry");
    QTest::newRow("en-light") << s("en") << false << s("Discard") << s("Retry");
    QTest::newRow("fa-dark") << s("fa") << true << s("دور انداختن") << s("تلاش دوباره");
  }
  void unsentDiscard() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(QString, discard);
    QFETCH(QString, retry);
    const LocalStore::Scope scope{s("u-owner"), kWorkspace};
    testing::run(LocalStore(scope).dropUnsent(s("email"), s("et-1001")));
    Views v(language, dark);
    QVERIFY(v.landed());
    auto store = std::make_shared<LocalStore>(scope);
    EmailInputs in = v.inputs();
    in.strings = Strings(*Language::fromRaw(language));
    in.canAttachFiles = true;
    in.store = [store] { return store; };
    v.model->setInputs(in);

    QVERIFY(v.open(s("et-1001")));
    v.fail(s("POST"), s("/api/email-inbox/:ws/send"), 503);
    v.model->reply()->setText(s("It left our warehouse today."));
    emailtest::sendReply(*v.model->reply(), s("nadia.rahimi@example.com"), QString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!v.model->reply()->sending() && v.model->notice().shown(), 15000);
    v.sim().clearFaults();
    // Coming back to the thread, the reply shows as not sent.
    v.model->select(s("et-1002"));
    QTRY_VERIFY_WITH_TIMEOUT(v.model->reader()->hasDetail() && v.model->reader()->selectedId() == s("et-1002"), 15000);
    QVERIFY(v.open(s("et-1001")));
    QTRY_VERIFY_WITH_TIMEOUT(v.model->hasUnsent(), 15000);
    QTRY_VERIFY(v.item(s("emailUnsent")));
    viewtest::settle(*v.window);
    v.shot(s("unsent"));

    QQuickItem* banner = v.item(s("emailUnsent"));
    QQuickItem* button = find(banner, s("bannerClose"));
    QVERIFY(button);
    QCOMPARE(button->property("text").toString(), discard);
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(button);
    QVERIFY(named);
    QCOMPARE(named->text(QAccessible::Name), discard);
    QCOMPARE(named->role(), QAccessible::Button);
    QVERIFY(find(banner, s("bannerAction")));
    QCOMPARE(find(banner, s("bannerAction"))->property("text").toString(), retry);
    const int sends = int(v.sends().size());
    viewtest::clickCentre(button);
    QTRY_VERIFY(!v.model->hasUnsent());
    QTRY_VERIFY(!v.item(s("emailUnsent")));
    QTRY_VERIFY_WITH_TIMEOUT(testing::run(LocalStore(scope).unsent(s("email"), s("et-1001"))).isEmpty(), 15000);
    QCOMPARE(int(v.sends().size()), sends);
  }

  // The section's roads against the simulator, driven through the views: open a thread,
  // reply (the send names the thread), forward (it does not), star and mark unread, and a
  // new mail with an attachment from the compose sheet.
  void roads() {
    Views v;
    QVERIFY(v.landed());
    QVERIFY(v.click(s("row-et-1001")));
    QTRY_VERIFY_WITH_TIMEOUT(v.model->reader()->hasDetail() && v.reader() && v.reader()->property("loaded").toBool(),
                             kWebWait);
    QTRY_VERIFY(v.item(s("emailReplyText")));

    QVERIFY(v.type(v.item(s("emailReplyText")), s("It left our warehouse today.")));
    QCOMPARE(v.model->reply()->text(), s("It left our warehouse today."));
    QTRY_VERIFY(v.item(s("emailReplySend"))->isEnabled());
    QVERIFY(v.click(s("emailReplySend")));
    QTRY_COMPARE_WITH_TIMEOUT(v.sends().size(), 1, 15000);
    QCOMPARE(v.sends().at(0).value(s("thread_id")).toString(), s("et-1001"));
    QCOMPARE(v.sends().at(0).value(s("subject")).toString(), s("Re: Order #5531 — where is my parcel?"));
    QTRY_VERIFY(v.model->reply()->text().isEmpty());

    // Forward: the To row empties; an address and a note, and the send has no thread.
    QVERIFY(v.click(s("emailForwardButton")));
    QCOMPARE(v.model->reply()->modeText(), s("forward"));
    QTRY_VERIFY(v.item(s("emailReplyBox")));
    QQuickItem* to = v.item(s("emailReplyTo"))->findChild<QQuickItem*>(s("field-To"));
    QVERIFY(to);
    QTRY_COMPARE(to->property("text").toString(), QString());
    QVERIFY(v.type(to, s("omid.rahimi@example.com")));
    QVERIFY(v.type(v.item(s("emailReplyText")), s("See below.")));
    QTRY_VERIFY(v.item(s("emailReplySend"))->isEnabled());
    QVERIFY(v.click(s("emailReplySend")));
    QTRY_COMPARE_WITH_TIMEOUT(v.sends().size(), 2, 15000);
    QVERIFY(!v.sends().at(1).contains(s("thread_id")) || v.sends().at(1).value(s("thread_id")).isNull());
    QVERIFY(v.sends().at(1).value(s("subject")).toString().startsWith(s("Fwd: ")));

    // Star, then mark unread: the thread closes.
    const int stars = v.requests(s("POST"), s("/api/email-inbox/ws-demo/threads/et-1001/star"));
    QVERIFY(v.click(s("emailStarButton")));
    QTRY_COMPARE(v.requests(s("POST"), s("/api/email-inbox/ws-demo/threads/et-1001/star")), stars + 1);
    QVERIFY(v.click(s("emailUnreadButton")));
    QTRY_VERIFY(v.item(s("emailNoSelection")));
    QTRY_COMPARE(v.row(s("et-1001"))->isRead, std::optional<bool>(false));

    // A new mail with a file.
    QVERIFY(v.click(s("emailNew")));
    QTRY_VERIFY(v.item(s("composeBody")));
    QObject* sheet = v.item(s("emailDetail"))->findChild<QObject*>(s("emailComposeSheet"));
    QVERIFY(sheet);
    QObject* draft = sheet->property("draft").value<QObject*>();
    QVERIFY(v.type(v.item(s("compose-to"))->findChild<QQuickItem*>(s("field-To")), s("new.client@example.com")));
    QVERIFY(v.type(v.item(s("compose-subject"))->findChild<QQuickItem*>(s("field-Subject")), s("Prices")));
    QVERIFY(v.type(v.item(s("composeBody")), s("Our price list is attached.")));
    QTemporaryDir dir;
    QMetaObject::invokeMethod(draft, "stage", Q_ARG(QString, writeFile(dir, s("prices.csv"), "item,price\nlamp,40\n")));
    QTRY_VERIFY_WITH_TIMEOUT(v.item(s("composeSend")) && v.item(s("composeSend"))->isEnabled(), 15000);
    QVERIFY(v.click(s("composeSend")));
    QTRY_COMPARE_WITH_TIMEOUT(v.sends().size(), 3, 15000);
    const QJsonObject fresh = v.sends().at(2);
    QVERIFY(!fresh.contains(s("thread_id")) || fresh.value(s("thread_id")).isNull());
    QCOMPARE(fresh.value(s("subject")).toString(), s("Prices"));
    QCOMPARE(fresh.value(s("attachments")).toArray().size(), 1);
    QTRY_VERIFY(!v.model->compose()->composing());
  }

  // The reply box: an address typed for one reply gives way to the proposal once the thread
  // gains a message; the send shortcut works from an address row.
  void replyBoxRefillsAndSendsFromAddresses() {
    Views v;
    QVERIFY(v.landed());
    QVERIFY(v.open(s("et-1001")));
    QQuickItem* to = v.item(s("emailReplyTo"))->findChild<QQuickItem*>(s("field-To"));
    QVERIFY(to);
    const QString proposed = v.model->reply()->proposed(s("reply")).value(s("to")).toString();
    QVERIFY(!proposed.isEmpty());
    QCOMPARE(to->property("text").toString(), proposed);
    v.model->reply()->setText(s("It left our warehouse today."));
    QVERIFY(v.type(to, s(", omid.rahimi@example.com")));
    const QString edited = proposed + s(", omid.rahimi@example.com");
    QCOMPARE(to->property("text").toString(), edited);
    QVERIFY(to->hasActiveFocus());
    const int messages = v.model->reader()->messageCount();
    QTest::keyClick(v.window.get(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(v.sends().size(), 1, 15000);
    QCOMPARE(v.sends().at(0).value(s("to")).toArray().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(v.model->reader()->messageCount() > messages, 15000);
    QTRY_COMPARE(to->property("text").toString(), v.model->reply()->proposed(s("reply")).value(s("to")).toString());
    QVERIFY(to->property("text").toString() != edited);
  }

  // The compose sheet's rows: no sample placeholder, the application font at 13; Space on
  // the copies toggle shows Cc and Bcc and puts the focus in Cc.
  void composeRows() {
    Views v;
    QVERIFY(v.landed());
    v.model->compose()->setComposing(true);
    QTRY_VERIFY(v.item(s("composeBody")));
    QObject* sheet = v.item(s("emailDetail"))->findChild<QObject*>(s("emailComposeSheet"));
    QVERIFY(sheet);
    QQuickItem* to = v.item(s("compose-to"))->findChild<QQuickItem*>(s("field-To"));
    QVERIFY(to);
    QCOMPARE(to->property("placeholderText").toString(), QString());
    QCOMPARE(to->property("font").value<QFont>().pointSizeF(), Typeface::fontFor(13).pointSizeF());
    QCOMPARE(to->property("font").value<QFont>().family(), Typeface::fontFor(13).family());
    QQuickItem* toggle = v.item(s("composeCopiesToggle"));
    QVERIFY(toggle);
    toggle->forceActiveFocus();
    QVERIFY(toggle->hasActiveFocus());
    QTest::keyClick(v.window.get(), Qt::Key_Space);
    QTRY_VERIFY(v.item(s("compose-cc")));
    QQuickItem* cc = v.item(s("compose-cc"))->findChild<QQuickItem*>(s("field-Cc"));
    QVERIFY(cc);
    QTRY_VERIFY(cc->hasActiveFocus());
    for (const char c : QByteArrayLiteral("copy@example.com"))
      QTest::keyClick(v.window.get(), c);
    QCOMPARE(sheet->property("draft").value<QObject*>()->property("cc").toString(), s("copy@example.com"));
    QVERIFY(v.item(s("compose-bcc")));
    QMetaObject::invokeMethod(sheet, "close");
    QTRY_VERIFY(!v.model->compose()->composing());
  }

  // A starred thread's star is the system yellow, in the header and in its row.
  void starIsYellow_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void starIsYellow() {
    QFETCH(bool, dark);
    Views v(s("en"), dark);
    QVERIFY(v.landed());
    QVERIFY(v.open(s("et-1001")));
    if (!v.model->reader()->starred())
      v.model->toggleStar(s("et-1001"));
    QTRY_VERIFY(v.model->reader()->starred());
    const QColor yellow = EmailLook::starYellow(dark);
    QCOMPARE(yellow, dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00));
    QQuickItem* glyph = firstOfClass(v.item(s("emailStarButton")), "Symbol");
    QVERIFY(glyph);
    QTRY_COMPARE(glyph->property("color").value<QColor>(), yellow);
    QQuickItem* rowStar = find(v.item(s("row-et-1001")), s("rowStar"));
    QVERIFY(rowStar);
    QTRY_COMPARE(rowStar->property("color").value<QColor>(), yellow);
  }

  // What a picker or a drop hands over is read as a local file, whatever its name holds.
  void pickedFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("hash") << s("invoice #12.pdf");
    QTest::newRow("percent") << s("50% off.txt");
    QTest::newRow("space") << s("my notes.txt");
    QTest::newRow("Persian") << s("فاکتور.txt");
  }
  void pickedFiles() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, "bytes");
    const QStringList files = EmailLook::localFiles({QUrl::fromLocalFile(path), QUrl(s("https://example.org/a.txt"))});
    QCOMPARE(files, QStringList{path});
    QVERIFY(QFileInfo::exists(files.first()));
    // The url as QML hands it over (a string of the encoded form) reads the same.
    QCOMPARE(EmailLook::localFiles({QUrl(QUrl::fromLocalFile(path).toString())}), QStringList{path});
  }
};

int main(int argc, char** argv) {
  emailtest::prepareReaderProcess();
  QGuiApplication app(argc, argv);
  EmailViewsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_email_views.moc"
