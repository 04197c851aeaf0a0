#pragma once

#include "Core/Localization/Language.h"

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the contact views show for the model's records (the maps of ContactsModel: the
// list item, the contact, a conversation, a call): the profile's facts and statistics, the
// header's subtitle, the chat and call cards' texts. Every text follows `language` ("en",
// "fa", "tr"), so bindings that pass AppEnvironment.language follow a switch.
//
//   AppText { text: ContactLook.callDetails(call, AppEnvironment.language) }
class ContactLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  explicit ContactLook(QObject* parent = nullptr) : QObject(parent) {}

  // "0:59", "1:15", "1:02:05": the leading number unpadded, negatives as 0.
  static QString duration(qint64 seconds, Language language);
  Q_INVOKABLE static QString duration(double seconds, const QString& language);
  // Not answered: "missed", "no_answer", "rejected", "failed", "cancelled", exactly.
  Q_INVOKABLE static bool missed(const QVariant& state);
  Q_INVOKABLE static bool video(const QVariant& callType);
  // "callOutbound", "callInbound", or "" when the call has no direction.
  Q_INVOKABLE static QString directionKey(const QVariant& direction);
  // Agent, duration and waiting time joined with " · ".
  Q_INVOKABLE static QString callDetails(const QVariantMap& call, const QString& language);
  // The call leads to a conversation.
  Q_INVOKABLE static bool callOpens(const QVariantMap& call);
  // What a call card says to a screen reader.
  Q_INVOKABLE static QString callSummary(const QVariantMap& call, bool recorded, const QString& language);

  // The last message, else the subject, on one line; "—" when there is neither.
  Q_INVOKABLE static QString chatPreview(const QVariantMap& chat);
  Q_INVOKABLE static bool chatByAi(const QVariantMap& chat);
  Q_INVOKABLE static QString statusLabel(const QVariant& status, const QString& language);
  Q_INVOKABLE static QString chatSummary(const QVariantMap& chat, const QString& language);

  // The list stamp of a date ("" without one).
  Q_INVOKABLE static QString stamp(const QVariant& date, const QString& language);
  // A number in the language's digits.
  Q_INVOKABLE static QString number(double n, const QString& language);

  // The overview's rows: { id, icon, label, value, copy, ltr }, empty values left out.
  Q_INVOKABLE static QVariantList facts(const QVariantMap& item, const QVariantMap& contact, const QString& language);
  // Company, e-mail and phone joined with " · ".
  Q_INVOKABLE static QString subtitle(const QVariantMap& contact);
  // The first four tags.
  Q_INVOKABLE static QStringList headerTags(const QVariantMap& contact);
  // The header's first-seen date and last-update stamp ("—" when there is none).
  Q_INVOKABLE static QString firstSeen(const QVariantMap& contact, const QString& language);
  Q_INVOKABLE static QString lastUpdate(const QVariantMap& contact, const QString& language);
  // The e-mail button shows for an address that is not blank.
  Q_INVOKABLE static bool hasEmail(const QVariantMap& contact);
  // The notes trimmed at both ends; "" for none.
  Q_INVOKABLE static QString notes(const QVariantMap& contact);
  Q_INVOKABLE static QString deviceLabel(const QVariant& device, const QString& language);

  // The row menu's entries: { action: "mail" | "copyEmail" | "copyPhone", title, value }.
  Q_INVOKABLE static QVariantList rowMenu(const QVariant& email, const QVariant& phone, const QString& language);
  // Wraps a value so it reads left to right inside right-to-left text.
  Q_INVOKABLE static QString leftToRight(const QString& text);
  // What of a wrapping text shows on `lines` lines `width` wide in `font`: the text itself
  // when it fits, else its start with "…". A text that wraps past what shows costs its
  // whole layout on every pick; selection and copy work on what shows, as before.
  Q_INVOKABLE static QString fitted(const QString& text, const QFont& font, double width, int lines);
  // Texts no longer than this show while the view has no width yet.
  static constexpr qsizetype kFitAtNoWidth = 64;

  static std::optional<QDateTime> date(const QVariant& value);
};
