#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Strings;

// The display rules the conversation views format with, in the interface language.
class ChatText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  static Strings strings();

  Q_INVOKABLE static QString localize(const QString& text);
  Q_INVOKABLE static QString fileSize(qint64 bytes);
  Q_INVOKABLE static QString fileSizeOf(const QByteArray& data) { return fileSize(data.size()); }
  Q_INVOKABLE static QString oneLine(const QString& text);
  Q_INVOKABLE static QString statusLabel(const QString& status);
  Q_INVOKABLE static QString priorityLabel(const QVariant& priority);
  // listStamp of `date` seen from `now` (now when invalid); empty for no date.
  Q_INVOKABLE static QString stamp(const QVariant& date, const QDateTime& now = {});
  // The short date, a blank and the clock; "—" without a date.
  Q_INVOKABLE static QString firstSeen(const QVariant& date);
  Q_INVOKABLE static QString flag(const QVariant& countryCode);
  // City and country, present and non-empty, with ", " (the Arabic comma in Persian).
  Q_INVOKABLE static QString place(const QVariant& city, const QVariant& country);
  // The non-empty parts joined with " · ".
  Q_INVOKABLE static QString joinDot(const QVariantList& parts);
  // "m:ss" of whole seconds, ASCII digits in every language.
  Q_INVOKABLE static QString recordingTime(double seconds);
  // The unread count of a row: n below 100, "99+" from there.
  Q_INVOKABLE static QString unreadBadge(qint64 count);
  // Replaces the clipboard's contents with exactly this plain text.
  Q_INVOKABLE static void copy(const QString& text);
};
