/*
 * Builds the short texts shown for conversations, contacts, messages, sizes and times. Names go
 * from a real contact name to an anonymous label around a visitor code; previews go from a system
 * event to the message body to the attachment. Each step signals "nothing usable" with an empty
 * value, which sends control on to the next one. Translated wording comes from the Strings passed
 * in, looked up by key, and numbers are built with ASCII digits before being localized.
 */
#include "Core/Inbox/Display.h"

#include "Core/Api/Records/Message.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/SystemText.h"
#include "Services/Clock.h"
#include "Services/Text.h"

#include <QJsonObject>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// printf's "%.Nf" as in the C locale ("." decimal point, halves to even), whatever the
// process locale says.
QString fixed(double v, int decimals) {
  // to_chars writes no terminator, so the length is taken from res.ptr. The value must fit the
  // buffer: fileSize passes at most about 8.8e12, the largest qint64 in megabytes, which takes 13
  // digits and the fraction.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return QString::fromLatin1(buf, int(res.ptr - buf));
}

std::optional<QString> codeOf(const std::optional<ConversationContact>& contact) {
  return contact ? contact->visitorCode : std::nullopt;
}

// A name that is blank or just "visitor" in any case counts as no name, so the callers build the
// anonymous label with a code instead. A real name comes back trimmed, with its case kept.
std::optional<QString> realName(const std::optional<ConversationContact>& contact) {
  const QString name = contact && contact->name ? contact->name->trimmed() : QString();
  if (!name.isEmpty() && name.toLower() != QLatin1String("visitor"))
    return name;
  return std::nullopt;
}

} // namespace

namespace Display {

QString isolated(const QString& text) { return Text::isolated(text); }

// Writes a 32-bit wrapping hash in base 36 and keeps the last four digits, padded with zeros on
// the left. For "a" the hash is 97, that is 2 * 36 + 25, so the digits are "2P" and the code
// "002P". Only 36^4 codes exist, so different ids may share one: use it for display, not as a key.
QString legacyCode(const QString& id) {
  quint32 h = 0;
  for (QChar u : id)
    h = h * 31u + u.unicode();
  static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString digits;
  do {
    digits.prepend(QLatin1Char(alphabet[h % 36]));
    h /= 36;
  } while (h != 0);
  while (digits.size() < 4)
    digits.prepend(QLatin1Char('0'));
  return digits.right(4);
}

QString visitorCode(const std::optional<QString>& code, const QString& fallbackId) {
  const QString own = code ? Text::trimSpacesAndTabs(*code) : QString();
  if (!own.isEmpty())
    return own;
  return fallbackId.isEmpty() ? QStringLiteral("----") : legacyCode(fallbackId);
}

// Kilobytes are whole, with halves going to the even number: 1536 bytes is 1.5 and shows as 2, and
// 2560 bytes is 2.5 and also shows as 2.
QString fileSize(qint64 bytes, const Strings& strings) {
  QString number, unit;
  if (bytes <= 1023) {
    number = QString::number(bytes);
    unit = QStringLiteral("unitBytes");
  } else if (bytes < 1048576) {
    number = fixed(double(bytes) / 1024, 0);
    unit = QStringLiteral("unitKilobytes");
  } else {
    const double v = double(bytes) / 1024 / 1024;
    // The fraction is left out only when the size is an exact number of megabytes: 2097152 bytes
    // shows 2, one byte more shows 2.0, and 1572864 shows 1.5.
    number = fixed(v, v == std::trunc(v) ? 0 : 1);
    unit = QStringLiteral("unitMegabytes");
  }
  return Digits::localize(number, strings.language()) + QLatin1Char(' ') + strings.get(unit);
}

QString clock(const QDateTime& date) { return QLocale::c().toString(date.toLocalTime(), QStringLiteral("HH:mm")); }

QString shortDate(const QDateTime& date, Language language) {
  const QDate day = date.toLocalTime().date();
  // Persian gets a fixed year/month/day form with Gregorian numbers, such as 2024/03/05 before its
  // digits are localized; the other languages use their locale's own short form.
  if (language == Language::fa) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%02d/%02d", day.year(), day.month(), day.day());
    return Digits::localize(QString::fromLatin1(buf), language);
  }
  return language.locale().toString(day, QLocale::ShortFormat);
}

QString listStamp(const QDateTime& date, const QDateTime& now, const Strings& strings) {
  const Language language = strings.language();
  const QDate day = date.toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  QString out;
  if (!day.isValid() || !today.isValid()) {
    out = clock(date);
  } else {
    // Counts local calendar days, not spans of 24 hours: 23:59 seen two minutes later is already
    // "yesterday". A date in the future gives a negative count and falls through to the short
    // date.
    const qint64 d = day.daysTo(today);
    if (d == 0)
      out = clock(date);
    else if (d == 1)
      out = strings.get(QStringLiteral("yesterday"));
    else if (d >= 2 && d <= 6)
      out = language.locale().dayName(day.dayOfWeek(), QLocale::LongFormat);
    else
      out = shortDate(date, language);
  }
  return Digits::localize(out, language);
}

QString listStamp(const QDateTime& date, const Strings& strings) {
  return listStamp(date, Clock::shared().now(), strings);
}

QString conversationName(const Conversation& c, const Strings& strings) {
  if (auto name = realName(c.contacts))
    return *name;
  // The contact's id stands for the visitor, even an empty one; the conversation's id only
  // without it.
  const QString code = isolated(visitorCode(codeOf(c.contacts), c.contactId.value_or(c.id)));

  // Visitors from Iran are placed by region, the others by city. The other field is not tried when
  // the chosen one is blank: a visitor from Iran with only a city gets the label without a place.
  const bool iran = Text::trimSpacesAndTabs(c.visitorCountryCode.value_or(QString())).toUpper() == QLatin1String("IR");
  const QString place = Text::trimSpacesAndTabs((iran ? c.visitorRegion : c.visitorCity).value_or(QString()));
  if (!place.isEmpty()) {
    if (iran)
      return strings.get(QStringLiteral("visitorAnonymousFromRegion"),
                         {{QStringLiteral("code"), code}, {QStringLiteral("region"), isolated(place)}});
    return strings.get(QStringLiteral("visitorAnonymousFromCity"),
                       {{QStringLiteral("code"), code}, {QStringLiteral("city"), isolated(place)}});
  }
  return strings.get(QStringLiteral("visitorAnonymous"), {{QStringLiteral("code"), code}});
}

// Without a name, a code or a fallback id, the label is built around "----".
QString contactName(const std::optional<ConversationContact>& contact, const Strings& strings,
                    const std::optional<QString>& fallbackId) {
  if (auto name = realName(contact))
    return *name;
  return strings.get(
      QStringLiteral("visitorAnonymous"),
      {{QStringLiteral("code"), isolated(visitorCode(codeOf(contact), fallbackId.value_or(QString())))}});
}

// Negative input counts as zero. Hours are padded to two digits too and appear only from 3600
// seconds on: 125 gives 02:05 and 3725 gives 01:02:05.
QString duration(qint64 seconds, Language language) {
  const qint64 s = seconds < 0 ? 0 : seconds;
  char buf[48];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s % 3600 / 60),
                  (long long)(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", (long long)(s % 3600 / 60), (long long)(s % 60));
  return Digits::localize(QString::fromLatin1(buf), language);
}

QString statusLabel(const QString& status, const Strings& strings) {
  if (status == QLatin1String("open"))
    return strings.get(QStringLiteral("filterOpen"));
  if (status == QLatin1String("pending"))
    return strings.get(QStringLiteral("filterPending"));
  if (status == QLatin1String("resolved"))
    return strings.get(QStringLiteral("filterResolved"));
  if (status == QLatin1String("closed"))
    return strings.get(QStringLiteral("statusClosed"));
  // An unknown status is shown as received, unlike an unknown priority, which reads as normal.
  return status;
}

QString priorityLabel(const std::optional<QString>& priority, const Strings& strings) {
  const QString p = priority.value_or(QString());
  if (p == QLatin1String("low"))
    return strings.get(QStringLiteral("priorityLow"));
  if (p == QLatin1String("high"))
    return strings.get(QStringLiteral("priorityHigh"));
  if (p == QLatin1String("urgent"))
    return strings.get(QStringLiteral("priorityUrgent"));
  // Covers "normal", a missing priority and any value not matched above.
  return strings.get(QStringLiteral("priorityNormal"));
}

QString channelLabel(const QString& key, const Strings& strings) {
  // These names are the same in every interface language, so they bypass the string tables; only
  // the widget's name is translated. A key found in neither place is returned as it is.
  static const QHash<QString, QString> names = {
      {QStringLiteral("telegram"), QStringLiteral("Telegram")},
      {QStringLiteral("bale"), QString::fromUtf8("بله")},
      {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")},
      {QStringLiteral("instagram"), QStringLiteral("Instagram")},
      {QStringLiteral("x"), QStringLiteral("X (Twitter)")},
      {QStringLiteral("email"), QStringLiteral("Email")},
      {QStringLiteral("phone"), QStringLiteral("Phone")},
  };
  if (key == QLatin1String("widget"))
    return strings.get(QStringLiteral("channelWidget"));
  return names.value(key, key);
}

QString attachmentPreview(const QString& kind, bool isMe, const std::optional<QString>& senderName,
                          const Strings& strings) {
  // The word is the ending of a string key, not text to show: "previewYouSent" + "Image" is looked
  // up as previewYouSentImage. A new word therefore needs an entry under both prefixes,
  // previewYouSent and previewSentBy.
  const QString word = kind == QLatin1String("image")   ? QStringLiteral("Image")
                       : kind == QLatin1String("audio") ? QStringLiteral("Audio")
                       : kind == QLatin1String("video") ? QStringLiteral("Video")
                                                        : QStringLiteral("File");
  if (isMe)
    return strings.get(QStringLiteral("previewYouSent") + word);
  QString name = Text::trimSpacesAndTabs(senderName.value_or(QString()));
  if (name.isEmpty())
    name = strings.get(QStringLiteral("previewSomeone"));
  return strings.get(QStringLiteral("previewSentBy") + word, {{QStringLiteral("name"), name}});
}

// Missing, empty and all-blank text alike give an empty string, which preview relies on to move on
// to its next source.
QString oneLine(const std::optional<QString>& text) {
  if (!text)
    return {};
  QStringList pieces;
  QString current;
  for (QChar c : *text) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t') ||
        c == QChar(0x00A0)) {
      // Pieces are stored only when they hold something, so a run of blanks adds no empty piece:
      // "a", two line breaks and "b" join to "a b".
      if (!current.isEmpty())
        pieces << current;
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty())
    pieces << current;
  return pieces.join(QLatin1Char(' '));
}

QString preview(const std::optional<MessagePreview>& last, const Strings& strings) {
  if (!last)
    return {};
  if (last->systemKind && !last->systemKind->isEmpty()) {
    QJsonObject meta =
        last->systemMeta && last->systemMeta->isObject() ? last->systemMeta->json().toObject() : QJsonObject();
    // Inserted after the metadata is copied, so the record's own kind replaces any "kind" the
    // metadata carries. Metadata that is missing or not an object still yields an event with its
    // kind alone.
    meta.insert(QStringLiteral("kind"), *last->systemKind);
    if (auto text = SystemText::of(JSONValue::fromJson(meta), strings); text && !text->isEmpty())
      return oneLine(*text);
  }
  // Also reached when a system event produced no text, so its body can still be shown.
  if (QString body = oneLine(last->body); !body.isEmpty())
    return body;
  // Any sender on the operator side gets the "you sent" wording, whichever operator it was.
  if (last->attachmentKind && !last->attachmentKind->isEmpty())
    return attachmentPreview(*last->attachmentKind, SenderType::isOperatorSide(last->senderType), last->senderName,
                             strings);
  return {};
}

} // namespace Display
