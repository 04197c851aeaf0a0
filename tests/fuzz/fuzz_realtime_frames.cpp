// The realtime client's reader: any text a WebSocket message can carry, cut into frames,
// classified, and each publication read as an inbox or team event.
#include "FuzzRecords.h"

#include "Core/Realtime/CentrifugoProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
void checkPublication(const CentrifugoFrame& frame) {
  FUZZ_CHECK(frame.data.isObject() || frame.data.isArray());
  if (const std::optional<InboxEvent> e = CentrifugoProtocol::event(frame.data)) {
    FUZZ_CHECK(e->type == *frame.data.lookup(u"type")->stringValue());
    if (e->message)
      FUZZ_CHECK(e->type == QLatin1String("message") && e->messageId && e->message->id == *e->messageId);
  }
  if (const std::optional<TeamEvent> t = TeamEvent::parse(frame.data))
    FUZZ_CHECK(t->kind == QLatin1String("team_message") || t->kind == QLatin1String("team_read"));
  (void)CentrifugoProtocol::message(frame.data);
}

// Outgoing commands carry the server's token and names as data, never as JSON syntax.
void checkCommands(const QString& text, qint64 id) {
  if (QString::fromUtf8(text.toUtf8()) != text)
    return;
  const QJsonObject connect = QJsonDocument::fromJson(CentrifugoProtocol::connect(id, text, text).toUtf8()).object();
  FUZZ_CHECK(connect.value(QLatin1String("id")).toInteger() == id);
  FUZZ_CHECK(connect.value(QLatin1String("connect")).toObject().value(QLatin1String("token")).toString() == text);
  FUZZ_CHECK(connect.value(QLatin1String("connect")).toObject().value(QLatin1String("name")).toString() == text);
  const QString subscribeText = CentrifugoProtocol::subscribe(id, text, text);
  FUZZ_CHECK(!subscribeText.contains(QLatin1Char('\n')));
  const QJsonObject subscribe = QJsonDocument::fromJson(subscribeText.toUtf8()).object();
  FUZZ_CHECK(subscribe.value(QLatin1String("subscribe")).toObject().value(QLatin1String("channel")).toString() == text);
  FUZZ_CHECK(CentrifugoProtocol::parse(subscribeText) == QList<CentrifugoFrame>{CentrifugoFrame::reply(id)});
}
} // namespace

VANTIK_FUZZ_TARGET(realtime_frames) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<CentrifugoFrame> frames = CentrifugoProtocol::parse(text);

  // A message is its lines: cutting first and reading each line alone gives the same frames.
  QList<CentrifugoFrame> byLine;
  for (const QString& line : text.split(QLatin1Char('\n')))
    byLine += CentrifugoProtocol::parse(line);
  FUZZ_CHECK(byLine == frames);

  for (const CentrifugoFrame& f : frames) {
    if (f.kind == CentrifugoFrame::Kind::publication)
      checkPublication(f);
    else
      FUZZ_CHECK(f.data.isNull());
  }
  checkCommands(text.left(256), qint64(size));
  return 0;
}
