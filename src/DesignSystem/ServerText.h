#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Server texts as the views lay them out: cut to what a line or a few lines can show, names
// and file names isolated with their own direction controls taken out. Copy actions take
// the whole value, never these.
class ServerText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  using QObject::QObject;

  // A line's worth of the text.
  Q_INVOKABLE static QString line(const QString& text);
  // A few lines' worth, for texts that wrap.
  Q_INVOKABLE static QString lines(const QString& text);
  // A name or file name: a line's worth, isolated.
  Q_INVOKABLE static QString name(const QString& text);
  // A line's worth without direction controls, for a value the view isolates itself (an
  // address, a number, a link laid out left to right).
  Q_INVOKABLE static QString bare(const QString& text);
};
