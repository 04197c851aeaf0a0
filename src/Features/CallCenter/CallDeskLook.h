#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// What the desk's views write for a number, a status or a value: counters in the language's
// digits ("—" until the overview came), the service and availability looks, the queue row's
// rank and priority marks, and values kept left to right inside right-to-left text.
//
//   AppText { text: CallDeskLook.overviewCount(model.overview, "missedToday", AppEnvironment.language) }
class CallDeskLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  explicit CallDeskLook(QObject* parent = nullptr) : QObject(parent) {}

  // A count in the language's digits.
  Q_INVOKABLE static QString count(double value, const QString& language);
  // A wait as the queue's clock text ("m:ss"), in the language's digits.
  Q_INVOKABLE static QString wait(double seconds, const QString& language);
  // A counter of the overview: "—" without an overview, 0 for a missing value.
  Q_INVOKABLE static QString overviewCount(const QVariant& overview, const QString& field, const QString& language);
  // "ccAvailable", "ccAway" or "ccSetAvailable".
  Q_INVOKABLE static QString availabilityKey(const QString& status);
  // A palette colour name: "success", "warning" or "text3".
  Q_INVOKABLE static QString availabilityColor(const QString& status);
  // "#3" in the language's digits.
  Q_INVOKABLE static QString rank(int rank, const QString& language);
  // "P2" for a priority above 0, else empty.
  Q_INVOKABLE static QString priority(const QVariant& priority, const QString& language);
  // The value kept left to right (addresses, phone numbers, links), also in right-to-left text.
  Q_INVOKABLE static QString leftToRight(const QString& value);
  // The channel symbol of a call record: "video.fill" for exactly "video", else "phone.fill".
  Q_INVOKABLE static QString channelSymbol(const QVariant& callType);
};
