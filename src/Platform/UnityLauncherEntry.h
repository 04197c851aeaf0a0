#pragma once

#include "Platform/LauncherBadge.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

// LauncherBadge over com.canonical.Unity.LauncherEntry on the session bus: an Update signal
// (the application's URI and {"count": x, "count-visible": b}) at every change, and a Query
// method for docks that start after us. Without a bus nothing happens.
class UnityLauncherEntry final : public QObject, public LauncherBadge {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.Unity.LauncherEntry")
public:
  static constexpr const char* interface = "com.canonical.Unity.LauncherEntry";
  static constexpr const char* path = "/com/canonical/unity/launcherentry/vantik";

  explicit UnityLauncherEntry(QObject* parent = nullptr);
  UnityLauncherEntry(const QDBusConnection& bus, QObject* parent = nullptr);
  ~UnityLauncherEntry() override;

  void setCount(qint64 count) override;
  static QString appUri();

public Q_SLOTS:
  // The current state: the application's URI, and its properties in `properties`.
  QString Query(QVariantMap& properties);

private:
  QVariantMap properties() const;

  QDBusConnection bus_;
  qint64 count_ = 0;
  bool sent_ = false;
  bool registered_ = false;
};
