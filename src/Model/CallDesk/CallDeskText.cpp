/*
 * Turns the raw state, event type, seconds and page address of a call into the label, palette
 * colour name or short text that a view shows. The functions work from their arguments alone; the
 * one thing kept between calls is a constant table of event labels. States and event types are
 * matched as exact, case-sensitive strings, and the chains of comparisons end in a fallback, so an
 * unknown value still gets a text and a colour. duration() hands its work to wait(), which keeps
 * the two time formats alike.
 */
#include "Model/CallDesk/CallDeskText.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Model/Common/PageAddress.h"
#include "Services/Text.h"

#include <cmath>

namespace CallDeskText {

QString state(const std::optional<QString>& state, const Strings& strings) {
  const QString s = state.value_or(QString());
  // This starting value serves a missing state as well as one not listed below: both read as
  // ended.
  const char* key = "ccStateEnded";
  if (s == QLatin1String("pending"))
    key = "ccStatePending";
  else if (s == QLatin1String("queued") || s == QLatin1String("offered"))
    key = "ccStateQueued";
  else if (s == QLatin1String("ringing"))
    key = "ccStateRinging";
  else if (s == QLatin1String("connecting"))
    key = "ccStateConnecting";
  else if (s == QLatin1String("active") || s == QLatin1String("in_progress"))
    key = "ccStateActive";
  else if (s == QLatin1String("cancelled"))
    key = "ccStateCancelled";
  else if (s == QLatin1String("missed"))
    key = "ccStateMissed";
  else if (s == QLatin1String("failed"))
    key = "ccStateFailed";
  return strings.get(QString::fromLatin1(key));
}

Colors stateColors(const std::optional<QString>& state) {
  const QString s = state.value_or(QString());
  if (s == QLatin1String("active") || s == QLatin1String("in_progress") || s == QLatin1String("connecting"))
    return {QStringLiteral("success"), QStringLiteral("successSoft")};
  // These are the states before anyone is connected; "connecting" is already counted with the
  // active ones above, though state() gives it a label of its own.
  if (s == QLatin1String("queued") || s == QLatin1String("offered") || s == QLatin1String("pending") ||
      s == QLatin1String("ringing"))
    return {QStringLiteral("warning"), QStringLiteral("warningSoft")};
  if (s == QLatin1String("missed") || s == QLatin1String("failed"))
    return {QStringLiteral("danger"), QStringLiteral("dangerSoft")};
  if (s == QLatin1String("cancelled"))
    return {QStringLiteral("text2"), QStringLiteral("elevated")};
  // Ended, missing and unknown states meet here, in step with the fallback label of state().
  return {QStringLiteral("brand"), QStringLiteral("brandSoft")};
}

QString event(const std::optional<QString>& type, const Strings& strings) {
  if (!type)
    return QString();
  // Built on the first call and then reused. It holds string keys rather than texts, so a change
  // of language needs no rebuild.
  static const QHash<QString, QString> keys{
      {QStringLiteral("call_requested"), QStringLiteral("ccEvCallRequested")},
      {QString::fromLatin1(kQueuedEvent), QStringLiteral("ccEvCallQueued")},
      {QStringLiteral("call_accepted"), QStringLiteral("ccEvCallAccepted")},
      {QStringLiteral("call_rejected"), QStringLiteral("ccEvCallRejected")},
      {QStringLiteral("call_connected"), QStringLiteral("ccEvCallConnected")},
      {QStringLiteral("call_ended"), QStringLiteral("ccEvCallEnded")},
      {QStringLiteral("call_missed"), QStringLiteral("ccEvCallMissed")},
      {QStringLiteral("call_cancelled"), QStringLiteral("ccEvCallCancelled")},
      {QStringLiteral("operator_joined"), QStringLiteral("ccEvOperatorJoined")},
      {QStringLiteral("visitor_joined"), QStringLiteral("ccEvVisitorJoined")},
      {QStringLiteral("visitor_left"), QStringLiteral("ccEvVisitorLeft")},
  };
  const auto it = keys.constFind(*type);
  if (it != keys.constEnd())
    return strings.get(*it);
  // An unlisted type is shown in its own words: "call_on_hold" becomes "call on hold". The copy is
  // needed because replace() edits the string in place.
  QString words = *type;
  return words.replace(u'_', u' ');
}

QString eventColor(const std::optional<QString>& type) {
  const QString t = type.value_or(QString());
  if (t == QLatin1String("call_accepted") || t == QLatin1String("call_connected") ||
      t == QLatin1String("operator_joined") || t == QLatin1String("visitor_joined"))
    return QStringLiteral("success");
  if (t == QLatin1String("call_missed") || t == QLatin1String("call_rejected") ||
      t == QLatin1String("call_cancelled") || t == QLatin1String("visitor_left"))
    return QStringLiteral("danger");
  if (t == QLatin1String("call_ended"))
    return QStringLiteral("text3");
  // Requested and queued events land here, along with missing and unknown types.
  return QStringLiteral("brand");
}

QString wait(double seconds, Language language) {
  // NaN and negatives read as no wait; huge values are held to what a clock text can say.
  const double whole = std::isnan(seconds) ? 0 : std::trunc(seconds);
  // The upper bound must be tested before the cast, because converting a double outside the range
  // of qint64 is undefined; infinity is caught by it too. Fractions are already cut off, so 59.9
  // counts as 59.
  const qint64 s = whole < 1 ? 0 : whole > 9.0e15 ? qint64(9.0e15) : qint64(whole);
  // Minutes do not roll over into hours: 3725 seconds split into 62 and 5 and give "62:05". The
  // padding keeps the seconds at two digits.
  const QString text =
      QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
  return Digits::localize(text, language);
}

QString duration(const std::optional<qint64>& seconds, Language language) {
  if (!seconds || *seconds < 1)
    return QString(QChar(0x2014));
  // The value is at least 1 here, so the result is never 0:00.
  return wait(double(*seconds), language);
}

QString shortUrl(const std::optional<QString>& url) {
  if (!url)
    return QString();
  // A row shows a few lines of it at most; a megabyte address is not parsed whole (percent
  // escapes decode three units into one, hence the room).
  const QString head = url->left(4 * Text::kLinesLength);
  // Blankness is judged on the cut text, so an address that begins with that many blanks also
  // gives an empty result.
  if (Text::trimSpacesAndTabs(head).isEmpty())
    return QString();
  if (const auto parts = PageAddress::parse(head))
    return PageAddress::hostAndPath(*parts);
  // When decoding yields nothing, the cut text is shown as it came.
  return PageAddress::percentDecoded(head).value_or(head);
}

} // namespace CallDeskText
