#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The bridge to the desktop's notification service (org.freedesktop.Notifications on the
// session bus). It posts, tracks what it posted and hands a click back; whether something
// deserves a notification is the callers' business.
class Notifier : public QObject {
  Q_OBJECT
public:
  using UserInfo = QMap<QString, QString>;

  // `appId`: the desktop entry the notifications belong to.
  explicit Notifier(QString appId, QObject* parent = nullptr);
  ~Notifier() override;

  // Called on the main thread with exactly the user info of a clicked notification.
  std::function<void(const UserInfo&)> onOpen;
  std::function<bool()> isRightToLeft = [] { return false; };

  bool asked() const { return asked_; }
  // The last known answer of the notification service; none until asked.
  std::optional<bool> authorized() const { return authorized_; }

  // Listens for clicks and closes (every call subscribes again); with `askPermission`
  // sets asked() and asks the service, which counts as permission when it answers.
  void registerNotifications(bool askPermission);
  // True when the notification service answers.
  QCoro::Task<bool> refreshAuthorization();
  // Posts one notification; never fails to the caller.
  void show(const QString& title, const std::optional<QString>& subtitle, const QString& body, bool silent,
            const UserInfo& arguments);
  // Closes every notification this process posted that is still on screen.
  void removeAllDelivered();

  // Ids of posted notifications that the service has not reported closed.
  QList<uint> deliveredIds() const { return userInfo_.keys(); }

  static constexpr QChar rightToLeftMark = QChar(0x200F);
  static QString threadIdentifier(const UserInfo& arguments);

Q_SIGNALS:
  // A Notify call finished (posted or failed); lets tests and callers wait for it.
  void posted(uint id);

private Q_SLOTS:
  void handleActionInvoked(uint id, const QString& actionKey);
  void handleClosed(uint id, uint reason);

private:
  static QCoro::Task<> post(QPointer<Notifier> self, QString title, std::optional<QString> subtitle, QString body,
                            bool silent, UserInfo arguments);
  QCoro::Task<std::optional<QStringList>> capabilities();
  void subscribe();

  QString appId_;
  bool asked_ = false;
  std::optional<bool> authorized_;
  std::optional<QStringList> capabilities_;
  bool subscribed_ = false;
  QHash<uint, UserInfo> userInfo_;
};
