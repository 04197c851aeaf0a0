// The one text matching of the models and the inbox search: folding in the interface
// language, folding the same in every language, and the language's order.
#include "Model/Common/TextMatch.h"

#include <QTest>

// Both forms serve as test columns: order_data always names a language, while contains_data may
// leave it out.
Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(std::optional<Language>)

class TextMatchTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // No language: the inbox search's folding, the same whatever the interface language.
  void contains_data() {
    QTest::addColumn<std::optional<Language>>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    // The empty value makes contains() use the constructor and the fold that take no language.
    const std::optional<Language> none;
    QTest::newRow("en, case ignored") << std::optional<Language>(Language::en) << "Maryam Rahimi"
                                      << "RAHIMI" << true;
    QTest::newRow("en, absent") << std::optional<Language>(Language::en) << "Maryam Rahimi"
                                << "ali" << false;
    QTest::newRow("en, empty query") << std::optional<Language>(Language::en) << "anything"
                                     << "" << true;
    QTest::newRow("tr, dotless I") << std::optional<Language>(Language::tr) << "ILIK"
                                   << "ılık" << true;
    QTest::newRow("en, dotless I") << std::optional<Language>(Language::en) << "ILIK"
                                   << "ılık" << false;
    QTest::newRow("tr, dotted i") << std::optional<Language>(Language::tr) << "İSTANBUL"
                                  << "istanbul" << true;
    QTest::newRow("fa") << std::optional<Language>(Language::fa) << "سلام دنیا"
                        << "دنیا" << true;
    QTest::newRow("folded, case ignored") << none << "maryam@example.com"
                                          << "MARYAM@EXAMPLE" << true;
    QTest::newRow("folded, absent") << none << "Where is my order?"
                                    << "tea" << false;
    // An empty query is found in any text that is present, even an empty one.
    QTest::newRow("folded, empty query") << none << ""
                                         << "" << true;
  }
  void contains() {
    QFETCH(std::optional<Language>, language);
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, found);
    const TextMatch match = language ? TextMatch(query, *language) : TextMatch(query);
    QCOMPARE(match.in(text), found);
    // The optional overload has to agree with the plain one whenever there is a text.
    QCOMPARE(match.in(std::optional<QString>(text)), found);
    // A text folded once and kept matches as the text itself.
    QCOMPARE(match.inFolded(language ? TextMatch::fold(text, *language) : TextMatch::fold(text)), found);
    QCOMPARE(match.isEmpty(), query.isEmpty());
    if (language)
      QCOMPARE(TextMatch::contains(text, query, *language), found);
  }

  // A missing text differs from an empty one: even the empty query does not match it.
  void missingTextNeverMatches() {
    QVERIFY(!TextMatch(QStringLiteral("a"), Language::en).in(std::optional<QString>()));
    QVERIFY(!TextMatch(QString(), Language::en).in(std::optional<QString>()));
  }

  void order_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("en, alphabetical") << Language(Language::en) << "Ali"
                                      << "Bahar" << -1;
    // English treats ç as a c with a mark, so the second letters decide and z comes after a.
    // Turkish has ç as a letter of its own after c, so in the next row the first letters already
    // decide the other way.
    QTest::newRow("en, c-cedilla with c") << Language(Language::en) << "cz"
                                          << "ça" << 1;
    QTest::newRow("tr, c-cedilla after c") << Language(Language::tr) << "cz"
                                           << "ça" << -1;
    QTest::newRow("en, same") << Language(Language::en) << "Can"
                              << "Can" << 0;
    // Case settles a tie, with the small letter first, so these two are not equal.
    QTest::newRow("en, case significant") << Language(Language::en) << "can"
                                          << "Can" << -1;
  }
  void order() {
    QFETCH(Language, language);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int c = TextMatch::compare(a, b, language);
    // Only the sign of the comparison is checked, as its size carries no meaning: 5 becomes 1, -3
    // becomes -1 and 0 stays 0.
    QCOMPARE((c > 0) - (c < 0), sign);
  }
};

QTEST_GUILESS_MAIN(TextMatchTest)
#include "tst_text_match.moc"
