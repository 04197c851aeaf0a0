#pragma once

#include "Core/Config/PlatformConfig.h"
#include "Platform/Update/Updater.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AppModel;
class UpdateInstaller;

// Joins the updater with the platform configuration: whether updates are possible at all
// (only with a public signing key in the build), the feed and channel it reads, its
// automatic checks, downloads and interval, and whether the running version must be
// replaced. Also what the update window shows. Main thread only; the feed is read under a
// lock.
class UpdateService : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(Status status READ status CONSTANT)
  Q_PROPERTY(Requirement requirement READ requirement NOTIFY requirementChanged)
  Q_PROPERTY(QString downloadUrl READ downloadUrlText NOTIFY downloadUrlChanged)
  Q_PROPERTY(State state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString foundVersion READ foundVersion NOTIFY stateChanged)
  Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY stateChanged)
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(bool userInitiated READ userInitiated NOTIFY stateChanged)
  // The update window is wanted: every result of the user's own check; of a background
  // check a release waiting for the user (once per version) and a refused download.
  Q_PROPERTY(bool attention READ attention NOTIFY stateChanged)

public:
  enum class Status { Idle, Unavailable };
  Q_ENUM(Status)
  enum class Requirement { None, BelowMinimum, Blocked };
  Q_ENUM(Requirement)
  // The updater's state (Updater::State).
  enum class State { Idle, Checking, UpToDate, Available, Downloading, Ready, PackageManaged, Failed };
  Q_ENUM(State)

  // `key`: the base64 public signing key (none or blank: updates are unavailable);
  // `installer`: none: the running program's (Linux) installation.
  UpdateService(AppModel& app, const std::optional<QString>& key, UpdateInstaller* installer);
  ~UpdateService() override;

  // The build's key (VANTIK_UPDATE_PUBLIC_KEY), when it has one.
  static std::optional<QString> buildKey();

  Status status() const { return status_; }
  Requirement requirement() const { return requirement_; }
  const std::optional<QString>& downloadUrl() const { return downloadUrl_; }
  QString downloadUrlText() const { return downloadUrl_.value_or(QString()); }
  // The updater; none without a key.
  Updater* controller() const { return controller_.get(); }

  // The update settings of a configuration being applied; `live` for one just fetched.
  void configure(const UpdateSettings& settings, bool live);
  // What the updater reads: the feed URL and the allowed channels ("beta" or none).
  Updater::Feed feed() const;

  // The user's check, from a menu, the settings or the update banner; nothing without a key.
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void install();
  Q_INVOKABLE void dismiss();

  State state() const { return controller_ ? State(int(controller_->state())) : State::Idle; }
  QString foundVersion() const;
  QString releaseNotes() const;
  double progress() const { return controller_ ? controller_->progress() : 0; }
  bool userInitiated() const { return controller_ && controller_->userInitiated(); }
  bool attention() const;

Q_SIGNALS:
  void requirementChanged();
  void downloadUrlChanged();
  void stateChanged();
  void progressChanged();

private:
  AppModel& app_;
  Status status_ = Status::Idle;
  std::unique_ptr<UpdateInstaller> ownInstaller_;
  std::unique_ptr<Updater> controller_;
  mutable QMutex feedLock_;
  std::optional<QString> feedUrl_;
  bool beta_ = false;
  Requirement requirement_ = Requirement::None;
  std::optional<QString> downloadUrl_;
  QString dismissedVersion_;
};
