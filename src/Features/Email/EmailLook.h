#pragma once

#include "Model/Email/OutgoingAttachmentList.h"

#include <QColor>
#include <QDateTime>
#include <QUrl>

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The e-mail views' rules and texts: stamps (with the one-minute tick they redraw on),
// numbers in the interface language's digits, file sizes, and the checks that enable the
// send buttons.
class EmailLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)

public:
  static constexpr int kInterval = 60'000;

  explicit EmailLook(QObject* parent = nullptr);
  static EmailLook* create(QQmlEngine*, QJSEngine*);

  QDateTime now() const { return now_; }
  Q_INVOKABLE void tick();

  Q_INVOKABLE static QString stamp(const QVariant& date, const QDateTime& now);
  Q_INVOKABLE static QString count(qint64 n);
  // "+N" in the language's digits; empty for 0.
  Q_INVOKABLE static QString more(int n);
  Q_INVOKABLE static QString fileSize(qint64 bytes);
  // A server or customer text set apart in its own direction (from its first letter, as the
  // message bubbles read it), so a Latin subject in a Persian row keeps its punctuation at its
  // end, and the other way round.
  Q_INVOKABLE static QString isolated(const QString& text);

  // An address as typed: trimmed of spaces and tabs, an "@" past the first character, a "."
  // at least one character after it and not last, no space.
  Q_INVOKABLE static bool isSendableAddress(const QString& email);
  // At least one address in `to`, and every address of the three rows sendable.
  Q_INVOKABLE static bool addressesSendable(const QString& to, const QString& cc, const QString& bcc);
  // The system yellow of a starred thread, in the light or the dark appearance.
  Q_INVOKABLE static QColor starYellow(bool dark);
  // The local files behind the URLs a picker or a drop hands over, in order; others are left out.
  Q_INVOKABLE static QStringList localFiles(const QList<QUrl>& urls);
  // Nothing still uploading or failed.
  static bool allStaged(const OutgoingAttachmentList* list);

signals:
  void nowChanged();

private:
  QTimer timer_;
  QDateTime now_;
};
