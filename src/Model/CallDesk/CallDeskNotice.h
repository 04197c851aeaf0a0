#pragma once

#include "Model/Common/Severity.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The desk's one notice, shown by the detail pane's notice bar until it is closed, its
// add-note action is taken, another call is opened or another notice replaces it.
struct CallDeskNotice {
  Q_GADGET
  QML_VALUE_TYPE(callDeskNotice)
  Q_PROPERTY(int severity READ severityValue CONSTANT) // a Severity value (QML: Severity.Info ...)
  Q_PROPERTY(bool hasTitle READ hasTitle CONSTANT)
  Q_PROPERTY(QString title READ titleText CONSTANT)
  Q_PROPERTY(QString message MEMBER message CONSTANT)
  Q_PROPERTY(bool addNote MEMBER addNote CONSTANT)

public:
  Severity::Value severity = Severity::Info;
  std::optional<QString> title; // only the wrap-up notice has one
  QString message;              // already looked up
  bool addNote = false;         // the banner offers the add-note action

  int severityValue() const { return int(severity); }
  bool hasTitle() const { return title.has_value(); }
  QString titleText() const { return title.value_or(QString()); }
  friend bool operator==(const CallDeskNotice&, const CallDeskNotice&) = default;
};
