/*
 * Checks how email records are read from JSON and how address text is split into names and
 * addresses. The decoding rows name a record kind, which kinds() maps to an outcome() instance
 * that decodes the input, encodes the result and gives back compact JSON or a short error text.
 * Expected JSON goes through compact(), so both sides are printed by the same writer. The address
 * tests flatten their lists with addresses() and compare one string.
 */
#include "Core/Api/JSON.h"
#include "Core/Api/Records/Email.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {

// The record's fields as the tests compare them (the encoded form), or "!<kind> <path>".
template <class T> QByteArray outcome(const QByteArray& json) {
  try {
    // Encoding the decoded record shows which fields were read: an optional that came out empty is
    // missing from the output, so a row can tell "dropped" from "kept".
    const QJsonValue v = JSON::encode(JSON::decode<T>(json));
    return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  } catch (const JSON::DecodingError& e) {
    // The leading '!' cannot begin a JSON object or array, so an error can't be mistaken for a
    // record. A numeric id gives "!typeMismatch id".
    return "!" + JSON::decodingKindName(e.kind()).toUtf8() + ' ' + e.path().toUtf8();
  }
}

// Parsing and printing again removes the row's own spacing and line breaks and puts the keys in
// Qt's order, so rows may be laid out freely.
QByteArray compact(const char* json) {
  return QJsonDocument::fromJson(QByteArray(json)).toJson(QJsonDocument::Compact);
}

// Test data can carry a name but not a template argument, so the name is looked up here. The table
// is built on the first call. A name that is not in it yields an empty function, and calling that
// throws.
const QHash<QString, std::function<QByteArray(const QByteArray&)>>& kinds() {
  static const QHash<QString, std::function<QByteArray(const QByteArray&)>> k = {
      {"summary", outcome<EmailThreadSummary>},     {"message", outcome<EmailMessageView>},
      {"attachment", outcome<EmailAttachmentView>}, {"detail", outcome<EmailThreadDetail>},
      {"page", outcome<EmailThreadPage>},           {"connection", outcome<MailboxConnection>},
      {"staged", outcome<StagedEmailAttachment>},
  };
  return k;
}

// The brackets appear whenever a name is set, even an empty one. A row that expects a bare "a@x"
// therefore also proves that the name is absent and not just blank.
QString addresses(const QList<EmailAddress>& list) {
  QStringList out;
  for (const EmailAddress& a : list)
    out.append(a.name ? *a.name + QStringLiteral(" <") + a.email + QLatin1Char('>') : a.email);
  return out.join(QStringLiteral(" | "));
}

} // namespace

class EmailRecordsTest : public QObject {
  Q_OBJECT

private slots:
  void decoding_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // Only texts that do not start with '!' are normalised as JSON; an error text is compared as
    // written.
    const auto row = [](const char* name, const char* kind, const char* input, const char* expected) {
      QTest::newRow(name) << QString::fromLatin1(kind) << QByteArray(input)
                          << (expected[0] == '!' ? QByteArray(expected) : compact(expected));
    };
    // Snake-case keys come back in camel case, the date gains its milliseconds, and the unknown
    // key is gone.
    row("summary: every field", "summary",
        R"({"id":"t","provider":"gmail","subject":"Hi","participants":[{"email":"a@x"}],
            "last_message_at":"2026-01-05T08:12:00Z","is_read":false,"is_starred":true,"labels":["INBOX"],
            "last_message_snippet":"s","unknown":1})",
        R"({"id":"t","provider":"gmail","subject":"Hi","participants":[{"email":"a@x"}],
            "lastMessageAt":"2026-01-05T08:12:00.000Z","isRead":false,"isStarred":true,"labels":["INBOX"],
            "lastMessageSnippet":"s"})");
    // A summary's optional fields forgive a value of the wrong kind by dropping it. Only the field
    // concerned is lost; the rest of the record is still read.
    row("summary: read flag as 1 is absent", "summary", R"({"id":"t","is_read":1,"subject":"S"})",
        R"({"id":"t","subject":"S"})");
    row("summary: a number among labels drops them all", "summary", R"({"id":"t","labels":["a",2],"subject":"S"})",
        R"({"id":"t","subject":"S"})");
    row("summary: unreadable date and numeric subject", "summary",
        R"({"id":"t","last_message_at":"soon","subject":5,"provider":"p"})", R"({"id":"t","provider":"p"})");
    row("summary: participants of any kind are kept", "summary", R"({"id":"t","participants":"a@x, b@y"})",
        R"({"id":"t","participants":"a@x, b@y"})");
    // The id is the exception: without a usable one the whole summary fails, with a different
    // error kind for a wrong type than for a missing key.
    row("summary: numeric id", "summary", R"({"id":7})", "!typeMismatch id");
    row("summary: no id", "summary", R"({"subject":"S"})", "!keyNotFound id");
    // The number is below 1e10 and so counts as seconds: 1767600000 is 08:00 UTC on 5 January
    // 2026.
    row("message: camel-case keys match too", "message",
        R"({"id":"m","fromAddress":"a@x","toAddresses":["b@y"],"delivery_status":"failed","sentAt":1767600000})",
        R"({"id":"m","fromAddress":"a@x","toAddresses":["b@y"],"deliveryStatus":"failed",
            "sentAt":"2026-01-05T08:00:00.000Z"})");
    // The list is kept whole or not at all. One bad attachment removes the good one beside it, but
    // the message itself survives.
    row("message: an attachment without id drops the list", "message",
        R"({"id":"m","attachments":[{"id":"a"},{"filename":"x"}],"snippet":"s"})", R"({"id":"m","snippet":"s"})");
    row("message: a numeric file name drops the list", "message",
        R"({"id":"m","attachments":[{"id":"a","filename":3}]})", R"({"id":"m"})");
    row("message: flags and texts of other kinds are absent", "message",
        R"({"id":"m","is_read":"true","text_body":1,"html_body":"<p>x</p>"})", R"({"id":"m","htmlBody":"<p>x</p>"})");
    // The blanks are trimmed and the fraction is cut, not rounded: " 2048.9 " becomes 2048.
    row("attachment: size as numeric text", "attachment", R"({"id":"a","size_bytes":" 2048.9 "})",
        R"({"id":"a","sizeBytes":2048})");
    // An unreadable size is written as null, while other empty optionals are left out of the
    // output.
    row("attachment: size an object", "attachment", R"({"id":"a","size_bytes":{},"content_id":"<logo>"})",
        R"({"id":"a","sizeBytes":null,"contentId":"<logo>"})");
    row("attachment: numeric file name fails", "attachment", R"({"id":"a","filename":1})", "!typeMismatch filename");
    row("detail: thread null, no messages", "detail", R"({"thread":null})", R"({})");
    // Unlike a message's attachments, a detail's messages must all be readable. Positions count
    // from zero, so the second message is messages[1].
    row("detail: a message without id fails it", "detail", R"({"messages":[{"id":"m"},{"snippet":"x"}]})",
        "!keyNotFound messages[1].id");
    row("detail: a failing summary fails it", "detail", R"({"thread":{"subject":"S"}})", "!keyNotFound thread.id");
    row("page: the second summary has a numeric id", "page", R"({"threads":[{"id":"a"},{"id":2}]})",
        "!typeMismatch threads[1].id");
    row("page: cursor", "page", R"({"threads":[],"next_before":"c-1"})", R"({"threads":[],"nextBefore":"c-1"})");
    // This flag is strict, so the text "true" is refused here, whereas a message's is_read given
    // as text is merely dropped.
    row("connection: connected as text fails", "connection", R"({"connected":"true"})", "!typeMismatch connected");
    row("connection: address", "connection", R"({"connected":true,"email_address":"box@x","status":"active"})",
        R"({"connected":true,"emailAddress":"box@x","status":"active"})");
    row("staged: every field", "staged",
        R"({"storage_key":"k","filename":"f.pdf","content_type":"application/pdf","size_bytes":"12"})",
        R"({"storageKey":"k","filename":"f.pdf","contentType":"application/pdf","sizeBytes":12})");
    // The error path uses the record's own key, storageKey, not the spelling storage_key used in
    // the input.
    row("staged: without storage key", "staged", R"({"filename":"f","content_type":"t"})", "!keyNotFound storageKey");
  }

  void decoding() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(kinds().value(kind)(input), expected);
  }

  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named in brackets, then bare") << "Nadia Rahimi <nadia@x.com>, omid@x.com"
                                                  << "Nadia Rahimi <nadia@x.com> | omid@x.com";
    // A semicolon separates addresses just as a comma does.
    QTest::newRow("double quotes go, single quotes stay") << "\"Account Team\" <a@x>; 'Bob' <b@x>"
                                                          << "Account Team <a@x> | 'Bob' <b@x>";
    QTest::newRow("empty brackets and blank pieces") << "<>,   ,\t;\n"
                                                     << "";
    // The last '<' stands after the last '>', so there is no bracket pair and the whole piece is
    // taken as a bare address.
    QTest::newRow("last > before last <") << "a> b <c"
                                          << "a> b <c";
    // The text is split at commas before names are looked for, so "Rahimi" becomes an address of
    // its own, without a name.
    QTest::newRow("a comma in a name splits it") << "Rahimi, Nadia <n@x>"
                                                 << "Rahimi | Nadia <n@x>";
    QTest::newRow("text after > is ignored") << "Ann <a@x> (work)"
                                             << "Ann <a@x>";
    QTest::newRow("line feeds split, case kept") << "A@X.com\nb@y"
                                                 << "A@X.com | b@y";
    QTest::newRow("spaces inside brackets trimmed") << "<  a@x  >"
                                                    << "a@x";
    // The last '<' opens the address, which leaves "a <b>" as the name.
    QTest::newRow("the last brackets count") << "a <b> <c@x>"
                                             << "a <b> <c@x>";
  }

  void parse() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(addresses(EmailAddress::parse(text)), expected);
  }

  void list_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // Texts are parsed like typed input, inner arrays are walked in place, and an object's two
    // fields are trimmed.
    QTest::newRow("text, object and inner array in order")
        << QByteArray(R"(["a@x", {"email":" b@y ","name":" Bee "}, ["c@z", "D <d@w>"]])")
        << "a@x | Bee <b@y> | c@z | D <d@w>";
    // The email key decides by being present, even when it holds null; address is looked at only
    // when there is no email key.
    QTest::newRow("email null with a valid address gives nothing")
        << QByteArray(R"([{"email":null,"address":"a@x"}])") << "";
    QTest::newRow("address used without an email key") << QByteArray(R"([{"address":"a@x","name":""}])") << "a@x";
    QTest::newRow("an object's address is taken whole")
        << QByteArray(R"([{"email":"Ann <a@x>, b@y"}])") << "Ann <a@x>, b@y";
    QTest::newRow("a blank text gives nothing") << QByteArray(R"([" \n "])") << "";
    QTest::newRow("numbers, flags and null give nothing") << QByteArray(R"([1, true, null, {"name":"x"}])") << "";
  }

  void list() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const QJsonValue value = QJsonDocument::fromJson(json).array();
    QCOMPARE(addresses(EmailAddress::list(JSONValue::fromJson(value))), expected);
  }

  void listOfNothingIsEmpty() { QVERIFY(EmailAddress::list(std::nullopt).isEmpty()); }

  // Both names are the same, so only the letter case of the address is tested: the id ignores it,
  // equality does not.
  void addressIdentity() {
    const EmailAddress a{QStringLiteral("Nadia@X.com"), QStringLiteral(" \tNadia ")};
    const EmailAddress b{QStringLiteral("nadia@x.com"), QStringLiteral(" \tNadia ")};
    QCOMPARE(a.id(), b.id());
    QVERIFY(a != b); // letter case counts for equality
    QCOMPARE(a.display(), QStringLiteral("Nadia"));
    QCOMPARE((EmailAddress{QStringLiteral("a@x"), QStringLiteral("  ")}).display(), QStringLiteral("a@x"));
  }

  void sender_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("display");
    QTest::newRow("named") << QByteArray(R"({"id":"m","from_address":"Ann <a@x>, b@y"})") << "a@x"
                           << "Ann";
    // Parsing blanks yields no address, so the raw text is kept untrimmed as the email, and
    // display() falls back to it.
    QTest::newRow("only spaces") << QByteArray(R"({"id":"m","from_address":"   "})") << "   "
                                 << "   ";
    QTest::newRow("absent") << QByteArray(R"({"id":"m"})") << ""
                            << "";
  }

  void sender() {
    QFETCH(QByteArray, json);
    QFETCH(QString, email);
    QFETCH(QString, display);
    const EmailAddress from = JSON::decode<EmailMessageView>(json).from();
    QCOMPARE(from.email, email);
    QCOMPARE(from.display(), display);
  }

  // The order of the folders is part of the check. Each raw name must lead back to its folder, and
  // the lookup is case-sensitive.
  void folders() {
    QCOMPARE(allEmailFolders(), (QList<EmailFolder>{EmailFolder::all, EmailFolder::unread, EmailFolder::starred}));
    for (EmailFolder f : allEmailFolders())
      QCOMPARE(emailFolderFromRaw(emailFolderRaw(f)), f);
    QVERIFY(!emailFolderFromRaw(QStringLiteral("Starred")));
  }
};

QTEST_GUILESS_MAIN(EmailRecordsTest)
#include "tst_email_records.moc"
