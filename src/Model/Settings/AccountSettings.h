#pragma once

#include "Model/Common/Notice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class EngagementService;
class PresenceService;
class SettingsModel;
struct SettingsInputs;

// The account pane's state: who is signed in as the pane shows it, the picture actions
// (upload through the frame's encoder, removal) with their busy flag, the status change and
// the sign-out; a failed action is the notice. The actions run to their end even when the
// window closes meanwhile.
class AccountSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of SettingsModel")
  Q_PROPERTY(QString name READ name NOTIFY accountChanged)
  Q_PROPERTY(QString email READ email NOTIFY accountChanged)
  Q_PROPERTY(QString avatarName READ avatarName NOTIFY accountChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY accountChanged)
  Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY accountChanged)
  Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY accountChanged)
  Q_PROPERTY(QString myState READ myState NOTIFY presenceChanged)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY presenceChanged)
  Q_PROPERTY(EngagementService* engagement READ engagement NOTIFY inputsChanged)
  Q_PROPERTY(PresenceService* presence READ presence NOTIFY presenceChanged)
  Q_PROPERTY(bool invisible READ invisible NOTIFY presenceChanged)
  Q_PROPERTY(int paneHeight READ paneHeight NOTIFY paneHeightChanged)
  Q_PROPERTY(bool photoBusy READ photoBusy NOTIFY photoChanged)
  Q_PROPERTY(bool changingStatus READ changingStatus NOTIFY statusChanged)
  Q_PROPERTY(Notice notice READ notice NOTIFY noticeChanged)

public:
  static constexpr int kHeight = 350;
  static constexpr int kHeightWithCampaign = 490;
  inline static const QString kPlacement = QStringLiteral("settings");

  explicit AccountSettings(SettingsModel& model);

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
  QString myState() const;
  QString statusLine() const;
  EngagementService* engagement() const;
  bool invisible() const;
  // Taller while a campaign fills the "settings" placement.
  int paneHeight() const;

  bool photoBusy() const { return photoBusy_; }
  bool changingStatus() const { return changingStatus_; }
  const Notice& notice() const { return notice_; }

  // The pane came on screen: it starts without the notice of an earlier showing.
  Q_INVOKABLE void activate();
  // The chosen picture file as the new avatar.
  Q_INVOKABLE void uploadPhoto(const QUrl& file);
  // Removes the avatar at the server, then reads the account again.
  Q_INVOKABLE void removePhoto();
  // Dropped while a change is under way.
  Q_INVOKABLE void setInvisible(bool on);
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void clearNotice();

Q_SIGNALS:
  void inputsChanged();
  void accountChanged();
  void presenceChanged();
  void paneHeightChanged();
  void photoChanged();
  void statusChanged();
  void noticeChanged();

private:
  enum class PhotoAction { upload, remove };
  const SettingsInputs& inputs() const;
  void wire();
  void changePhoto(PhotoAction action, QString path);
  static QCoro::Task<void> runPhotoAction(QPointer<AccountSettings> self, SettingsInputs inputs, PhotoAction action,
                                          QString path);
  void finishPhoto(std::optional<QString> error);
  void setNotice(Notice notice);
  // A failed action's notice, under the title of `titleKey`.
  Notice failure(const QString& titleKey, const QString& message) const;
  void watchPresence();

  SettingsModel& model_;
  QList<QMetaObject::Connection> wired_;
  QPointer<PresenceService> watched_;
  bool photoBusy_ = false;
  bool changingStatus_ = false;
  Notice notice_;
};
