#pragma once

#include "Model/App/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class PresenceService;

// The account pane's state: who is signed in as the pane shows it, the picture actions
// (upload through the frame's encoder, removal) with their busy flag and error, the status
// change and the sign-out. The actions run to their end even when the pane closes meanwhile.
class AccountSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(QString name READ name NOTIFY accountChanged)
  Q_PROPERTY(QString email READ email NOTIFY accountChanged)
  Q_PROPERTY(QString avatarName READ avatarName NOTIFY accountChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY accountChanged)
  Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY accountChanged)
  Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY accountChanged)
  Q_PROPERTY(QString myState READ myState NOTIFY presenceChanged)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY presenceChanged)
  Q_PROPERTY(EngagementService* engagement READ engagement NOTIFY appChanged)
  Q_PROPERTY(PresenceService* presence READ presence NOTIFY presenceChanged)
  Q_PROPERTY(bool invisible READ invisible NOTIFY presenceChanged)
  Q_PROPERTY(int paneHeight READ paneHeight NOTIFY paneHeightChanged)
  Q_PROPERTY(bool photoBusy READ photoBusy NOTIFY photoChanged)
  Q_PROPERTY(QString photoError READ photoError NOTIFY photoChanged)
  Q_PROPERTY(bool changingStatus READ changingStatus NOTIFY statusChanged)
  Q_PROPERTY(QString statusError READ statusError NOTIFY statusChanged)

public:
  static constexpr int kHeight = 350;
  static constexpr int kHeightWithCampaign = 490;
  inline static const QString kPlacement = QStringLiteral("settings");

  explicit AccountSettings(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  // The profile's full name when not empty, else the user's; empty without either.
  QString name() const;
  QString email() const;
  // The name, else the e-mail.
  QString avatarName() const;
  QString avatarUrl() const;
  bool hasPhoto() const { return !avatarUrl().isEmpty(); }
  QString workspaceName() const;
  PresenceService* presence() const;
  // The own presence word and the status line under the name.
  QString myState() const { return app_ ? app_->session()->myState() : QStringLiteral("offline"); }
  QString statusLine() const { return app_ ? app_->session()->myStatusLine() : QString(); }
  EngagementService* engagement() const { return app_ ? app_->engagement() : nullptr; }
  bool invisible() const;
  // Taller while a campaign fills the "settings" placement.
  int paneHeight() const;

  bool photoBusy() const { return photoBusy_; }
  QString photoError() const { return photoError_.value_or(QString()); }
  bool changingStatus() const { return changingStatus_; }
  QString statusError() const { return statusError_.value_or(QString()); }

  // The picker's filter: "<label> (*.png *.jpg ...)" with only the picture types this
  // installation can read.
  Q_INVOKABLE static QString photoFilter(const QString& label);
  // The chosen picture file as the new avatar.
  Q_INVOKABLE void uploadPhoto(const QUrl& file);
  // Removes the avatar at the server, then reads the account again.
  Q_INVOKABLE void removePhoto();
  // Dropped while a change is under way.
  Q_INVOKABLE void setInvisible(bool on);
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void dismissPhotoError();
  Q_INVOKABLE void dismissStatusError();

Q_SIGNALS:
  void appChanged();
  void accountChanged();
  void presenceChanged();
  void paneHeightChanged();
  void photoChanged();
  void statusChanged();

private:
  enum class PhotoAction { upload, remove };
  void changePhoto(PhotoAction action, QString path);
  static QCoro::Task<void> runPhotoAction(QPointer<AccountSettings> self, QPointer<AppModel> app, PhotoAction action,
                                          QString path);
  void finishPhoto(std::optional<QString> error);
  void watchPresence();

  QPointer<AppModel> app_;
  QPointer<PresenceService> watched_;
  bool photoBusy_ = false;
  std::optional<QString> photoError_;
  bool changingStatus_ = false;
  std::optional<QString> statusError_;
};
