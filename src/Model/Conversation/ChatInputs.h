#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Team.h"
#include "Core/Config/PlatformConfig.h"
#include "Core/Localization/Strings.h"
#include "Services/Signal.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class LocalStore;
class LumoraAPI;
class Navigation;
struct InboxEvent;

// What an open conversation takes from the application around it. Fixed for the life of the
// model (the shell builds new models for another user, workspace or language), except the
// values behind the functions, which are read at each use. Until an API and a workspace are
// given the model asks the backend nothing.
struct ChatInputs {
  LumoraAPI* api = nullptr;    // not owned
  ApiClient* client = nullptr; // the transport, for the calls that go through it
  // What the API lives in: deliveries that outlive the model stop once it is gone.
  QPointer<QObject> apiOwner;
  std::optional<QString> workspaceId; // none while no workspace is open
  QString userId;                     // the signed-in user; empty when none
  QString userName;                   // on the user's own pending rows
  // The account's photo (it may arrive after the model was built).
  std::function<std::optional<QString>()> userAvatar;
  Strings strings;
  Signal<InboxEvent>* inboxEvents = nullptr;
  Navigation* navigation = nullptr; // the visible conversation, the foreground flag
  // The local store of this workspace (null when none is open or it belongs to another).
  std::function<std::shared_ptr<LocalStore>()> store;
  // Whether the realtime channel is up, and the platform configuration with the poll intervals.
  std::function<bool()> realtimeConnected;
  std::function<const PlatformConfig&()> config;
  // The plan allows calls of this kind ("voice" or "video").
  std::function<bool(const QString& kind)> callAllowed;
  // Starts a call to the conversation's visitor over "audio" or "video".
  std::function<void(const Conversation&, const QString& channel)> startCall;
  // The members of the workspace, and the label of an assignee ("unassigned", the text of
  // `youKey` for the user, else the member's name). When the plan or the members change, the
  // composer of these inputs calls the inbox model's lookupsChanged().
  std::function<QCoro::Task<QList<WorkspaceMember>>()> members;
  std::function<QString(const std::optional<QString>& assigneeId, const QString& youKey)> assigneeName;

  bool connected() const { return api && client && apiOwner && workspaceId && !workspaceId->isEmpty(); }
};
