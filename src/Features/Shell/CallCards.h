#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Localization/Strings.h"
#include "Model/App/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the floating call cards show and do: the call that rings for this operator and the
// call a colleague handed over, as texts, and their buttons. Answering, opening the desk,
// declining and joining go to the frame's call operations (ShellActions); the decline keeps
// the ringing card's buttons off until it has finished. Shows nothing until `app` is set.
class CallCards : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(bool ringing READ ringing NOTIFY changed)
  Q_PROPERTY(bool ringingVideo READ ringingVideo NOTIFY changed)
  Q_PROPERTY(QString ringingName READ ringingName NOTIFY changed)
  Q_PROPERTY(QString ringingDetail READ ringingDetail NOTIFY changed)
  Q_PROPERTY(QString ringingEmail READ ringingEmail NOTIFY changed)
  // The ringing call's record as the views read call records (empty without one), and its
  // visitor's session: what its caller avatar is drawn from.
  Q_PROPERTY(QVariantMap ringingCall READ ringingCall NOTIFY changed)
  Q_PROPERTY(QString ringingSessionId READ ringingSessionId NOTIFY changed)
  Q_PROPERTY(bool handed READ handed NOTIFY changed)
  Q_PROPERTY(bool handedVideo READ handedVideo NOTIFY changed)
  Q_PROPERTY(QString handedName READ handedName NOTIFY changed)
  Q_PROPERTY(QString handedDetail READ handedDetail NOTIFY changed)
  Q_PROPERTY(QString handedEmail READ handedEmail NOTIFY changed)
  Q_PROPERTY(QString handedError READ handedError NOTIFY changed)
  Q_PROPERTY(bool joining READ joining NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
  struct Texts {
    bool ringing = false;
    bool ringingVideo = false;
    QString ringingCallId;
    QString ringingName;
    QString ringingDetail;
    QString ringingEmail;
    QVariantMap ringingCall;
    QString ringingSessionId;
    bool handed = false;
    bool handedVideo = false;
    QString handedName;
    QString handedDetail;
    QString handedEmail;
    QString handedError;
    bool joining = false;
    friend bool operator==(const Texts&, const Texts&) = default;
  };

  explicit CallCards(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  bool ringing() const { return texts_.ringing; }
  bool ringingVideo() const { return texts_.ringingVideo; }
  QString ringingName() const { return texts_.ringingName; }
  QString ringingDetail() const { return texts_.ringingDetail; }
  QString ringingEmail() const { return texts_.ringingEmail; }
  QVariantMap ringingCall() const { return texts_.ringingCall; }
  QString ringingSessionId() const { return texts_.ringingSessionId; }
  bool handed() const { return texts_.handed; }
  bool handedVideo() const { return texts_.handedVideo; }
  QString handedName() const { return texts_.handedName; }
  QString handedDetail() const { return texts_.handedDetail; }
  QString handedEmail() const { return texts_.handedEmail; }
  QString handedError() const { return texts_.handedError; }
  bool joining() const { return texts_.joining; }
  bool busy() const { return busy_; }

  Q_INVOKABLE void openDesk();
  Q_INVOKABLE void answer();
  // One decline at a time; the buttons come back when it has finished, either way.
  Q_INVOKABLE void decline();
  Q_INVOKABLE void join();
  // Hides the handed card; nothing is sent.
  Q_INVOKABLE void closeHanded();

  // The ringing card's second line: phone, e-mail and page title, blanks and repeats
  // dropped, joined with " · ".
  static QString ringingDetail(const std::optional<CallSession>& session);
  // The handed card's second line: who handed it over (when known) and the reason.
  static QString handedDetail(const CallSession& call, const QString& fromName, const Strings& strings);
  static QString ringingFallbackId(const QueueEntry& entry);
  static QString handedFallbackId(const CallSession& call);

Q_SIGNALS:
  void appChanged();
  void changed();
  void busyChanged();

private:
  void recompute();
  void setBusy(bool busy);

  QPointer<AppModel> app_;
  Texts texts_;
  bool busy_ = false;
};
