#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// One running copy per profile (the folder that holds the local store): the first launch
// owns a session-bus name made of the app id and a hash of that folder, and a lock file in
// it; a later launch on the same profile asks the first to show its window and goes. A
// launch for another backend than the running copy's is refused. Without a session bus the
// lock file alone keeps a second copy out. Main thread only.
class SingleInstance final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "app.vantik.Vantik.Instance")
public:
  enum class Outcome {
    first,       // this process runs the profile
    handedOver,  // the running copy was asked to show itself
    otherOrigin, // the running copy talks to another backend
    busy,        // the profile is in use and the running copy could not be reached
  };
  struct Claim {
    Outcome outcome = Outcome::first;
    // What to tell the user (empty for first and handedOver).
    QString message;
  };

  SingleInstance(QString profileFolder, QUrl origin, QDBusConnection bus = QDBusConnection::sessionBus(),
                 QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the profile or hands over to the copy that has it. `originGiven`: the origin was
  // asked for on this launch (--api-origin or VANTIK_API_ORIGIN), so a running copy with
  // another one is a refusal rather than a hand-over.
  Claim claim(bool originGiven);
  // Called when a later launch asks this copy to show itself.
  void setActivate(std::function<void()> activate) { activate_ = std::move(activate); }

  // "app.vantik.Vantik.p" and 16 hex digits of the profile folder's hash.
  static QString busName(const QString& profileFolder);
  static QString originText(const QUrl& origin);

public Q_SLOTS:
  Q_SCRIPTABLE void Activate();
  Q_SCRIPTABLE QString Origin() const;

private:
  Claim handOver(bool originGiven);
  bool lock();

  QString folder_;
  QString origin_;
  QDBusConnection bus_;
  QString name_;
  bool owner_ = false;
  std::unique_ptr<QLockFile> lock_;
  std::function<void()> activate_;
};
