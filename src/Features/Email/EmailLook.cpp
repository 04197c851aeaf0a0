/*
 * Turns mail data into the texts, colours and yes-or-no answers that views bind to. The static
 * functions keep no state, and those that format text look up the interface language at each call.
 * The single object adds a clock: its timer refreshes now_, and views pass that time back into
 * stamp so that their stamps age.
 */
#include "EmailLook.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/TextDirection.h"
#include "Model/Email/OutgoingAttachmentList.h"
#include "Model/Email/ReplyRules.h"
#include "Services/Clock.h"
#include "Services/Text.h"

#include <QJSEngine>

namespace {
// An unrecognised language code falls back to English.
Language language() { return Language::fromRaw(AppEnvironment::currentLanguage()).value_or(Language::en); }
Strings strings() { return Strings(language(), Strings::shared()); }

} // namespace

EmailLook::EmailLook(QObject* parent) : QObject(parent), now_(Clock::shared().now()) {
  timer_.setInterval(kInterval);
  connect(&timer_, &QTimer::timeout, this, &EmailLook::tick);
  timer_.start();
}

EmailLook* EmailLook::create(QQmlEngine*, QJSEngine*) {
  // One instance serves every caller. CppOwnership keeps the QML engine from deleting it, which
  // would leave this static pointer dangling.
  static EmailLook* shared = new EmailLook;
  QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
  return shared;
}

void EmailLook::tick() {
  const QDateTime now = Clock::shared().now();
  // An unchanged time sends no signal, so bindings on `now` are not evaluated for nothing.
  if (now == now_)
    return;
  now_ = now;
  emit nowChanged();
}

QString EmailLook::stamp(const QVariant& date, const QDateTime& now) {
  // A null or unreadable date converts to an invalid QDateTime and gives an empty stamp.
  const QDateTime at = date.toDateTime();
  return at.isValid() ? Display::listStamp(at, now, strings()) : QString();
}

QString EmailLook::count(qint64 n) { return Digits::localize(QString::number(n), language()); }

QString EmailLook::more(int n) { return n > 0 ? QStringLiteral("+") + count(n) : QString(); }

QString EmailLook::fileSize(qint64 bytes) { return Display::fileSize(bytes, strings()); }

bool EmailLook::isSendableAddress(const QString& email) { return ReplyRules::isSendableAddress(email); }

bool EmailLook::addressesSendable(const QString& to, const QString& cc, const QString& bcc) {
  return ReplyRules::sendable(to, cc, bcc);
}

bool EmailLook::allStaged(const OutgoingAttachmentList* list) {
  // No list counts as nothing to wait for, as does an empty one.
  if (!list)
    return true;
  for (const OutgoingAttachment& a : list->rows())
    if (!a.staged || a.failed)
      return false;
  return true;
}

QString EmailLook::isolated(const QString& text) {
  if (text.isEmpty())
    return text;
  // Right-to-left or left-to-right isolate, closed by the pop directional isolate; the
  // text's own embedding and isolate controls cannot escape it.
  const QString plain = Text::withoutBidiControls(text);
  const QChar open = TextDirection::rightToLeft(plain) ? QChar(0x2067) : QChar(0x2066);
  return open + plain + QChar(0x2069);
}

QColor EmailLook::starYellow(bool dark) { return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00); }

QStringList EmailLook::localFiles(const QList<QUrl>& urls) {
  QStringList out;
  for (const QUrl& url : urls)
    if (url.isLocalFile())
      out.append(url.toLocalFile());
  return out;
}
