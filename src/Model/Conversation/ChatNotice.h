#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The banner above an open conversation's thread.
struct ChatNotice {
  Q_GADGET
  QML_VALUE_TYPE(chatNotice)
  Q_PROPERTY(Severity severity MEMBER severity)
  Q_PROPERTY(QString message MEMBER message)
  Q_PROPERTY(bool retry MEMBER retry)

public:
  // The banner's colour and icon, in the design system's order.
  enum class Severity { info, success, warning, error };
  Q_ENUM(Severity)

  Severity severity = Severity::info;
  QString message;
  bool retry = false; // the banner offers to resend the failed messages

  static ChatNotice error(QString message, bool retry = false) { return {Severity::error, std::move(message), retry}; }
  static ChatNotice success(QString message) { return {Severity::success, std::move(message), false}; }
  static ChatNotice warning(QString message) { return {Severity::warning, std::move(message), false}; }

  friend bool operator==(const ChatNotice&, const ChatNotice&) = default;
};
