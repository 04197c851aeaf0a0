/*
 * Checks the text protocol between the realtime client and its server: the commands written, the
 * frames read from received text, and the inbox and team events drawn from publication data.
 * Tables feed texts to CentrifugoProtocol::parse and compare the frames with ones built by hand.
 * Frames that hold publications then go on to CentrifugoProtocol::event, once as a whole frame and
 * once as bare data, and both routes must give the same event. The tests share no state and need
 * no network, so they can run in any order.
 */
#include "Core/Realtime/CentrifugoProtocol.h"

#include <QJsonDocument>
#include <QTest>

// QTest keeps table cells as QVariant, so a frame list can be a column, and be fetched again by
// QFETCH, only with its type known to the meta-type system.
Q_DECLARE_METATYPE(CentrifugoFrame)
Q_DECLARE_METATYPE(QList<CentrifugoFrame>)

namespace {
// JSON written with single quotes, so the texts read without escapes.
QString q(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"')); }
// Takes JSON that already has double quotes. Whatever is not an object ends as an array, and text
// that does not parse ends as an empty one, so a typo in an expected value shows up as a mismatch
// and not as a parse error.
JSONValue json(const QString& text) {
  const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
  return JSONValue::fromJson(d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array()));
}
// Literals go through q() first. The QString overload leaves its text alone, so pieces that have
// already been through q() can be joined and passed there.
JSONValue json(const char* text) { return json(q(text)); }
using F = CentrifugoFrame;
} // namespace

namespace QTest {
// QCOMPARE calls this to print both sides when two frames differ. Only the fields that matter for
// the kind are written; a publication's decoded message is not among them, so two frames that
// differ in that alone print the same.
template <> char* toString(const CentrifugoFrame& f) {
  // Indexed by the enum's integer value, so the names must stay in the order of
  // CentrifugoFrame::Kind, and a new kind needs its name here as well.
  const char* kinds[] = {"reply", "publication", "ping", "disconnect", "other"};
  QString s = QString::fromLatin1(kinds[int(f.kind)]);
  if (f.kind == F::Kind::reply)
    s += QStringLiteral("(%1, %2, ping %3)")
             .arg(f.id)
             .arg(f.error.value_or(QStringLiteral("<none>")))
             .arg(f.pingInterval ? QString::number(*f.pingInterval) : QStringLiteral("<none>"));
  // The data may be an object or an array; going through QVariant lets one call print either.
  if (f.kind == F::Kind::publication)
    s += QStringLiteral("(%1, %2)")
             .arg(f.channel.value_or(QStringLiteral("<none>")),
                  QString::fromUtf8(
                      QJsonDocument::fromVariant(f.data.json().toVariant()).toJson(QJsonDocument::Compact)));
  // QTest frees the result with delete[], which matches the new[] in qstrdup; a pointer into the
  // temporary byte array would dangle.
  return qstrdup(s.toUtf8().constData());
}
} // namespace QTest

// QTest runs each private slot as a test. A slot whose name ends in _data is not a test itself: it
// fills the table for the slot of the same name, which then runs once per row.
class CentrifugoProtocolTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Compares whole texts, so a stray blank or a changed key order fails. Keys come out sorted:
  // "connect" stands before "id", but "id" stands before "subscribe".
  void commandsAreCompactAndKeyOrdered() {
    const QString connect = CentrifugoProtocol::connect(1, QStringLiteral("tok/1"), QStringLiteral("vantik-macos"));
    QCOMPARE(connect, q("{'connect':{'name':'vantik-macos','token':'tok/1'},'id':1}"));
    QVERIFY(connect.startsWith(QStringLiteral("{\"connect\"")));
    QVERIFY(connect.endsWith(QStringLiteral("\"id\":1}")));
    // The quote inside the token must come out escaped, or it would end the JSON string early. The
    // expected text is written without q() to show the exact characters.
    const QString subscribe = CentrifugoProtocol::subscribe(11, QStringLiteral("ws:a:inbox"), QStringLiteral("s\"t"));
    QCOMPARE(subscribe,
             QString::fromUtf8("{\"id\":11,\"subscribe\":{\"channel\":\"ws:a:inbox\",\"token\":\"s\\\"t\"}}"));
  }

  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<CentrifugoFrame>>("frames");
    const JSONValue data = json("{'type':'message','n':1}");
    QTest::newRow("ping") << "{}" << QList<F>{F::ping()};
    // A no-break space is not JSON whitespace, so it has to be taken off before the line is read
    // as JSON.
    QTest::newRow("ping with blanks and tabs") << " \t{}\t \u00a0" << QList<F>{F::ping()};
    QTest::newRow("two pings") << "{}\n{}" << QList<F>{F::ping(), F::ping()};
    QTest::newRow("only line feeds") << "\n\n\n" << QList<F>{};
    QTest::newRow("blank lines") << "  \n\t\n" << QList<F>{};
    QTest::newRow("carriage return stays, JSON reads it as space") << "{}\r" << QList<F>{F::ping()};
    // An array is valid JSON of no known shape and still gives a frame; the bare number and string
    // below give none at all.
    QTest::newRow("array") << "[1,2]" << QList<F>{F::other()};
    QTest::newRow("bare number skipped") << "42" << QList<F>{};
    QTest::newRow("bare string skipped") << "\"x\"" << QList<F>{};
    // Lines stand alone: the middle one is dropped, and the ping before it and reply 3 after it
    // both survive.
    QTest::newRow("not JSON skipped, others kept") << "{}\nnot json{\n{\"id\":3}" << QList<F>{F::ping(), F::reply(3)};
    QTest::newRow("reply") << q("{'id':2}") << QList<F>{F::reply(2)};
    // Numeric ids are truncated, not rounded: 2.9 gives 2, not 3.
    QTest::newRow("fraction cut") << q("{'id':2.9}") << QList<F>{F::reply(2)};
    QTest::newRow("true is 1") << q("{'id':true}") << QList<F>{F::reply(1)};
    QTest::newRow("error message") << q("{'id':2,'error':{'code':103,'message':'permission denied'}}")
                                   << QList<F>{F::reply(2, QStringLiteral("permission denied"))};
    // With no message to show, the error object itself, as compact JSON, becomes the error text.
    QTest::newRow("error without message")
        << q("{'id':2,'error':{'code':103}}") << QList<F>{F::reply(2, q("{'code':103}"))};
    QTest::newRow("error as string is none") << q("{'id':2,'error':'nope'}") << QList<F>{F::reply(2)};
    // A string id does not make a reply, even if it holds digits. The next row shows that the push
    // beside such an id is still read.
    QTest::newRow("id as string") << q("{'id':'2'}") << QList<F>{F::other()};
    QTest::newRow("id as string with push") << q("{'id':'2','push':{'channel':'c','pub':{'data':{'a':1}}}}")
                                            << QList<F>{F::publication(QStringLiteral("c"), json("{'a':1}"))};
    QTest::newRow("disconnect wins over pub")
        << q("{'push':{'disconnect':{'code':3001},'pub':{'data':{}}}}") << QList<F>{F::disconnect()};
    // The presence of the key decides, not its value.
    QTest::newRow("disconnect null") << q("{'push':{'disconnect':null}}") << QList<F>{F::disconnect()};
    QTest::newRow("pub without data") << q("{'push':{'channel':'c','pub':{}}}") << QList<F>{F::other()};
    // A missing channel does not cost the publication; the frame just carries none. The same goes
    // for a channel of the wrong type.
    QTest::newRow("pub without channel") << q("{'push':{'pub':{'data':{'type':'message','n':1}}}}")
                                         << QList<F>{F::publication(std::nullopt, data)};
    QTest::newRow("channel not a string")
        << q("{'push':{'channel':5,'pub':{'data':[1]}}}") << QList<F>{F::publication(std::nullopt, json("[1]"))};
    // Data must be an object or an array. A string, a number or null turns the whole push into an
    // "other" frame.
    QTest::newRow("data string") << q("{'push':{'channel':'c','pub':{'data':'x'}}}") << QList<F>{F::other()};
    QTest::newRow("data number") << q("{'push':{'channel':'c','pub':{'data':1}}}") << QList<F>{F::other()};
    QTest::newRow("data null") << q("{'push':{'channel':'c','pub':{'data':null}}}") << QList<F>{F::other()};
    QTest::newRow("push not an object") << q("{'push':1}") << QList<F>{F::other()};
    QTest::newRow("connect reply states the ping interval")
        << q("{'id':1,'connect':{'client':'c1','version':'5','ping':25,'pong':true}}")
        << QList<F>{F::reply(1, std::nullopt, 25)};
    QTest::newRow("fractional ping interval")
        << q("{'id':1,'connect':{'ping':2.5}}") << QList<F>{F::reply(1, std::nullopt, 2.5)};
    // Only a positive number counts as an interval. Zero, negative and text values leave it empty,
    // so the reply equals one that never mentioned a ping.
    QTest::newRow("ping interval of zero is not stated") << q("{'id':1,'connect':{'ping':0}}") << QList<F>{F::reply(1)};
    QTest::newRow("negative ping interval is not stated")
        << q("{'id':1,'connect':{'ping':-5}}") << QList<F>{F::reply(1)};
    QTest::newRow("ping interval as text is not stated")
        << q("{'id':1,'connect':{'ping':'25'}}") << QList<F>{F::reply(1)};
    QTest::newRow("ping outside the connect result is not stated")
        << q("{'id':2,'ping':25,'subscribe':{'ping':25}}") << QList<F>{F::reply(2)};
    QTest::newRow("reply and publication in one text")
        << "{\"id\":1,\"connect\":{}}\n{\"push\":{\"channel\":\"c\",\"pub\":{\"data\":{\"type\":\"message\",\"n\":1}}}}"
        << QList<F>{F::reply(1), F::publication(QStringLiteral("c"), data)};
  }
  // The sizes are compared first, and a failed QCOMPARE leaves the slot, so the loop cannot index
  // past the shorter list. Comparing frame by frame makes a failure print just the pair that
  // differs.
  void parse() {
    QFETCH(QString, text);
    QFETCH(QList<CentrifugoFrame>, frames);
    const QList<CentrifugoFrame> got = CentrifugoProtocol::parse(text);
    QCOMPARE(got.size(), frames.size());
    for (qsizetype i = 0; i < got.size(); ++i)
      QCOMPARE(got[i], frames[i]);
  }

  // The tables above are only as strict as the frames' operator==, so this pins down what it must
  // tell apart. An error that is present but empty differs from no error, while 1 and 1.0 are the
  // same number.
  void frameEquality() {
    QVERIFY(F::reply(2) != F::reply(2, QString()));
    QVERIFY(F::reply(2, QStringLiteral("a")) != F::reply(2, QStringLiteral("b")));
    QVERIFY(F::publication(std::nullopt, json("{}")) != F::publication(QStringLiteral("c"), json("{}")));
    QVERIFY(F::publication(QStringLiteral("c"), json("{'a':1}")) ==
            F::publication(QStringLiteral("c"), json("{'a':1.0}")));
    QVERIFY(F::ping() != F::other());
    QVERIFY(F::reply(1, std::nullopt, 25) != F::reply(1));
  }

  void inboxEvent() {
    const auto e = CentrifugoProtocol::event(
        json("{'type':'conversation.updated',"
             "'payload':{'conversation_id':'c1','id':'m1','sender_type':'contact','kind':'status'}}"));
    QVERIFY(e);
    // The payload's "id" lands in messageId. The last field, the decoded message, stays empty
    // because the type is not "message".
    QCOMPARE(*e, (InboxEvent{QStringLiteral("conversation.updated"), QStringLiteral("c1"), QStringLiteral("m1"),
                             QStringLiteral("contact"), QStringLiteral("status"), std::nullopt}));
  }

  void inboxEventFallbacks() {
    QVERIFY(!CentrifugoProtocol::event(json("{'type':5}")));
    QVERIFY(!CentrifugoProtocol::event(json("[{'type':'message'}]")));
    // Only the type is required: with the payload missing or not an object, the event still exists
    // and its other fields are empty.
    QCOMPARE(*CentrifugoProtocol::event(json("{'type':'x'}")), (InboxEvent{QStringLiteral("x")}));
    QCOMPARE(*CentrifugoProtocol::event(json("{'type':'x','payload':[1]}")), (InboxEvent{QStringLiteral("x")}));
    // A numeric id is treated as absent and not turned into the text "7".
    const auto numberId = CentrifugoProtocol::event(json("{'type':'x','payload':{'id':7}}"));
    QVERIFY(numberId && !numberId->messageId);
    const auto camel = CentrifugoProtocol::event(json("{'type':'x','payload':{'conversationId':'c9'}}"));
    QCOMPARE(camel->conversationId, std::optional<QString>(QStringLiteral("c9")));
    // The snake_case key wins by being present, even with an unusable value: 3 is not a string, so
    // the result is empty and "c9" is not tried.
    const auto both =
        CentrifugoProtocol::event(json("{'type':'x','payload':{'conversation_id':3,'conversationId':'c9'}}"));
    QVERIFY(!both->conversationId);
  }

  void messageEvent() {
    const auto e = CentrifugoProtocol::event(
        json("{'type':'message','payload':{'id':'m1','conversation_id':'c1',"
             "'sender_type':'agent','body':'Salam','created_at':'2026-01-01T09:00:00Z','attachments':[{'id':'a1'}]}}"));
    QVERIFY(e && e->message);
    QCOMPARE(e->message->id, QStringLiteral("m1"));
    QCOMPARE(e->message->conversationId, std::optional<QString>(QStringLiteral("c1")));
    QCOMPARE(e->message->senderType, QStringLiteral("agent"));
    QCOMPARE(e->message->body, QStringLiteral("Salam"));
    // Compared as milliseconds since the epoch, so the time zone in which the parsed date is held
    // does not matter.
    QCOMPARE(e->message->createdAt->toMSecsSinceEpoch(),
             QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
    QCOMPARE(e->message->attachments->size(), 1);
  }

  // A message needs a string id, a string conversation id and a created_at key. The key may hold
  // null, but leaving it out means no message.
  void messageNeedsIdsAndCreatedAt_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("hasMessage");
    QTest::newRow("complete") << q("{'id':'m','conversation_id':'c','created_at':null}") << true;
    QTest::newRow("camel keys") << q("{'id':'m','conversationId':'c','createdAt':1767258000}") << true;
    QTest::newRow("no created_at") << q("{'id':'m','conversation_id':'c'}") << false;
    QTest::newRow("id a number") << q("{'id':1,'conversation_id':'c','created_at':null}") << false;
    QTest::newRow("no conversation") << q("{'id':'m','created_at':null}") << false;
  }
  void messageNeedsIdsAndCreatedAt() {
    QFETCH(QString, payload);
    QFETCH(bool, hasMessage);
    // The payload column has already been through q(), so only the wrapper is converted here and
    // the joined text goes to the QString overload.
    const auto e = CentrifugoProtocol::event(json(q("{'type':'message','payload':") + payload + QLatin1Char('}')));
    QVERIFY(e);
    QCOMPARE(e->message.has_value(), hasMessage);
  }

  void messageWithoutCreatedAtKeepsIds() {
    const auto e = CentrifugoProtocol::event(json("{'type':'message','payload':{'id':'m','conversation_id':'c'}}"));
    QVERIFY(e && !e->message);
    QCOMPARE(e->conversationId, std::optional<QString>(QStringLiteral("c")));
    QCOMPARE(e->messageId, std::optional<QString>(QStringLiteral("m")));
  }

  void messageOnlyForMessageType() {
    // The payload would make a complete message, so the type alone is what prevents it.
    const auto e = CentrifugoProtocol::event(
        json("{'type':'message.updated','payload':{'id':'m','conversation_id':'c','created_at':null}}"));
    QVERIFY(e && !e->message);
  }

  // A received publication's message is read from the text once; it is the message the event of
  // the frame's data gives.
  void publishedMessageMatchesItsData_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("hasMessage");
    QTest::newRow("plain") << q("{'id':'m1','conversation_id':'c1','sender_type':'agent','body':'Salam',"
                                "'created_at':'2026-01-01T09:00:00Z','attachments':[{'id':'a1'}]}")
                           << true;
    QTest::newRow("escapes and non-ASCII")
        << q("{'id':'m\\u00e9','conversation_id':'c1','body':'\\\\ \\u062f\\ud83d\\ude00 \\'q\\' ı',"
             "'created_at':1767258000}")
        << true;
    QTest::newRow("camel keys") << q("{'id':'m','conversationId':'c','createdAt':1767258000123}") << true;
    QTest::newRow("repeated key") << q("{'id':'old','id':'m','conversation_id':'c','created_at':null}") << true;
    // The key unescapes to "id". A reader that compared keys as raw text would miss it and find no
    // message.
    QTest::newRow("escaped key") << q("{'\\u0069d':'m','conversation_id':'c','created_at':null}") << true;
    QTest::newRow("no created_at") << q("{'id':'m','conversation_id':'c'}") << false;
    QTest::newRow("unreadable date left out") << q("{'id':'m','conversation_id':'c','created_at':[1]}") << true;
    QTest::newRow("repeated nested key")
        << q("{'id':'m','conversation_id':'c','created_at':null,'attachments':[{'id':'a','id':'b'}]}") << true;
  }
  void publishedMessageMatchesItsData() {
    QFETCH(QString, payload);
    QFETCH(bool, hasMessage);
    // The payload closes its own braces; the four added at the end close data, pub, push and the
    // frame.
    const QList<CentrifugoFrame> frames = CentrifugoProtocol::parse(
        q("{'push':{'channel':'ws:w:inbox','pub':{'data':{'type':'message','payload':") + payload + q("}}}}"));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].kind, F::Kind::publication);
    const auto fromFrame = CentrifugoProtocol::event(frames[0]);
    const auto fromData = CentrifugoProtocol::event(frames[0].data);
    QVERIFY(fromFrame && fromData);
    // Without this, the comparison below would also pass if both routes lost the message.
    QCOMPARE(fromFrame->message.has_value(), hasMessage);
    QCOMPARE(*fromFrame, *fromData);
  }

  // The event a publication is routed by is read from the received text; it is the one its data gives.
  void eventReadFromTheTextMatchesItsData_data() {
    // Bytes and not QString, because one row holds sequences that are not valid UTF-8.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("isEvent");
    const auto b = [](const char* text) { return q(text).toUtf8(); };
    QTest::newRow("fields") << b("{'type':'conversation.updated','payload':{'conversation_id':'c1','id':'m',"
                                 "'sender_type':'agent','kind':'k'}}")
                            << true;
    QTest::newRow("camel keys") << b("{'type':'x','payload':{'conversationId':'c9','senderType':'contact'}}") << true;
    QTest::newRow("a key as written stops the search")
        << b("{'type':'x','payload':{'conversation_id':3,'conversationId':'c9','sender_type':null}}") << true;
    QTest::newRow("repeated keys") << b("{'type':'a','type':'b','payload':{'id':'1','id':'2'}}") << true;
    QTest::newRow("payload not an object") << b("{'type':'x','payload':[1]}") << true;
    QTest::newRow("escaped key and surrogates")
        << b("{'\\u0074ype':'t\\ud83d\\ude00','payload':{'id':'\\udc00'}}") << true;
    // Neither 0xff nor 0xfe can occur in UTF-8. QString::fromUtf8 puts replacement characters in
    // their place before the text reaches the parser, and both routes must agree on the result.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"type\":\"a\xff\",\"payload\":{\"id\":\"m\xfe\"}}") << true;
    QTest::newRow("type not a string") << b("{'type':5,'payload':{'id':'m'}}") << false;
    QTest::newRow("an array") << b("[{'type':'x'}]") << false;
  }
  void eventReadFromTheTextMatchesItsData() {
    QFETCH(QByteArray, data);
    QFETCH(bool, isEvent);
    const QList<CentrifugoFrame> frames = CentrifugoProtocol::parse(
        QString::fromUtf8(R"({"push":{"channel":"ws:w:inbox","pub":{"data":)" + data + "}}}"));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].kind, F::Kind::publication);
    const auto fromFrame = CentrifugoProtocol::event(frames[0]);
    QCOMPARE(fromFrame.has_value(), isEvent);
    // Compares the optionals themselves, since in the rows that are no event both sides must be
    // empty.
    QCOMPARE(fromFrame, CentrifugoProtocol::event(frames[0].data));
  }

  void frameWithANumberADoubleCannotHoldIsSkipped() {
    // The largest double is about 1.8e308, so 1e999 has no finite value. The line is dropped
    // whole, though its channel and type are readable.
    QVERIFY(CentrifugoProtocol::parse(q("{'push':{'channel':'c','pub':{'data':{'type':'x','n':1e999}}}}")).isEmpty());
  }

  void onlyMessagePublicationsHoldAMessage() {
    // Both payloads are the same and complete, so the type is the only difference between the two
    // lines.
    const QList<CentrifugoFrame> frames = CentrifugoProtocol::parse(
        q("{'push':{'channel':'c','pub':{'data':{'type':'message.updated',"
          "'payload':{'id':'m','conversation_id':'c','created_at':null}}}}}\n"
          "{'push':{'channel':'c','pub':{'data':{'type':'message','payload':{'id':'m','conversation_id':'c',"
          "'created_at':null}}}}}"));
    QCOMPARE(frames.size(), 2);
    QVERIFY(!frames[0].message);
    QVERIFY(frames[1].message);
    QCOMPARE(frames[1].message->id, QStringLiteral("m"));
    QVERIFY(!CentrifugoProtocol::event(frames[0])->message);
  }

  void teamEvent_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("message") << q("{'payload':{'kind':'team_message','message_id':'t1','sender_id':'u1'}}") << true;
    QTest::newRow("read") << q("{'payload':{'kind':'team_read','peerId':'u2'}}") << true;
    QTest::newRow("other kind") << q("{'payload':{'kind':'team_typing'}}") << false;
    // The kind is looked for inside the payload only; one at the top level does not count.
    QTest::newRow("kind beside payload") << q("{'kind':'team_message','payload':{}}") << false;
    QTest::newRow("payload not object") << q("{'payload':'x'}") << false;
  }
  void teamEvent() {
    QFETCH(QString, data);
    QFETCH(bool, accepted);
    QCOMPARE(TeamEvent::parse(json(data)).has_value(), accepted);
  }

  void teamEventFields() {
    // The numeric peer_id is left empty without rejecting the event, as with ids in inbox events.
    const auto e = TeamEvent::parse(json("{'payload':{'kind':'team_message','message_id':'t1','sender_id':'u1',"
                                         "'recipient_id':'u2','peer_id':7}}"));
    QCOMPARE(*e, (TeamEvent{QStringLiteral("team_message"), QStringLiteral("t1"), QStringLiteral("u1"),
                            QStringLiteral("u2"), std::nullopt}));
  }
};

// Runs on a QCoreApplication, so no display is needed. The class is defined in a source file, so
// its moc file has to be included below it.
QTEST_GUILESS_MAIN(CentrifugoProtocolTest)
#include "tst_centrifugo_protocol.moc"
