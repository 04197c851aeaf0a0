/*
 * Checks the helpers that prepare text for display: trimming, cutting to a limit, and isolating
 * names from the direction of the text around them. The tables give input and exact output, mostly
 * as escapes because many of the characters are invisible. shownName joins the steps, so its cases
 * depend on both cutting and control removal.
 */
#include "Services/Text.h"

#include <QTest>

class TextTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void trims_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("blanks");        // trimBlanks
    QTest::addColumn<QString>("spacesAndTabs"); // trimSpacesAndTabs
    QTest::newRow("nothing to cut") << "a b"
                                    << "a b"
                                    << "a b";
    QTest::newRow("spaces and tabs") << " \t a b\t "
                                     << "a b"
                                     << "a b";
    // Only trimBlanks knows the Unicode space separators; trimSpacesAndTabs leaves them where they
    // are.
    QTest::newRow("unicode space separators") << "\u00a0\u2003a\u3000\u202f"
                                              << "a"
                                              << "\u00a0\u2003a\u3000\u202f";
    QTest::newRow("line breaks stay") << "\na\r\n"
                                      << "\na\r\n"
                                      << "\na\r\n";
    // Trimming stops at the line break, so the blank behind it stays although it stood in the
    // leading run.
    QTest::newRow("a line break inside the blanks") << " \n a "
                                                    << "\n a"
                                                    << "\n a";
    QTest::newRow("only blanks") << " \t\u00a0"
                                 << ""
                                 << "\u00a0";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
  }
  void trims() {
    QFETCH(QString, text);
    QFETCH(QString, blanks);
    QFETCH(QString, spacesAndTabs);
    QCOMPARE(Text::trimBlanks(text), blanks);
    // The overload for string views must give the same result.
    QCOMPARE(Text::trimBlanks(QStringView(text)).toString(), blanks);
    QCOMPARE(Text::trimSpacesAndTabs(text), spacesAndTabs);
  }

  // Cut to a limit at a character's start, with an ellipsis only after a cut.
  void cuts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("cut");
    // Text exactly as long as the limit is not cut and gets no ellipsis.
    QTest::newRow("short stays") << "abc" << 3 << "abc";
    QTest::newRow("long is cut") << "abcdef" << 3 << "abc\u2026";
    // The emoji takes two UTF-16 units, at 2 and 3. A cut at 3 would split it, so the cut moves
    // back to 2.
    QTest::newRow("a surrogate pair stays whole") << "ab\U0001F600c" << 3 << "ab\u2026";
    // The accent at index 3 belongs to the "e" before it, so both go.
    QTest::newRow("a mark stays with its base") << "abe\u0301f" << 3 << "ab\u2026";
    // The joined emoji fills units 1 to 5. A limit of 4 falls inside it, so only the "a" is left.
    QTest::newRow("a joined emoji stays whole") << "a\U0001F469\u200D\U0001F4BBz" << 4 << "a\u2026";
    QTest::newRow("empty") << "" << 3 << "";
  }
  void cuts() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, cut);
    QCOMPARE(Text::cut(text, limit), cut);
  }

  // A megabyte of one word is cut to the line's worth.
  void aMegabyteIsCut() {
    const QString huge(1 << 20, u'W');
    // The ellipsis comes on top of the limit, hence the one extra unit.
    QCOMPARE(Text::cut(huge, Text::kLineLength).size(), Text::kLineLength + 1);
    QCOMPARE(Text::cut(huge, Text::kLinesLength).size(), Text::kLinesLength + 1);
  }

  // Embedding, override and isolate controls are taken out; the text sits in its own isolate.
  void isolates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Eve"
                           << "\u2068Eve\u2069";
    QTest::newRow("an override") << "Eve\u202Egnp.exe"
                                 << "\u2068Evegnp.exe\u2069";
    QTest::newRow("every control") << "a\u202A\u202B\u202C\u202D\u202Eb\u2066\u2067\u2068\u2069c"
                                   << "\u2068abc\u2069";
    // The two direction marks are not among the removed controls.
    QTest::newRow("marks stay") << "\u200Fa\u200E"
                                << "\u2068\u200Fa\u200E\u2069";
    // An empty name stays empty and gets no isolate around it.
    QTest::newRow("empty") << ""
                           << "";
  }
  void isolates() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Text::shownName(text), shown);
    // Unlike shownName, isolated neither cuts nor makes an exception for empty text, which becomes
    // just the two isolate characters.
    QCOMPARE(Text::isolated(text), QChar(0x2068) + Text::withoutBidiControls(text) + QChar(0x2069));
  }
  void aLongNameIsCutThenIsolated() {
    const QString name = QString(1 << 20, u'x') + QChar(0x202E);
    const QString shown = Text::shownName(name);
    // Three extra units: the ellipsis and the two isolate characters. Cutting first keeps the
    // closing one from being cut off.
    QCOMPARE(shown.size(), Text::kLineLength + 3);
    QVERIFY(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069)));
  }
};

// Runs without an application object, as these helpers need no event loop.
QTEST_APPLESS_MAIN(TextTest)
#include "tst_text.moc"
