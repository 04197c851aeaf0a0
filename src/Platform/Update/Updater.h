#pragma once

#include "Platform/Update/Appcast.h"
#include "Services/StopToken.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class UpdateInstaller;

// The in-app updater: reads the update feed, offers the newest release of an allowed
// channel above the running version, downloads it to a file, checks its two Ed25519
// signatures (the file's bytes; the version the feed names with the file's digest) before
// anything else is done with it (a download that fails the check is deleted) and hands it
// to the installer. A package-managed installation is only told that a release exists.
// Created unstarted; start() begins the automatic checks. Main thread only.
class Updater : public QObject {
  Q_OBJECT
public:
  enum class State {
    idle,           // nothing to show
    checking,       // reading the feed
    upToDate,       // the user's check found nothing newer
    available,      // a newer release waits for the user's go
    downloading,    // the release is being downloaded and checked
    ready,          // checked and kept: installs at the next start
    packageManaged, // a newer release exists; the package manager installs it
    failed,         // the last check or download failed (failure() says why)
  };
  Q_ENUM(State)

  struct Feed {
    std::optional<QString> url;
    QSet<QString> channels; // allowed channels besides the default one
  };
  using FeedSource = std::function<Feed()>;

  static constexpr qint64 kMaxFeedBytes = 1 << 20;
  static constexpr qint64 kMaxDownloadBytes = qint64(512) << 20;

  // `publicKey`: the 32 raw bytes of the signing key; `feed` is asked at every check.
  Updater(QByteArray publicKey, UpdateInstaller* installer, QString runningVersion, FeedSource feed,
          QObject* parent = nullptr);
  ~Updater() override;

  void start();
  bool started() const { return started_; }
  void setAutomaticChecks(bool on);
  bool automaticChecks() const { return automaticChecks_; }
  void setAutomaticDownloads(bool on) { automaticDownloads_ = on; }
  bool automaticDownloads() const { return automaticDownloads_; }
  void setCheckInterval(double seconds);
  double checkInterval() const { return interval_; }

  // A check nobody waits for: only a release it finds is shown.
  void checkInBackground();
  // The user's check: every outcome is shown, "up to date" too.
  void checkForUpdates();
  // Downloads, checks and keeps the release found.
  void install();
  // The user closed what was shown.
  void dismiss();

  State state() const { return state_; }
  const std::optional<AppcastItem>& found() const { return found_; }
  // 0 ... 1 while downloading.
  double progress() const { return progress_; }
  QString failure() const { return failure_; }
  // Whether the current result answers the user's own check.
  bool userInitiated() const { return userInitiated_; }
  QNetworkAccessManager& network() { return *network_; }

  QCoro::Task<void> check(bool byUser);
  QCoro::Task<void> download();

Q_SIGNALS:
  void stateChanged();
  void progressChanged();

private:
  void setState(State state);
  void fail(const QString& why);
  void scheduleChecks();
  static QCoro::Task<void> checkLoop(QPointer<Updater> self, double interval, StopToken stop);

  QByteArray key_;
  UpdateInstaller* installer_;
  QString running_;
  FeedSource feed_;
  std::unique_ptr<QNetworkAccessManager> network_;
  bool started_ = false;
  bool automaticChecks_ = false;
  bool automaticDownloads_ = false;
  double interval_ = 4 * 3600;
  std::optional<StopSource> loop_;
  State state_ = State::idle;
  std::optional<AppcastItem> found_;
  double progress_ = 0;
  QString failure_;
  bool userInitiated_ = false;
  bool busy_ = false;
};
