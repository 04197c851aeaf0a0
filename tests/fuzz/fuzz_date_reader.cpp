// The shared date reader: any text where a record holds a date.
#include "FuzzRecords.h"

#include "Core/Api/Records/Conversation.h"

#include <QJsonDocument>
#include <QJsonObject>

VANTIK_FUZZ_TARGET(date_reader) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  const QString text = QString::fromUtf8(bytes);
  const std::optional<QDateTime> date = JSON::parseDate(text);
  if (date) {
    FUZZ_CHECK(date->isValid());
    // The cache form reads back as the same instant: text for years 0000 to 9999, a
    // number beyond them.
    const QJsonValue cached = JSON::detail::encodeDate(*date);
    if (cached.isString()) {
      const std::optional<QDateTime> back = JSON::parseDate(cached.toString());
      FUZZ_CHECK(back.has_value());
      FUZZ_CHECK(back->toMSecsSinceEpoch() == date->toMSecsSinceEpoch());
      FUZZ_CHECK(JSON::formatDate(*back) == cached.toString());
    } else {
      const QByteArray stored =
          QJsonDocument(QJsonObject{{QStringLiteral("created_at"), cached}}).toJson(QJsonDocument::Compact);
      const std::optional<MessagePreview> back = JSON::tryDecode<MessagePreview>(stored);
      FUZZ_CHECK(back && back->createdAt);
      FUZZ_CHECK(back->createdAt->toMSecsSinceEpoch() == date->toMSecsSinceEpoch());
    }
  }

  // Inside a record, read from the JSON text directly (the plain-ASCII path included):
  // the same answer as the reader on its own.
  const QJsonObject wire{{QStringLiteral("created_at"), text}};
  const QByteArray body = QJsonDocument(wire).toJson(QJsonDocument::Compact);
  const std::optional<MessagePreview> preview = JSON::tryDecode<MessagePreview>(body);
  FUZZ_CHECK(preview.has_value() == date.has_value());
  if (preview) {
    FUZZ_CHECK(preview->createdAt.has_value());
    FUZZ_CHECK(preview->createdAt->toMSecsSinceEpoch() == date->toMSecsSinceEpoch());
  }
  Fuzz::checkRecord<MessagePreview>(body);
  return 0;
}
