/*
 * Words the inbox rows' stamps, counts, badges and priority labels, and runs the clock that the
 * stamps follow. The text methods are static and read the interface language at each call, so they
 * keep no text that a change of language could make stale. The clock is one object, made at first
 * use and shared by C++ and QML.
 */
#include "InboxText.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "DesignSystem/AppEnvironment.h"
#include "Services/Clock.h"

#include <QJSEngine>

InboxText::InboxText(QObject* parent) : QObject(parent), now_(Clock::shared().now()) {
  timer_.setInterval(kInterval);
  connect(&timer_, &QTimer::timeout, this, &InboxText::tick);
  timer_.start();
}

InboxText* InboxText::instance() {
  static InboxText* shared = new InboxText(nullptr);
  return shared;
}

InboxText* InboxText::create(QQmlEngine*, QJSEngine*) {
  InboxText* clock = instance();
  // Without this the QML engine could delete the object that instance() still hands out.
  QJSEngine::setObjectOwnership(clock, QJSEngine::CppOwnership);
  return clock;
}

void InboxText::tick() {
  const QDateTime now = Clock::shared().now();
  if (now == now_)
    return;
  now_ = now;
  emit nowChanged();
}

namespace {
// The views' language, as the frame sets it for every window.
Language language() { return Language::fromRaw(AppEnvironment::currentLanguage()).value_or(Language::en); }
Strings strings() { return Strings(language(), Strings::shared()); }
} // namespace

QString InboxText::stamp(const QVariant& date, const QDateTime& now) {
  const QDateTime at = date.toDateTime();
  if (!at.isValid())
    return {};
  return Display::listStamp(at, now, strings());
}

QString InboxText::count(qint64 n) { return Digits::localize(QString::number(n), language()); }

QString InboxText::badge(qint64 n) {
  return Digits::localize(n >= 100 ? QStringLiteral("99+") : QString::number(n), language());
}

QString InboxText::priorityLabel(const QVariant& priority) {
  // Only a real string is a priority; null, undefined or a number from QML becomes nullopt, not
  // converted text.
  const std::optional<QString> p =
      priority.typeId() == QMetaType::QString ? std::optional(priority.toString()) : std::nullopt;
  return Display::priorityLabel(p, strings());
}
