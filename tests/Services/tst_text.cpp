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
    QTest::newRow("unicode space separators") << "\u00a0\u2003a\u3000\u202f"
                                              << "a"
                                              << "\u00a0\u2003a\u3000\u202f";
    QTest::newRow("line breaks stay") << "\na\r\n"
                                      << "\na\r\n"
                                      << "\na\r\n";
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
    QCOMPARE(Text::trimBlanks(QStringView(text)).toString(), blanks);
    QCOMPARE(Text::trimSpacesAndTabs(text), spacesAndTabs);
  }
};

QTEST_APPLESS_MAIN(TextTest)
#include "tst_text.moc"
