/*
 * Sends desktop notifications over the session bus and routes clicks on them back to the
 * application. A post runs as a detached coroutine: it learns the server's capabilities if they
 * are not cached, builds the Notify call and files the caller's user info under the id in the
 * reply. That table links the two directions, since a click looks its id up there and a close
 * removes it. Clicks and closes arrive only after registerNotifications() has subscribed to the
 * signals.
 */
#include "Services/Notifier.h"

#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(service, path, interface, method); }

// U+200F is a strong right-to-left character, so leading with it sets the direction even of text
// that starts with Latin letters or digits. Empty text stays empty, which keeps the emptiness
// check in post() working.
QString withMark(const QString& text, bool rtl) {
  return rtl && !text.isEmpty() ? QString(Notifier::rightToLeftMark) + text : text;
}
} // namespace

Notifier::Notifier(QString appId, QObject* parent) : QObject(parent), appId_(std::move(appId)) {}

Notifier::~Notifier() = default;

// A colleague is looked up last and so wins over a conversation. The prefix keeps equal ids apart:
// conversation 3 gives "3", colleague 3 gives "colleague:3". With neither key the result is empty
// and post() sends no thread hint.
QString Notifier::threadIdentifier(const UserInfo& arguments) {
  QString thread;
  if (auto it = arguments.find(QStringLiteral("conversation")); it != arguments.end())
    thread = *it;
  if (auto it = arguments.find(QStringLiteral("colleague")); it != arguments.end())
    thread = QStringLiteral("colleague:") + *it;
  return thread;
}

void Notifier::subscribe() {
  // The service's signals are broadcast to every client; only ids we posted are ours.
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Dropping the earlier connections first leaves one per signal however often this runs. The SLOT
  // texts are matched at run time, so they must follow the slot declarations exactly.
  if (subscribed_) {
    bus.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                   SLOT(handleActionInvoked(uint, QString)));
    bus.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                   SLOT(handleClosed(uint, uint)));
  }
  const bool a = bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                             SLOT(handleActionInvoked(uint, QString)));
  const bool c =
      bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(handleClosed(uint, uint)));
  // One successful connection is enough to need the disconnect next time.
  subscribed_ = a || c;
}

void Notifier::registerNotifications(bool askPermission) {
  subscribe();
  if (!askPermission)
    return;
  // Set before the answer is in: until the reply arrives asked() is true while authorized() may
  // still be empty.
  asked_ = true;
  detach(this, QStringLiteral("notification permission"), [](QPointer<Notifier> self) -> QCoro::Task<> {
    auto asking = guarded(self, QDBusConnection::sessionBus().asyncCall(call(QStringLiteral("GetCapabilities"))));
    const QDBusMessage reply = co_await std::move(asking);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      Log::failure(QStringLiteral("notification permission"),
                   reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
      self->authorized_ = false;
      co_return;
    }
    // value(0) gives an invalid variant when the reply has no arguments, which becomes an empty
    // list instead of an out-of-range access.
    self->capabilities_ = reply.arguments().value(0).toStringList();
    self->authorized_ = true;
  });
}

// An error reply gives nothing and leaves the cached list as it was, so a failed first query is
// repeated by the next post.
QCoro::Task<std::optional<QStringList>> Notifier::capabilities() {
  QPointer<Notifier> self(this);
  auto asking = guarded(self, QDBusConnection::sessionBus().asyncCall(call(QStringLiteral("GetCapabilities"))));
  const QDBusMessage reply = co_await std::move(asking);
  if (reply.type() == QDBusMessage::ErrorMessage)
    co_return std::nullopt;
  const QStringList caps = reply.arguments().value(0).toStringList();
  capabilities_ = caps;
  co_return caps;
}

QCoro::Task<bool> Notifier::refreshAuthorization() {
  QPointer<Notifier> self(this);
  auto asking = guarded(self, capabilities());
  const std::optional<QStringList> caps = co_await std::move(asking);
  // An empty capability list still counts as authorized; what matters is that the service
  // answered.
  authorized_ = caps.has_value();
  co_return caps.has_value();
}

void Notifier::show(const QString& title, const std::optional<QString>& subtitle, const QString& body, bool silent,
                    const UserInfo& arguments) {
  detach(this, QStringLiteral("show notification"),
         [title, subtitle, body, silent, arguments](QPointer<Notifier> self) {
           return post(std::move(self), title, subtitle, body, silent, arguments);
         });
}

// The arguments are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first suspension.
QCoro::Task<> Notifier::post(QPointer<Notifier> self, QString title, std::optional<QString> subtitle, QString body,
                             bool silent, UserInfo arguments) {
  const bool rtl = self->isRightToLeft ? self->isRightToLeft() : false;
  if (!self->capabilities_) {
    auto asking = guarded(self, self->capabilities());
    co_await std::move(asking);
  }
  // Customer text must never be read as markup by a server that renders it.
  const bool markup = self->capabilities_ && self->capabilities_->contains(QStringLiteral("body-markup"));
  // Escaping depends on the server: one without "body-markup" would show the entities literally.
  // The title goes out unescaped, as the protocol defines the summary as plain text.
  auto bodyText = [markup](const QString& t) { return markup ? t.toHtmlEscaped() : t; };

  // The freedesktop protocol has no subtitle: it becomes the first line of the body. An
  // empty part adds no line.
  QString text = withMark(bodyText(body), rtl);
  if (subtitle && !subtitle->isEmpty()) {
    // The subtitle gets a mark of its own because the line break starts a new paragraph, whose
    // direction is worked out afresh.
    const QString sub = withMark(bodyText(*subtitle), rtl);
    text = text.isEmpty() ? sub : sub + QLatin1Char('\n') + text;
  }

  QVariantMap hints;
  if (silent)
    hints.insert(QStringLiteral("suppress-sound"), true);
  else
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  const QString thread = threadIdentifier(arguments);
  if (!thread.isEmpty())
    hints.insert(QStringLiteral("x-vantik-thread"), thread);
  hints.insert(QStringLiteral("desktop-entry"), self->appId_);

  QDBusMessage notify = call(QStringLiteral("Notify"));
  // The order and the exact integer types form the D-Bus signature of Notify. Id 0 asks for a new
  // notification rather than a replacement, and -1 leaves the timeout to the server. Actions are
  // pairs of key and label; "default" is the one invoked by clicking the notification itself, and
  // handleActionInvoked() accepts no other.
  notify << QStringLiteral("Vantik") << uint(0) << QString() << withMark(title, rtl) << text
         << QStringList{QStringLiteral("default"), QString()} << hints << int(-1);
  auto showing = guarded(self, QDBusConnection::sessionBus().asyncCall(notify));
  const QDBusMessage reply = co_await std::move(showing);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    Log::failure(QStringLiteral("show notification"), reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    Q_EMIT self->posted(0);
    co_return;
  }
  const uint id = reply.arguments().value(0).toUInt();
  // Stored before the signal, so a listener of posted() already finds the id in deliveredIds(). A
  // failed call reports 0 and stores nothing.
  self->userInfo_.insert(id, arguments);
  Q_EMIT self->posted(id);
}

void Notifier::removeAllDelivered() {
  // The ids are copied out and the table emptied before the first close call, so the later
  // NotificationClosed signals find nothing to remove and a late click is ignored.
  const QList<uint> ids = userInfo_.keys();
  userInfo_.clear();
  for (uint id : ids) {
    QDBusMessage close = call(QStringLiteral("CloseNotification"));
    close << id;
    QDBusConnection::sessionBus().asyncCall(close);
  }
}

void Notifier::handleActionInvoked(uint id, const QString& actionKey) {
  if (actionKey != QLatin1String("default"))
    return;
  auto it = userInfo_.find(id);
  if (it == userInfo_.end())
    return;
  // A copy, because a NotificationClosed for the same id may remove the entry before the callback
  // runs. The QPointer covers the Notifier itself going away in between.
  const UserInfo info = *it;
  QPointer<Notifier> self(this);
  postToMain([self, info] {
    if (self && self->onOpen)
      self->onOpen(info);
  });
}

// The reason is ignored, and removing an id that was not posted here does nothing.
void Notifier::handleClosed(uint id, uint) { userInfo_.remove(id); }
