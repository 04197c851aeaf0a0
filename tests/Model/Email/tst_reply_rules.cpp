/*
 * Checks the reply rules as plain functions, with no model, server or event loop. Threads are
 * written as short JSON texts, decoded into an EmailThreadDetail and passed in with a reply mode
 * and, for recipients, the own address. Each function ending in _data supplies the rows for the
 * test of the same name, so a new case usually needs just a new row.
 */
#include "Core/Api/JSON.h"
#include "Model/Email/ReplyRules.h"

#include <QTest>

#include <ctime>

namespace {
// The result may be empty, which the rules accept as a thread without detail and answer with no
// recipients.
std::optional<EmailThreadDetail> detailOf(const QByteArray& json) { return JSON::decode<EmailThreadDetail>(json); }

// Keeps order and spelling but drops names, so the rows also fix the order of recipients and which
// spelling of a duplicate survives.
QString list(const QList<EmailAddress>& addresses) {
  QStringList out;
  for (const EmailAddress& a : addresses)
    out.append(a.email);
  return out.join(u',');
}

const std::optional<QString> kMe = QStringLiteral("box@shop.com");
} // namespace

// Recipients, subjects and the forwarded block on small threads.
class ReplyRulesTest : public QObject {
  Q_OBJECT

private slots:
  // Dates are printed in local time, so 08:12Z is expected as 08:12 only with the zone fixed to
  // UTC.
  void initTestCase() {
    qputenv("TZ", "UTC");
    tzset();
  }

  void recipients_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    const int reply = int(ReplyMode::reply), all = int(ReplyMode::replyAll), forward = int(ReplyMode::forward);
    // The newest message is our own. A reply passes over it to message 1, which has no direction
    // and so counts as inbound.
    const QByteArray customerThenOutbound =
        R"({"messages":[{"id":"1","from_address":"Ann <ann@x.com>","to_addresses":["box@shop.com"],"sent_at":1},
           {"id":"2","direction":"outbound","from_address":"box@shop.com","to_addresses":["ann@x.com"],"sent_at":2}]})";
    QTest::newRow("reply: the last inbound sender") << customerThenOutbound << reply << "ann@x.com"
                                                    << "";
    QTest::newRow("forward proposes nobody") << customerThenOutbound << forward << ""
                                             << "";
    QTest::newRow("reply: the own address in other case is nobody")
        << QByteArray(R"({"messages":[{"id":"1","from_address":"BOX@Shop.com"}]})") << reply << ""
        << "";
    // Message 1 is newest by sent_at (5 against 1) although it is listed first, so c@x is not
    // used.
    QTest::newRow("reply when all is outbound: the last recipients without the own address")
        << QByteArray(
               R"({"messages":[{"id":"1","direction":"outbound","to_addresses":["a@x","Box@shop.com","b@x"],"sent_at":5},
                         {"id":"2","direction":"outbound","to_addresses":["c@x"],"sent_at":1}]})")
        << reply << "a@x,b@x"
        << "";
    // The sender a@x comes first, then b@x. From the copies, B@X goes because it equals b@x apart
    // from case, and the own address goes too, leaving c@x.
    QTest::newRow("reply to all: sender and recipients, copies less To")
        << QByteArray(R"({"messages":[{"id":"1","from_address":"A <a@x>","to_addresses":["box@shop.com","b@x"],
                         "cc_addresses":["B@X","c@x","box@shop.com"]}]})")
        << all << "a@x,b@x"
        << "c@x";
    QTest::newRow("reply to all after an outbound message")
        << QByteArray(R"({"messages":[{"id":"1","direction":"outbound","from_address":"box@shop.com",
                         "to_addresses":["a@x","b@x"],"cc_addresses":["a@x","d@x"]}]})")
        << all << "a@x,b@x"
        << "d@x";
    // Participants may be objects or plain strings. "P@x" repeats p@x, and the first spelling is
    // kept.
    QTest::newRow("no messages: the participants")
        << QByteArray(R"({"thread":{"id":"t","participants":[{"email":"box@shop.com"},{"email":"p@x"},"P@x"]}})") << all
        << "p@x"
        << "";
    // The undated message is listed last but sorts as oldest, so the dated one is answered.
    QTest::newRow("undated messages come first")
        << QByteArray(
               R"({"messages":[{"id":"1","from_address":"dated@x","sent_at":10},{"id":"2","from_address":"undated@x"}]})")
        << reply << "dated@x"
        << "";
    // The direction is compared exactly. Taken as outbound, this message would offer nobody, as it
    // has no recipients.
    QTest::newRow("Outbound with a capital is not outbound")
        << QByteArray(R"({"messages":[{"id":"1","direction":"Outbound","from_address":"x@x"}]})") << reply << "x@x"
        << "";
  }

  void recipients() {
    QFETCH(QByteArray, json);
    QFETCH(int, mode);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    const ReplyRules::Recipients r = ReplyRules::recipients(detailOf(json), ReplyMode(mode), kMe);
    QCOMPARE(list(r.to), to);
    QCOMPARE(list(r.cc), cc);
  }

  void noDetailProposesNobody() {
    const ReplyRules::Recipients r = ReplyRules::recipients(std::nullopt, ReplyMode::reply, kMe);
    QVERIFY(r.to.isEmpty() && r.cc.isEmpty());
  }

  void subject_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("subject");
    QTest::newRow("blanks trimmed") << " \tOffer \t" << int(ReplyMode::reply) << "Re: Offer";
    QTest::newRow("prefix in any case kept") << "RE: Offer" << int(ReplyMode::replyAll) << "RE: Offer";
    QTest::newRow("only the mode's own prefix") << "Fwd: Offer" << int(ReplyMode::reply) << "Re: Fwd: Offer";
    QTest::newRow("forward of a reply") << "Re: Offer" << int(ReplyMode::forward) << "Fwd: Re: Offer";
    // An empty subject gives the bare prefix, without a trailing space.
    QTest::newRow("empty") << "" << int(ReplyMode::forward) << "Fwd:";
    // Only spaces and tabs are trimmed. QString::trimmed would also remove this line break and the
    // no-break space of the next row.
    QTest::newRow("a line break is not trimmed") << "Offer\n" << int(ReplyMode::reply) << "Re: Offer\n";
    QTest::newRow("a no-break space is not trimmed")
        << QStringLiteral("\u00A0Offer") << int(ReplyMode::reply) << QStringLiteral("Re: \u00A0Offer");
  }

  void subject() {
    QFETCH(QString, base);
    QFETCH(int, mode);
    QFETCH(QString, subject);
    QCOMPARE(ReplyRules::subject(base, ReplyMode(mode)), subject);
  }

  void forwardedText_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    // A numeric and an ISO sent_at are ordered together, so Ann's message is the newest. To prints
    // b@x without its name B.
    QTest::newRow("every line")
        << QByteArray(
               R"({"thread":{"id":"t","subject":"Offer"},"messages":[{"id":"1","from_address":"Old <o@x>","sent_at":1},
                         {"id":"2","from_address":"Ann <ann@x.com>","to_addresses":[{"email":"b@x","name":"B"},"c@x"],
                         "sent_at":"2026-01-05T08:12:00Z","text_body":"Hello"}]})")
        << "\n\n---------- Forwarded message ----------\nFrom: Ann <ann@x.com>\nDate: 1/5/26 08:12\nSubject: "
           "Offer\nTo: b@x, c@x\n\nHello";
    // Date and To lines are left out when there is no value, while From and Subject stay empty. A
    // text body that is present but empty still wins over the html.
    QTest::newRow("no date, no recipients, empty text beside html")
        << QByteArray(R"({"messages":[{"id":"1","text_body":"","html_body":"<p>x</p>"}]})")
        << "\n\n---------- Forwarded message ----------\nFrom: \nSubject: \n\n";
    QTest::newRow("the html's text when there is no text body")
        << QByteArray(R"({"messages":[{"id":"1","from_address":"a@x","html_body":"<p>Hi &amp; bye</p>"}]})")
        << "\n\n---------- Forwarded message ----------\nFrom: a@x\nSubject: \n\nHi & bye\n";
    // A later message replaces the choice only if its date is greater. The value 5 falls within
    // the first minute of 1970.
    QTest::newRow("equal dates: the first in the server's order")
        << QByteArray(
               R"({"messages":[{"id":"1","from_address":"first@x","sent_at":5},{"id":"2","from_address":"second@x","sent_at":5}]})")
        << "\n\n---------- Forwarded message ----------\nFrom: first@x\nDate: 1/1/70 00:00\nSubject: \n\n";
    // With nothing to quote even the header line is omitted.
    QTest::newRow("no messages") << QByteArray(R"({"messages":[]})") << "";
  }

  // The language is fixed to English because the expected labels and date format are English.
  void forwardedText() {
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QCOMPARE(ReplyRules::forwardedText(detailOf(json), Strings(Language::en)), text);
  }
};

QTEST_GUILESS_MAIN(ReplyRulesTest)
#include "tst_reply_rules.moc"
