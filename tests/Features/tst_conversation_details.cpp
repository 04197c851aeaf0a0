// The details beside an open conversation against the simulator: server texts of a megabyte,
// or with direction overrides, in the visitor's facts, the tags and the notes.
#include "Services/Text.h"
#include "ViewHarness.h"

using namespace view_testing;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

void collectShown(QQuickItem* root, const QString& name, QStringList& out) {
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible())
      continue;
    if (child->objectName() == name)
      out << child->property("text").toString();
    collectShown(child, name, out);
  }
}

// The demo conversation with `text` for every server text the details show.
void seedTexts(sim::BackendSim& sim, const QString& text) {
  QJsonArray all = sim.array(s("conversations"));
  for (qsizetype i = 0; i < all.size(); ++i) {
    QJsonObject c = all.at(i).toObject();
    if (c.value(s("id")).toString() != kConversation)
      continue;
    QJsonObject contacts = c.value(s("contacts")).toObject();
    for (const char* key : {"name", "email", "visitor_code"})
      contacts.insert(s(key), text);
    c.insert(s("contacts"), contacts);
    c.insert(s("visitor_city"), text);
    c.insert(s("_browser"), text);
    c.insert(s("tags"), QJsonArray{text, s("delivery")});
    all[i] = c;
  }
  sim.data(s("conversations")) = all;
  QJsonObject notes = sim.data(s("conversation_notes")).toObject();
  notes.insert(kConversation,
               QJsonArray{QJsonObject{{s("id"), s("note-1")},
                                      {s("body"), text},
                                      {s("author_id"), s("u-agent1")},
                                      {s("author"), QJsonObject{{s("id"), s("u-agent1")}, {s("full_name"), text}}},
                                      {s("created_at"), s("2026-12-18T09:00:00Z")}}});
  sim.data(s("conversation_notes")) = notes;
}
} // namespace

class ConversationDetailsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }

  // Each text is laid out cut to a line's or a few lines' worth, names in their own isolate
  // with the overrides taken out, and the window still answers.
  void hugeAndHostileTexts_data() { viewtest::hostileTextRows(); }
  void hugeAndHostileTexts() {
    QFETCH(QString, text);
    QFETCH(QString, shownName);
    ViewHarness h(s("en"), false, {1400, 860}, 340, [&](sim::BackendSim& sim) { seedTexts(sim, text); });
    QVERIFY(h.window);
    QVERIFY(h.openByClick());
    QVERIFY(h.waitFor([&] {
      return h.inbox->chat()->conversation().has_value() && h.inbox->chat()->details()->profile().has_value() &&
             !h.inbox->chat()->details()->notes().isEmpty();
    }));
    h.run(0.5);
    const auto shown = [&](const char* name) {
      QStringList out;
      collectShown(h.root(), s(name), out);
      return out;
    };
    QCOMPARE(shown("detailsTitle"), QStringList{shownName});
    QCOMPARE(shown("headerName"), QStringList{shownName});
    QVERIFY(shown("tagText").contains(shownName));
    QVERIFY(shown("noteHeader").value(0).startsWith(shownName + s(" \u00B7 ")));
    QCOMPARE(shown("factSelectableText"), QStringList{shownName}); // the visitor code
    for (const auto& [name, limit] :
         {std::pair{"contactEmail", Text::kLineLength}, std::pair{"headerSubtitle", Text::kLineLength + 40},
          std::pair{"factText", Text::kLineLength + 40}, std::pair{"noteBody", Text::kLinesLength}}) {
      const QStringList texts = shown(name);
      QVERIFY2(!texts.isEmpty(), name);
      // A line without the override; the wrapping note keeps its controls.
      for (const QString& t : texts)
        QVERIFY2(t.size() <= limit + 3 && (limit == Text::kLinesLength || !t.contains(QChar(0x202E))) &&
                     t.contains(text.left(3)),
                 qPrintable(QStringLiteral("%1: %2 units, %3").arg(QLatin1String(name)).arg(t.size()).arg(t.left(40))));
    }
    h.shot(s("details-hostile-") + QString::fromLatin1(QTest::currentDataTag()));
  }
};

QTEST_MAIN(ConversationDetailsTest)
#include "tst_conversation_details.moc"
