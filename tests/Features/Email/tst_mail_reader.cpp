// The mail reader alone: its walls (no script, no remote request, navigations decided,
// attachment bytes served, the page's own policy), long threads, the plain text when a page
// cannot show, the first load, and its engine as root.
//
// WebEngine on these machines: Chromium's sandbox cannot start as root, which the reader's own
// start-up handles (nothing here turns the sandbox off). Offscreen it draws through the
// software scene graph with the GPU off, and the engine is prepared as the app prepares it
// (emailtest::prepareReaderProcess) before the application object.
#define Display VantikX11Display
#include <QGuiApplication>
#include <QTest>
#undef Display

#include "EmailViews.h"
#include "MailInk.h"
#include "ReaderProcess.h"

#include "Services/Log.h"

#include <QDir>
#include <QSignalSpy>

#include <csignal>
#include <unistd.h>

using namespace emailtest;

namespace {

// The web engine's renderer processes started by this process: the children of its zygotes
// (forked, so they carry the zygote's command line).
QList<pid_t> renderers() {
  QHash<pid_t, pid_t> parents;
  const QStringList entries = QDir(s("/proc")).entryList(QDir::Dirs);
  for (const QString& entry : entries) {
    bool number = false;
    const pid_t pid = pid_t(entry.toInt(&number));
    if (!number)
      continue;
    QFile stat(s("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces, so read after its last ")".
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (rest.size() > 1)
      parents.insert(pid, pid_t(rest.at(1).toInt()));
  }
  const auto zygote = [](pid_t pid) {
    QFile cmdline(s("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=zygote");
  };
  QList<pid_t> out;
  for (auto it = parents.cbegin(); it != parents.cend(); ++it)
    if (parents.value(it.value()) == ::getpid() && zygote(it.value()))
      out.append(it.key());
  return out;
}

// Whether this process has loaded the reader's web engine module.
bool moduleLoaded() {
  QFile maps(s("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libvantik_mail_reader.so");
}

// The demo's first thread, opened, as its page.
QString firstThreadPage(Harness& h) {
  h.model->select(s("et-1001"));
  (void)QTest::qWaitFor([&] { return h.model->reader()->hasDetail(); }, 10000);
  return h.model->reader()->page();
}

} // namespace

class MailReaderTest : public QObject {
  Q_OBJECT

private slots:
  // Without its web engine module the reader shows the thread's text, with the notice. First:
  // once a reader loaded the module, its types stay known to every engine of the process.
  void plainTextWithoutTheEngineModule() {
    if (moduleLoaded())
      QSKIP("the reader's module is loaded in this process already");
    Reader r(firstThreadPage, false);
    QVERIFY(r.window && r.reader && r.content);
    QVERIFY(!r.view);
    QVERIFY(r.loaded());
    QVERIFY(r.reader->property("fallback").toBool());
    QQuickItem* text = find(r.reader, s("emailPlainText"));
    QVERIFY(text);
    QVERIFY2(text->property("text").toString().contains(s("parcel")), qPrintable(text->property("text").toString()));
    QVERIFY(find(r.reader, s("emailReaderNotice")));
  }

  // The reader's second wall, fed a page the sanitiser never saw.
  void readerWalls() {
    Harness h;
    h.started();
    h.model->select(s("et-1002"));
    QTRY_VERIFY_WITH_TIMEOUT(h.model->reader()->hasDetail(), 10000);
    const QString attachment = s("0d6b9c3e-7a41-4f2a-b6e8-91c2d4a5f7e3");
    // Everything at a fixed place: the engine's own scripts are off, so nothing is measured.
    const QString block = s("position:absolute;left:0;width:300px;height:50px;display:block;margin:0;");
    const QString page =
        s("<!doctype html><html><head><title>start</title>"
          "<meta http-equiv=\"refresh\" content=\"0;url=https://phish.example.net/\">"
          "<link rel=\"stylesheet\" href=\"https://phish.example.net/s.css\">"
          "<script>console.log('ran'); document.title = 'ran';</script></head>"
          "<body style=\"margin:0;background:#ffffff url(https://pixel.example.net/bg.png)\">"
          "<img src=\"https://pixel.example.net/open.gif\" style=\"position:absolute;left:400px;top:200px\">"
          "<img src=\"lumora-attachment://%1\" style=\"position:absolute;left:400px;top:0;width:100px;height:100px\">"
          "<a href=\"https://example.org/offer\" style=\"%2top:0\">offer</a>"
          "<a href=\"lumora-attachment://%1\" style=\"%2top:80px\">logo</a>"
          "<form action=\"https://phish.example.net/login\" method=\"post\">"
          "<button type=\"submit\" style=\"%2top:160px\">Unlock</button></form>"
          "<a href=\"file:///etc/passwd\" style=\"%2top:240px\">file</a>"
          "<img src=\"x\" onerror=\"document.title='ran'\"></body></html>")
            .arg(attachment, block);

    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    std::unique_ptr<QQuickWindow> window =
        makeWindow(engine, "MailHost.qml", {{"model", QVariant::fromValue<QObject*>(h.model.get())}});
    QVERIFY(window);
    QObject* reader = window->property("reader").value<QObject*>();
    QVERIFY(reader);
    auto* view = reader->property("view").value<QQuickItem*>();
    auto* content = reader->property("content").value<MailContent*>();
    QVERIFY(view && content);
    QSignalSpy console(view, signalNamed(view, "javaScriptConsoleMessage"));
    QSignalSpy routed(content, &MailContent::routed);
    window->setProperty("html", page);
    QTRY_VERIFY_WITH_TIMEOUT(reader->property("loaded").toBool(), kWebWait);

    // The remote requests are blocked; the attachment's bytes come through the model and paint.
    QTRY_VERIFY_WITH_TIMEOUT(content->blocked().contains(s("https://pixel.example.net/open.gif")), kWebWait);
    QVERIFY(content->blocked().contains(s("https://phish.example.net/s.css")));
    QVERIFY(content->blocked().contains(s("https://pixel.example.net/bg.png")));
    const QPoint inside = view->mapToScene(QPointF(450, 50)).toPoint();
    QTRY_VERIFY_WITH_TIMEOUT(window->grabWindow().pixelColor(inside) != QColor(Qt::white), kWebWait);

    auto click = [&](double y) {
      QTest::mouseClick(window.get(), Qt::LeftButton, {}, view->mapToScene(QPointF(150, y)).toPoint());
    };
    // A web link goes to the desktop; the page stays.
    click(25);
    QTRY_COMPARE_WITH_TIMEOUT(routed.size(), 1, kWebWait);
    QCOMPARE(routed.at(0).at(0).toUrl(), QUrl(s("https://example.org/offer")));
    // An attachment chip asks the model to open the file.
    click(105);
    QTRY_COMPARE_WITH_TIMEOUT(h.opener.opened.size(), 1, kWebWait);
    QVERIFY(h.opener.opened.first().contains(s("mail-") + attachment));
    // The refresh, a form and a file link go nowhere.
    click(185);
    click(265);
    QTRY_VERIFY_WITH_TIMEOUT(content->refused().contains(s("https://phish.example.net/")), kWebWait);
    // The form's target is never asked for: its submission, if any, is refused.
    // A file link from the page is refused by the engine itself (said on the page's console)
    // before it is ever asked for, or else here.
    const QString local = s("Not allowed to load local resource: file:///etc/passwd");
    const auto engineRefused = [&] {
      for (const QList<QVariant>& message : console)
        if (message.value(1).toString() == local)
          return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(content->refused().contains(s("file:///etc/passwd")) || engineRefused(), kWebWait);
    QVERIFY(content->isPage(view->property("url").toUrl()));
    // The script that would have renamed the page never ran.
    QCOMPARE(view->property("title").toString(), s("start"));
    QCOMPARE(routed.size(), 1);
    QCOMPARE(h.opener.opened.size(), 1);
    // Nothing on the console but the engine's own refusal: no script of the page ran.
    QCOMPARE(console.size(), engineRefused() ? 1 : 0);
    QVERIFY(!content->blocked().contains(s("https://phish.example.net/login")));
    for (const sim::JournalEntry& e : h.sim().journal())
      QVERIFY2(!e.path.contains(s("login")) && !e.path.contains(s("passwd")), qPrintable(e.path));
  }

  // A thread of 200 newsletters, 5 MB of page, paints in the web view itself.
  void longThreadPaints() {
    const QString id = s("et-huge");
    Views v(s("en"), false, [&](Views& views) { views.addNewsletterThread(id, 200, 25000); });
    QVERIFY(v.landed());
    QVERIFY(v.open(id));
    QVERIFY(!v.reader()->property("fallback").toBool());
    QVERIFY(v.reader()->property("html").toString().toUtf8().size() > 5'000'000);
    QTRY_VERIFY_WITH_TIMEOUT(inked(v.picture(v.reader())), kWebWait);
    v.shot(s("long-thread"));
  }

  // The reader's page goes (its renderer ended): the thread's text shows, with a notice.
  void plainTextWhenThePageGoes() {
    Reader r(firstThreadPage);
    QVERIFY(r.ready());
    QVERIFY(r.h.model->reader()->hasDetail());
    QVERIFY(r.loaded());
    QVERIFY(!r.reader->property("fallback").toBool());
    QList<pid_t> running;
    QTRY_VERIFY_WITH_TIMEOUT(!(running = renderers()).isEmpty(), kWebWait);
    for (const pid_t pid : running)
      ::kill(pid, SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(r.reader->property("fallback").toBool(), kWebWait);
    QQuickItem* text = find(r.reader, s("emailPlainText"));
    QVERIFY(text);
    QVERIFY2(text->property("text").toString().contains(s("parcel")), qPrintable(text->property("text").toString()));
    QVERIFY(find(r.reader, s("emailReaderNotice")));
    QVERIFY(!r.view->isVisible());
    viewtest::settle(*r.window);
    viewtest::screenshot(*r.window, s("email-plain-text-en-light"));
  }

  // The page's own policy still holds where it is served from: a frame it forbids is refused
  // by the engine (said on the console) before it is ever asked for.
  void pagePolicyHolds() {
    Reader r;
    QVERIFY(r.ready());
    QSignalSpy console(r.view, signalNamed(r.view, "javaScriptConsoleMessage"));
    r.window->setProperty("html", s("<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
                                    "content=\"default-src 'none'\"></head><body><p>policy</p>"
                                    "<iframe src=\"data:text/html,framed\"></iframe></body></html>"));
    QVERIFY(r.loaded());
    const auto violated = [&] {
      for (const QList<QVariant>& message : console)
        if (message.value(1).toString().contains(s("Content Security Policy")))
          return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(violated(), kWebWait);
    for (const QString& refused : r.content->refused())
      QVERIFY2(!refused.startsWith(s("data:")), qPrintable(refused));
  }

  // The first page loads even when it is empty; the same text again loads nothing, another
  // text loads.
  void firstUpdateLoads() {
    Reader r;
    QVERIFY(r.ready());
    QSignalSpy loads(r.reader, signalNamed(r.reader, "pageLoaded"));
    QVERIFY(r.loaded());
    QTRY_COMPARE(loads.size(), 1);
    QVERIFY(r.content->isPage(r.view->property("url").toUrl()));
    r.window->setProperty("html", QString());
    QVERIFY(!r.content->differs(QString()));
    r.window->setProperty("html", s(" "));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, kWebWait);
    QCOMPARE(r.view->property("url").toUrl().path(), s("/2"));
  }

  // As root the reader runs the engine without its sandbox, says so once, and pages show.
  void rootRunsWithoutSandbox() {
    if (::geteuid() != 0)
      QSKIP("not root");
    for (int i = 0; i < 2; ++i) {
      Reader r([](Harness&) { return s("<p>hi</p>"); });
      QVERIFY(r.ready());
      QVERIFY(r.loaded());
      QVERIFY(!r.reader->property("fallback").toBool());
    }
    QVERIFY(mailEngineUnsandboxed());
    Log::flush();
    QFile log(Log::filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count("[email reader] running as root: the web engine runs without its sandbox"), 1);
  }

  // Unit rules of the reader's request filter.
  void requestFilter_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("verdict");
    QTest::newRow("document") << s("data:text/html;charset=UTF-8,%3Cp%3E") << int(MailContent::Verdict::allow);
    QTest::newRow("blank") << s("about:blank") << int(MailContent::Verdict::allow);
    QTest::newRow("inline image") << s("https://cdn.brand-partner.example/logo.png")
                                  << int(MailContent::Verdict::redirect);
    QTest::newRow("attachment") << s("lumora-attachment://0d6b9c3e-7a41-4f2a-b6e8-91c2d4a5f7e3")
                                << int(MailContent::Verdict::allow);
    QTest::newRow("unknown attachment") << s("lumora-attachment://nope") << int(MailContent::Verdict::block);
    QTest::newRow("pixel") << s("https://pixel.shop-tracker.example/open.gif?u=8841")
                           << int(MailContent::Verdict::block);
    QTest::newRow("inline image, other query")
        << s("https://cdn.brand-partner.example/logo.png?x=1") << int(MailContent::Verdict::block);
    QTest::newRow("file") << s("file:///etc/passwd") << int(MailContent::Verdict::block);
  }
  void requestFilter() {
    QFETCH(QString, url);
    QFETCH(int, verdict);
    Harness h;
    h.started();
    h.model->select(s("et-1002"));
    QTRY_VERIFY_WITH_TIMEOUT(h.model->reader()->hasDetail(), 10000);
    MailContent content;
    content.setThread(h.model->reader());
    QUrl target;
    QCOMPARE(int(content.judge(QUrl(url), &target)), verdict);
    if (verdict == int(MailContent::Verdict::redirect))
      QCOMPARE(target, QUrl(s("lumora-attachment://0d6b9c3e-7a41-4f2a-b6e8-91c2d4a5f7e3")));
  }
};

int main(int argc, char** argv) {
  emailtest::prepareReaderProcess();
  QGuiApplication app(argc, argv);
  MailReaderTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_mail_reader.moc"
