/*
 * Chooses the sentence for a system message by its kind and fills it from the metadata. The kinds
 * are tested in turn and each branch returns. Within a branch, str reads a member as trimmed text
 * and name blanks the server's generic wordings, so an empty string means "unknown" and selects
 * the wording that does without that name.
 */
#include "Core/Localization/SystemText.h"

#include "Core/Inbox/Display.h"
#include "Services/Text.h"

namespace {

// A string member trimmed of blanks and tabs; anything else is empty.
QString str(const JSONValue& meta, QStringView key) {
  const std::optional<JSONValue> v = meta.lookup(key);
  if (!v || !v->isString())
    return {};
  return Text::trimSpacesAndTabs(*v->stringValue());
}

// Server wordings that stand for "no name", so the user's language says it instead.
QString name(QString value) {
  static const QStringList placeholders{QStringLiteral("a colleague"), QStringLiteral("an operator")};
  // The comparison ignores case but needs the whole value, so "An Operator" is blanked and "An
  // Operator Ltd" is kept.
  return placeholders.contains(value.toLower()) ? QString() : value;
}

const QString dot = QStringLiteral(" \u00B7 ");

} // namespace

namespace SystemText {

QString invitationStatus(const QString& status, const Strings& strings) {
  if (status == QLatin1String("joined"))
    return strings.get(QStringLiteral("inviteStatusJoined"));
  if (status == QLatin1String("expired"))
    return strings.get(QStringLiteral("inviteStatusExpired"));
  if (status == QLatin1String("cancelled"))
    return strings.get(QStringLiteral("inviteStatusCancelled"));
  if (status == QLatin1String("declined"))
    return strings.get(QStringLiteral("inviteStatusDeclined"));
  // An unrecognised status reads as pending, as does "pending" itself.
  return strings.get(QStringLiteral("inviteStatusPending"));
}

std::optional<QString> of(const std::optional<JSONValue>& metaValue, const Strings& strings) {
  if (!metaValue || !metaValue->isObject())
    return std::nullopt;
  const JSONValue& meta = *metaValue;
  const QString kind = str(meta, u"kind");
  // Shortens the calls below; without arguments the text comes back with its placeholders
  // unfilled, so that form suits keys that have none.
  auto get = [&](const char* key, QVariantHash args = {}) { return strings.get(QLatin1String(key), args); };

  if (kind == QLatin1String("conversation_transferred")) {
    const QString actor = name(str(meta, u"actor_name"));
    const QString to = name(str(meta, u"to_name"));
    // The recipient is tested first: when it is unknown, a known actor is left out as well.
    if (to.isEmpty())
      return get("sysTransferredGeneric");
    if (actor.isEmpty())
      return get("sysTransferredTo", {{QStringLiteral("to"), to}});
    return get("sysTransferred", {{QStringLiteral("actor"), actor}, {QStringLiteral("to"), to}});
  }
  if (kind == QLatin1String("conversation_unassigned")) {
    const QString actor = name(str(meta, u"actor_name"));
    return actor.isEmpty() ? get("sysUnassignedGeneric") : get("sysUnassigned", {{QStringLiteral("actor"), actor}});
  }
  if (kind == QLatin1String("routing_agent_joined")) {
    const QString agent = name(str(meta, u"agent_name"));
    return agent.isEmpty() ? get("sysAgentJoinedGeneric") : get("sysAgentJoined", {{QStringLiteral("name"), agent}});
  }
  if (kind == QLatin1String("conversation_closed")) {
    const QString agent = name(str(meta, u"agent_name"));
    return agent.isEmpty() ? get("sysClosed") : get("sysClosedBy", {{QStringLiteral("name"), agent}});
  }
  if (kind == QLatin1String("routing_no_agent_available"))
    return get("sysNoAgentAvailable");
  // A missing or different reason gets the general queue text.
  if (kind == QLatin1String("routing_in_queue"))
    return str(meta, u"reason") == QLatin1String("all_busy") ? get("sysInQueueAllBusy") : get("sysInQueue");
  if (kind == QLatin1String("platform_support_requester")) {
    QString requester;
    // The name sits one level down, in a "user" object; without that object the title stands
    // alone.
    if (auto user = meta.lookup(u"user"); user && user->isObject())
      requester = name(str(*user, u"name"));
    const QString title = get("requesterTitle");
    return requester.isEmpty() ? title : title + dot + requester;
  }
  if (kind == QLatin1String("support_rating")) {
    const std::optional<JSONValue> s = meta.lookup(u"score");
    const std::optional<qint64> score = s ? s->intValue() : std::nullopt;
    // Scores 1 to 5 are accepted; 0, 6 or a value with no integer reading gives no sentence at
    // all.
    if (!score || *score < 1 || *score > 5)
      return std::nullopt;
    // The score is passed as a number, not as text, so that Strings::format gives it Persian
    // digits where needed.
    const QString rating = get("sysSupportRating", {{QStringLiteral("score"), *score}});
    const QString comment = str(meta, u"comment");
    if (comment.isEmpty())
      return rating;
    // The finished rating sentence becomes an argument of the longer one. Arguments are not
    // scanned for placeholders, so braces typed in the comment appear as written.
    return get("sysSupportRatingComment", {{QStringLiteral("rating"), rating}, {QStringLiteral("comment"), comment}});
  }
  if (kind == QLatin1String("call_invitation")) {
    // Any channel other than "video", a missing one included, is worded as an audio call.
    const bool video = str(meta, u"channel") == QLatin1String("video");
    const QString op = name(str(meta, u"operator_name"));
    const QString head =
        op.isEmpty() ? get(video ? "sysCallInviteVideo" : "sysCallInviteAudio")
                     : get(video ? "sysCallInviteVideoFrom" : "sysCallInviteAudioFrom", {{QStringLiteral("op"), op}});
    QString status = str(meta, u"status");
    if (status.isEmpty())
      status = QStringLiteral("pending");
    return head + dot + invitationStatus(status, strings);
  }
  if (kind == QLatin1String("call_ended")) {
    const std::optional<JSONValue> d = meta.lookup(u"duration_seconds");
    // A missing or non-integer duration becomes 0 and so counts as a call that never connected.
    const qint64 seconds = d ? d->intValue().value_or(0) : 0;
    // A failed call is reported as not connected even if it has a duration, for example 12
    // seconds.
    if (str(meta, u"end_reason") == QLatin1String("failed") || seconds <= 0)
      return get("callEndedNotConnected");
    const QString by = str(meta, u"ended_by");
    // An ender that is neither operator nor visitor, or is not given, is worded as the system.
    const char* key = by == QLatin1String("operator")  ? "callEndedByOperator"
                      : by == QLatin1String("visitor") ? "callEndedByVisitor"
                                                       : "callEndedBySystem";
    return get(key, {{QStringLiteral("duration"), Display::duration(seconds, strings.language())}});
  }
  return std::nullopt;
}

} // namespace SystemText
