#include "InboxText.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Model/App/AppModel.h"
#include "Services/Clock.h"

#include <QJSEngine>

InboxText::InboxText(QObject* parent) : QObject(parent), now_(Clock::shared().now()) {
  timer_.setInterval(kInterval);
  connect(&timer_, &QTimer::timeout, this, &InboxText::tick);
  timer_.start();
}

InboxText* InboxText::instance() {
  static InboxText* shared = new InboxText;
  return shared;
}

InboxText* InboxText::create(QQmlEngine*, QJSEngine*) {
  InboxText* clock = instance();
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

QString InboxText::stamp(const QVariant& date, const QDateTime& now) {
  const QDateTime at = date.toDateTime();
  if (!at.isValid())
    return {};
  AppModel* app = AppModel::instance();
  return Display::listStamp(at, now, app ? app->preferences()->strings() : Strings());
}

namespace {
Language language() {
  AppModel* app = AppModel::instance();
  return app ? app->preferences()->strings().language() : Language(Language::en);
}
} // namespace

QString InboxText::count(qint64 n) { return Digits::localize(QString::number(n), language()); }

QString InboxText::badge(qint64 n) {
  return Digits::localize(n >= 100 ? QStringLiteral("99+") : QString::number(n), language());
}

QString InboxText::priorityLabel(const QVariant& priority) {
  AppModel* app = AppModel::instance();
  const std::optional<QString> p =
      priority.typeId() == QMetaType::QString ? std::optional(priority.toString()) : std::nullopt;
  return Display::priorityLabel(p, app ? app->preferences()->strings() : Strings());
}
