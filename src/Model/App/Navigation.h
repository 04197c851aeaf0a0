#pragma once

#include "Model/App/Route.h"
#include "Services/Notifier.h"
#include "Services/Signal.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppModel;

// Where the main window is and what it is asked to open next: the route with its gate,
// the pending conversation, colleague thread and call-center call, what is on screen and
// whether the application is in front.
class Navigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(Route route READ route WRITE setRoute NOTIFY routeChanged)
  Q_PROPERTY(QString pendingConversation READ pendingConversationText WRITE setPendingConversationText NOTIFY
                 pendingConversationChanged)
  Q_PROPERTY(QString pendingColleague READ pendingColleagueText NOTIFY pendingColleagueChanged)
  Q_PROPERTY(QString pendingCallId READ pendingCallId NOTIFY pendingCallChanged)
  Q_PROPERTY(bool pendingCallAnswer READ pendingCallAnswer NOTIFY pendingCallChanged)
  Q_PROPERTY(QString visibleConversationId READ visibleConversationText WRITE setVisibleConversationText NOTIFY
                 visibleConversationIdChanged)
  Q_PROPERTY(QString visibleColleagueId READ visibleColleagueText WRITE setVisibleColleagueText NOTIFY
                 visibleColleagueIdChanged)
  Q_PROPERTY(bool detailsFloating READ detailsFloating WRITE setDetailsFloating NOTIFY detailsFloatingChanged)
  Q_PROPERTY(bool foreground READ isForeground NOTIFY foregroundChanged)

public:
  struct PendingCall {
    QString id; // a call-session id
    bool answer = false;
  };

  explicit Navigation(AppModel& app);

  const Route& route() const { return route_; }
  void setRoute(const Route& route);
  // Whether a route may be shown, from the gate plan (the workspace's plan with the
  // platform's sections), the role and the sidebar's automated count.
  Q_INVOKABLE bool isAllowed(const Route& route) const;
  Q_INVOKABLE Route inboxRoute(const QString& filter) const;
  // The route of a page name ("contacts", "visitors", "calls", "colleagues", "email",
  // "analytics"); the open inbox for any other.
  Q_INVOKABLE Route pageRoute(const QString& page) const { return Route::forPage(page); }
  // Back to the open inbox when the current route is no longer allowed.
  void fallBackIfNotAllowed();

  // A conversation the inbox opens next (the inbox clears it when it takes it).
  const std::optional<QString>& pendingConversation() const { return pendingConversation_; }
  void setPendingConversation(std::optional<QString> id);
  const std::optional<QString>& pendingColleague() const { return pendingColleague_; }
  void setPendingColleague(std::optional<QString> id);
  // A call to show on the calls page; observers are told at every assignment.
  const std::optional<PendingCall>& pendingCall() const { return pendingCall_; }
  void setPendingCall(std::optional<PendingCall> call);
  // Requests to open a colleague's thread, for the colleagues model.
  Signal<QString> colleagueRequests;

  const std::optional<QString>& visibleConversationId() const { return visibleConversationId_; }
  void setVisibleConversationId(std::optional<QString> id);
  const std::optional<QString>& visibleColleagueId() const { return visibleColleagueId_; }
  void setVisibleColleagueId(std::optional<QString> id);
  bool detailsFloating() const { return detailsFloating_; }
  void setDetailsFloating(bool floating);
  bool isForeground() const { return isForeground_; }
  void setForegroundFlag(bool foreground);

  // A notification tap waiting for the workspace to open; replayed by the opening.
  const std::optional<Notifier::UserInfo>& pendingOpen() const { return pendingOpen_; }
  void setPendingOpen(std::optional<Notifier::UserInfo> info) { pendingOpen_ = std::move(info); }
  void replayPendingOpen();

  // A clicked notification's user info ("workspace", "conversation", "colleague", "page",
  // "call"). Shows the main window; while launching only the latest tap waits for the
  // workspace to open; a tap for another workspace switches to it first (not during a call:
  // then the call is brought forward) and is routed there; of "conversation", "colleague"
  // and "page" only the first present is used.
  void open(const Notifier::UserInfo& info);
  // The route of a page name, where allowed (else the open inbox); "settings" opens the
  // settings window and keeps the route.
  void openPage(const std::optional<QString>& page);
  Q_INVOKABLE void openPage(const QString& page) { openPage(std::optional<QString>(page)); }
  // Asks the call desk to show call session `callId` (and answer it when `answer`): ends its
  // ringing, then, when the call center is allowed, sets the pending call and the route.
  Q_INVOKABLE void openCall(const QString& callId, bool answer);

  // For QML.
  QString pendingConversationText() const { return pendingConversation_.value_or(QString()); }
  void setPendingConversationText(const QString& id);
  QString pendingColleagueText() const { return pendingColleague_.value_or(QString()); }
  QString pendingCallId() const { return pendingCall_ ? pendingCall_->id : QString(); }
  bool pendingCallAnswer() const { return pendingCall_ && pendingCall_->answer; }
  Q_INVOKABLE void takePendingCall() { setPendingCall(std::nullopt); }
  QString visibleConversationText() const { return visibleConversationId_.value_or(QString()); }
  void setVisibleConversationText(const QString& id);
  QString visibleColleagueText() const { return visibleColleagueId_.value_or(QString()); }
  void setVisibleColleagueText(const QString& id);

Q_SIGNALS:
  void routeChanged();
  void pendingConversationChanged();
  void pendingColleagueChanged();
  void pendingCallChanged();
  void visibleConversationIdChanged();
  void visibleColleagueIdChanged();
  void detailsFloatingChanged();
  void foregroundChanged();

private:
  AppModel& app_;
  Route route_;
  std::optional<QString> pendingConversation_;
  std::optional<QString> pendingColleague_;
  std::optional<PendingCall> pendingCall_;
  std::optional<QString> visibleConversationId_;
  std::optional<QString> visibleColleagueId_;
  bool detailsFloating_ = false;
  bool isForeground_ = true;
  std::optional<Notifier::UserInfo> pendingOpen_;
};
