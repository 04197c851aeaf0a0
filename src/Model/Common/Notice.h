#pragma once

#include "Model/Common/Severity.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one notice a section shows in its bar or banner, until it is closed, its action is taken
// or another notice replaces it. Every section model exposes its notice as this value; an empty
// notice (no title, no message) shows nothing. QML: `notice.shown`, `notice.severity` against
// Severity.Info ... Severity.Error, `notice.action` to pick the button.
struct Notice {
  Q_GADGET
  QML_VALUE_TYPE(notice)
  Q_PROPERTY(bool shown READ shown CONSTANT)
  Q_PROPERTY(int severity READ severityValue CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString message MEMBER message CONSTANT)
  Q_PROPERTY(QString action MEMBER action CONSTANT)

public:
  Severity::Value severity = Severity::Info;
  QString title;   // optional heading, already in the user's language
  QString message; // already in the user's language
  // What the notice's button does, named by the section ("retry", "addNote", "micSettings"...);
  // empty when it has none.
  QString action;

  bool shown() const { return !title.isEmpty() || !message.isEmpty(); }
  int severityValue() const { return int(severity); }

  static Notice info(QString message, QString action = {}) {
    return make(Severity::Info, std::move(message), std::move(action));
  }
  static Notice success(QString message, QString action = {}) {
    return make(Severity::Success, std::move(message), std::move(action));
  }
  static Notice warning(QString message, QString action = {}) {
    return make(Severity::Warning, std::move(message), std::move(action));
  }
  static Notice error(QString message, QString action = {}) {
    return make(Severity::Error, std::move(message), std::move(action));
  }

  friend bool operator==(const Notice&, const Notice&) = default;

private:
  static Notice make(Severity::Value severity, QString message, QString action) {
    Notice notice;
    notice.severity = severity;
    notice.message = std::move(message);
    notice.action = std::move(action);
    return notice;
  }
};
