#include "CallStarter.h"

#include "ChatModel.h"
#include "Model/App/AppModel.h"
#include "Model/Calls/CallCoordinator.h"

CallStarter::CallStarter(QObject* parent) : QObject(parent) {}

void CallStarter::start(ChatModel* chat, const QString& channel) {
  AppModel* app = AppModel::instance();
  if (!chat || !app || !chat->conversation())
    return;
  CallCoordinator::shared().start(app, *chat->conversation(), channel);
}
