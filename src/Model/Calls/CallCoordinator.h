#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/MediaConnection.h"
#include "Model/App/Seams.h"
#include "Model/Calls/CallInputs.h"
#include "Model/Calls/CallWindowHost.h"
#include "Model/Calls/LiveCall.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The one owner of the running call: admits one call at a time, builds it for a
// conversation or an accepted call-center call, decides where it shows (docked in the pane
// of its conversation or call-center call, in the call bar, or in a window of its own),
// takes an ended call back after its pause, and hangs up on quit, sign-out and workspace
// switch (it is the application model's CallControl). Main thread only.
class CallCoordinator : public QObject, public CallControl {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(LiveCall* call READ callObject NOTIFY callChanged)
  Q_PROPERTY(Presentation presentation READ presentation NOTIFY presentationChanged)
  Q_PROPERTY(bool isFloating READ isFloating NOTIFY isFloatingChanged)
  Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY isFullScreenChanged)
  Q_PROPERTY(int dockedPanels READ dockedPanels NOTIFY dockedPanelsChanged)
  Q_PROPERTY(bool answering READ answering NOTIFY answeringChanged)
  Q_PROPERTY(bool showsCallBar READ showsCallBar NOTIFY showsCallBarChanged)
  // The conversation, or the call-center call, whose pane docks the call; "" for none.
  Q_PROPERTY(QString dockedConversationId READ dockedConversationId NOTIFY dockedConversationIdChanged)
  Q_PROPERTY(QString dockedDeskCallId READ dockedDeskCallId NOTIFY dockedDeskCallIdChanged)

public:
  enum class Presentation { docked, window };
  Q_ENUM(Presentation)

  static constexpr double kFullScreenStep = 0.25; // after a docked call popped out
  static constexpr double kCloseStep = 0.8;       // after a full-screen window was told to leave
  static constexpr double kSidePanelWidth = 780;

  // The process's coordinator, made on first use; QML's way to it.
  static CallCoordinator& shared();
  static CallCoordinator* create(QQmlEngine* qml, QJSEngine* js);

  // No default: QML would build its own singleton with it instead of asking create().
  explicit CallCoordinator(QObject* parent);
  ~CallCoordinator() override;

  // What the platform gives: rooms and capture permissions; the frame's windows.
  void setMediaPlatform(media::MediaPlatform* media) { media_ = media; }
  void setWindowHost(CallWindowHost* host) { windows_ = host; }
  // What the calls take from the application; the frame sets them once and installs the
  // coordinator as the application model's call control.
  void setInputs(CallInputs inputs) { inputs_ = std::move(inputs); }
  const CallInputs& inputs() const { return inputs_; }

  const std::shared_ptr<LiveCall>& call() const { return call_; }
  LiveCall* callObject() const { return call_.get(); }
  Presentation presentation() const { return presentation_; }
  bool isFloating() const { return isFloating_; }
  bool isFullScreen() const { return isFullScreen_; }
  int dockedPanels() const { return dockedPanels_; }
  bool answering() const { return answering_; }
  // A call that has not ended.
  bool running() const override { return call_ && !call_->ended(); }

  // An outbound call from the conversation header: "audio" or "video". Brings a running
  // call to the front instead; nothing while an accept is in flight or the plan refuses.
  void start(const Conversation& conversation, const QString& channel);
  // Claims the right to accept a call-center call: true (and answering set) when there is
  // no call at all and no accept in flight. The claimer clears it when its accept fails.
  Q_INVOKABLE bool beginAnswering() override;
  Q_INVOKABLE void setAnswering(bool answering) override;
  // The backend accepted call-center call `callId`: the desk call joins its room.
  void joinAccepted(const CallAccept& accept, const std::optional<CallSession>& session,
                    const QString& callId) override;
  std::optional<DeskCall> runningDeskCall() const override;
  void hangUpEnded(const QString& callId) override;
  std::optional<QString> deskFailure(const QString& callId) const override;

  // The call to dock in the conversation view, or in the call desk's detail pane.
  LiveCall* docksHere(const std::optional<QString>& conversationId) const;
  LiveCall* docksHereDesk(const std::optional<QString>& deskCallId) const;
  Q_INVOKABLE LiveCall* docksInConversation(const QString& conversationId) const;
  Q_INVOKABLE LiveCall* docksInDesk(const QString& deskCallId) const;
  bool showsCallBar() const;
  const QString& dockedConversationId() const { return dockedConversationId_; }
  const QString& dockedDeskCallId() const { return dockedDeskCallId_; }
  // A docked call panel came on screen, or left it.
  Q_INVOKABLE void panelAppeared();
  Q_INVOKABLE void panelDisappeared();

  // --- CallControl ---
  bool busy() const override { return running() || answering_; }
  std::optional<QString> currentSessionId() const override;
  // Ends a running call at once (transferred when it was handed on, else hung up).
  Q_INVOKABLE void hangUpForQuit() override;
  // Ends a running call and waits at most 3 s for the backend to be told.
  QCoro::Task<void> hangUpBeforeSignOut() override;
  // The main window on the running call's conversation or call-center call.
  Q_INVOKABLE void showCallPage() override;

  // --- Window placement ---
  Q_INVOKABLE void popOut();
  Q_INVOKABLE void dockBack();
  Q_INVOKABLE void toggleFullScreen();
  Q_INVOKABLE void setFloating(bool floating);
  // A side panel of the call window opens (true) or closes.
  Q_INVOKABLE void fitSidePanel(bool opening);
  const std::shared_ptr<CallWindow>& window() const { return window_; }
  const std::optional<double>& narrowWidth() const { return narrowWidth_; }
  // The window's title for a call: its name, " — " and "videoCall" or "voiceCall".
  static QString windowTitle(const LiveCall& call, const Strings& strings);

Q_SIGNALS:
  void callChanged();
  void presentationChanged();
  void isFloatingChanged();
  void isFullScreenChanged();
  void dockedPanelsChanged();
  void answeringChanged();
  void showsCallBarChanged();
  void dockedConversationIdChanged();
  void dockedDeskCallIdChanged();

private:
  bool showRunningCall();
  void begin(std::shared_ptr<LiveCall> call);
  void finished();
  // False when the host gave no window.
  bool openWindow(LiveCall& call);
  static void close(std::shared_ptr<CallWindow> window);
  void setCall(std::shared_ptr<LiveCall> call);
  void setPresentation(Presentation presentation);
  void setFullScreen(bool on);
  void setDockedPanels(int count);
  void updateCallBar();
  void updateDocked();

  std::shared_ptr<LiveCall> call_;
  // The last desk call that ended failed, once released: its call id and failure key.
  std::optional<std::pair<QString, QString>> lastDeskFailure_;
  Presentation presentation_ = Presentation::docked;
  bool isFloating_ = false;
  bool isFullScreen_ = false;
  int dockedPanels_ = 0;
  bool answering_ = false;
  CallInputs inputs_;
  std::shared_ptr<CallWindow> window_;
  std::shared_ptr<CallWindowDelegate> windowDelegate_;
  std::optional<double> narrowWidth_;
  media::MediaPlatform* media_ = nullptr;
  CallWindowHost* windows_ = nullptr;
  bool showsCallBar_ = false;
  QString dockedConversationId_;
  QString dockedDeskCallId_;
};
