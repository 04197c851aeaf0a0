#pragma once

#include "ChatModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The header's way to the call coordinator: a call to the open conversation's visitor, and
// the running call when it is docked in that conversation.
class CallStarter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  explicit CallStarter(QObject* parent = nullptr);
  // "audio" or "video"; nothing until the conversation's record is loaded.
  Q_INVOKABLE void start(ChatModel* chat, const QString& channel);
};
