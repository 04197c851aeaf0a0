/*
 * Forwards a call request to the shared coordinator once both the chat and its conversation exist.
 */
#include "CallStarter.h"

#include "ChatModel.h"
#include "Model/Calls/CallCoordinator.h"

CallStarter::CallStarter(QObject* parent) : QObject(parent) {}

void CallStarter::start(ChatModel* chat, const QString& channel) {
  if (!chat || !chat->conversation())
    return;
  CallCoordinator::shared().start(*chat->conversation(), channel);
}
