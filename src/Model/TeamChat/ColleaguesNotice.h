#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one notice of a colleague thread, shown in the bar under its header; `micSettings`
// offers the microphone's settings page.
struct ColleaguesNotice {
  Q_GADGET
  QML_VALUE_TYPE(colleaguesNotice)
  Q_PROPERTY(QString message MEMBER message)
  Q_PROPERTY(bool micSettings MEMBER micSettings)

public:
  QString message;
  bool micSettings = false;

  friend bool operator==(const ColleaguesNotice&, const ColleaguesNotice&) = default;
};
