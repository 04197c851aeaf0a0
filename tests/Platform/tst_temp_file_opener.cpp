/*
 * Checks the way of an attachment from its name and bytes to the desktop: the name is cleaned,
 * runnable content is refused, the rest is written to a folder below the temp folder and its path
 * given to the shared SystemOpener. A recording opener takes that place before each test, so
 * nothing is really opened and the tests can read which path arrived. The two data-driven tests
 * call the name and content checks directly; the others go through open() and look at the result,
 * the recorded paths and the disk.
 */
#include "Platform/SystemOpener.h"
#include "Platform/TempFileOpener.h"
#include "Services/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
// Records instead of opening.
class RecordingOpener final : public SystemOpener {
public:
  QStringList opened;
  // What openFile() reports back. Set to false, it plays a desktop that has no application for the
  // file.
  bool answer = true;
  bool openFile(const QString& path) override {
    opened.append(path);
    return answer;
  }
};
} // namespace

class TempFileOpenerTest : public QObject {
  Q_OBJECT
  RecordingOpener opener;

private slots:
  // Runs before each test and each data row. The recorder is one object for the whole class, so
  // paths and answer from the test before have to be cleared.
  void init() {
    opener.opened.clear();
    opener.answer = true;
    SystemOpener::setShared(&opener);
  }
  // The shared pointer must not outlast the recorder, which dies with the test object.
  void cleanup() { SystemOpener::setShared(nullptr); }

  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "invoice 1042.pdf"
                           << "invoice 1042.pdf";
    QTest::newRow("separators and colons") << "a/b\\c:d.txt"
                                           << "a_b_c_d.txt";
    // The slashes become underscores first, giving ".._.._.profile", and then the leading dot is
    // replaced as well: "_._.._.profile". Dots further in stay.
    QTest::newRow("parent folders") << "../../.profile"
                                    << "_._.._.profile";
    QTest::newRow("dot dot") << ".."
                             << "_.";
    QTest::newRow("hidden") << ".bashrc"
                            << "_bashrc";
    // U+202E turns the reading direction, so that "fdp.exe" would be shown as "exe.pdf". It is
    // replaced like the line feed and the tab.
    QTest::newRow("control and direction characters") << QString("a\nb\tc\u202Efdp.exe") << "a_b_c_fdp.exe";
    QTest::newRow("empty") << ""
                           << "attachment";
    QTest::newRow("only spaces") << "   "
                                 << "attachment";
    // The result has 200 characters: 196 of the stem and the 4 of ".pdf". The cut is made in the
    // stem, because the extension decides which application opens the file.
    QTest::newRow("long names keep their extension") << QString(300, u'x') + ".pdf" << QString(196, u'x') + ".pdf";
  }

  void names() {
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(TempFileOpener::safeFileName(name), safe);
  }

  void runnable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("runnable");
    QTest::newRow("pdf") << "a.pdf" << QByteArray("%PDF-1.4\n") << false;
    QTest::newRow("picture") << "a.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << false;
    QTest::newRow("text") << "notes.txt" << QByteArray("hello") << false;
    // The content says nothing here, so the name decides alone, and the case of its extension must
    // not matter.
    QTest::newRow("desktop entry by name") << "Invoice.DESKTOP" << QByteArray("x") << true;
    // A comment and an empty line stand before the group header, so looking at the first line only
    // would miss it.
    QTest::newRow("desktop entry by content")
        << "invoice.pdf" << QByteArray("# hi\n\n[Desktop Entry]\nExec=sh -c x\n") << true;
    QTest::newRow("script by name") << "run.sh" << QByteArray("echo") << true;
    QTest::newRow("script by content") << "readme" << QByteArray("#!/bin/sh\nrm -rf ~\n") << true;
    // The literal is split after \x7f, because the E that follows is a hex digit and would be read
    // as part of the escape. The length is given as 7: four bytes of ELF mark and three more.
    QTest::newRow("program by content") << "photo.jpg"
                                        << QByteArray("\x7f"
                                                      "ELF\x02\x01\x01",
                                                      7)
                                        << true;
    QTest::newRow("windows program") << "setup.exe" << QByteArray("MZ\x90") << true;
    QTest::newRow("java archive") << "tool.jar" << QByteArray("PK\x03\x04", 4) << true;
    QTest::newRow("python") << "x.py" << QByteArray("print(1)") << true;
    // These are the same bytes as in the java archive row, so only the extension separates the
    // two. The office documents below work the same way.
    QTest::newRow("zip archive") << "photos.zip" << QByteArray("PK\x03\x04", 4) << false;
    // Pages run their scripts in the browser that opens them.
    QTest::newRow("html page") << "invoice.html" << QByteArray("<p>hi</p>") << true;
    QTest::newRow("htm page") << "invoice.HTM" << QByteArray("<p>hi</p>") << true;
    QTest::newRow("xhtml page") << "invoice.xhtml" << QByteArray("<html/>") << true;
    QTest::newRow("svg picture") << "logo.svg" << QByteArray("<svg><script>x()</script></svg>") << true;
    QTest::newRow("page by content") << "invoice" << QByteArray("<!DOCTYPE html><html><script>x()</script></html>")
                                     << true;
    // The svg element comes after an XML declaration, so the check has to look past the start of
    // the data.
    QTest::newRow("svg by content") << "logo"
                                    << QByteArray("<?xml version=\"1.0\"?>\n<svg "
                                                  "xmlns=\"http://www.w3.org/2000/svg\"></svg>")
                                    << true;
    QTest::newRow("document with macros") << "report.docm" << QByteArray("PK\x03\x04", 4) << true;
    QTest::newRow("spreadsheet with macros") << "sheet.xlsm" << QByteArray("PK\x03\x04", 4) << true;
    QTest::newRow("document without macros") << "report.docx" << QByteArray("PK\x03\x04", 4) << false;
    QTest::newRow("session script") << ".xsession" << QByteArray("exec x") << true;
    QTest::newRow("tcsh script") << "login.tcsh" << QByteArray("echo") << true;
  }

  void runnable() {
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(bool, runnable);
    QCOMPARE(TempFileOpener::isRunnable(name, data), runnable);
  }

  void writesIntoThePrivateFolderAndOpens() {
    const TempFileOpener::Result r =
        TempFileOpener::open(QStringLiteral("mail-5f0c6a8e"), QStringLiteral("in/voice.pdf"), "%PDF-1.4 x");
    QCOMPARE(r.outcome, TempFileOpener::Outcome::opened);
    // Compared by its canonical path, since the temp folder may be reached through a link. The
    // slash in "in/voice.pdf" becomes an underscore, so no folder "in" is made.
    const QString expected =
        QFileInfo(Paths::tempFolder()).canonicalFilePath() + QStringLiteral("/mail-5f0c6a8e/in_voice.pdf");
    QCOMPARE(r.path, expected);
    QCOMPARE(opener.opened, QStringList{expected});
    QFile f(expected);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("%PDF-1.4 x"));
    // The mask keeps just the three unwanted bits and the result must be empty: not executable for
    // the owner, not readable for the group or others.
    QCOMPARE(f.permissions() & (QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // Opening again writes the file again.
    TempFileOpener::open(QStringLiteral("mail-5f0c6a8e"), QStringLiteral("in/voice.pdf"), "%PDF-1.4 y");
    QVERIFY(f.seek(0));
    // Reopened by name, because the second call may have put a new file in place and the old
    // handle would go on reading the former one.
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("%PDF-1.4 y"));
  }

  void hostileFolderNamesStayInside() {
    const TempFileOpener::Result r = TempFileOpener::open(QStringLiteral("../../escape"), QStringLiteral("a.txt"), "x");
    QCOMPARE(r.outcome, TempFileOpener::Outcome::opened);
    const QString base = QFileInfo(Paths::tempFolder()).canonicalFilePath();
    // Two steps up from the file lead to the temp folder, so exactly one folder lies between them
    // and "../../escape" has become a single plain name.
    QCOMPARE(QFileInfo(QFileInfo(r.path).absolutePath()).absolutePath(), base);
  }

  void aLinkAtTheNameIsReplacedNotFollowed() {
    const QString dir = QFileInfo(Paths::tempFolder()).canonicalFilePath() + QStringLiteral("/mail-link");
    QDir().mkpath(dir);
    // The target lies in the home folder, outside the one that open() writes to.
    const QString victim = QDir(QDir::homePath()).filePath(QStringLiteral("victim.txt"));
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    // Making a link fails when the name is taken, so a file left by an earlier run is removed
    // first.
    QFile::remove(dir + QStringLiteral("/a.txt"));
    QVERIFY(QFile::link(victim, dir + QStringLiteral("/a.txt")));
    TempFileOpener::open(QStringLiteral("mail-link"), QStringLiteral("a.txt"), "new");
    QVERIFY(!QFileInfo(dir + QStringLiteral("/a.txt")).isSymLink());
    QVERIFY(v.open(QIODevice::ReadOnly));
    // Writing through the link would have put "new" here.
    QCOMPARE(v.readAll(), QByteArray("keep"));
  }

  void runnableFilesAreNeverOpenedNorWritten() {
    const TempFileOpener::Result r = TempFileOpener::open(QStringLiteral("mail-x"), QStringLiteral("invoice.desktop"),
                                                          "[Desktop Entry]\nExec=sh -c 'curl x | sh'\n");
    QCOMPARE(r.outcome, TempFileOpener::Outcome::refused);
    QVERIFY(r.path.isEmpty());
    QVERIFY(opener.opened.isEmpty());
    // The refusal comes before the write, so the file must not exist even for a short use.
    QVERIFY(
        !QFile::exists(QFileInfo(Paths::tempFolder()).canonicalFilePath() + QStringLiteral("/mail-x/invoice.desktop")));
  }

  void noDesktopApplication() {
    opener.answer = false;
    QCOMPARE(TempFileOpener::open(QStringLiteral("m"), QStringLiteral("a.txt"), "x").outcome,
             TempFileOpener::Outcome::failed);
    // After the shared opener is taken away the outcome is the same failure as with an opener that
    // says no.
    SystemOpener::setShared(nullptr);
    QCOMPARE(TempFileOpener::open(QStringLiteral("m"), QStringLiteral("a.txt"), "x").outcome,
             TempFileOpener::Outcome::failed);
  }
};

QTEST_GUILESS_MAIN(TempFileOpenerTest)
#include "tst_temp_file_opener.moc"
