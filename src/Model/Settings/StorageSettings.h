#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class SettingsModel;

// The storage pane's state: the sizes of the message cache and the file cache, measured off
// the GUI thread each time the pane shows and again after clearing, and the clearing itself.
class StorageSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of SettingsModel")
  Q_PROPERTY(bool measured READ measured NOTIFY usageChanged)
  Q_PROPERTY(qint64 messages READ messages NOTIFY usageChanged)
  Q_PROPERTY(qint64 files READ files NOTIFY usageChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY usageChanged)
  Q_PROPERTY(bool clearing READ clearing NOTIFY clearingChanged)
  Q_PROPERTY(bool cleared READ cleared NOTIFY clearingChanged)
  Q_PROPERTY(QString folder READ folder CONSTANT)

public:
  explicit StorageSettings(SettingsModel& model);

  bool measured() const { return measured_; }
  qint64 messages() const { return messages_; }
  qint64 files() const { return files_; }
  qint64 total() const { return messages_ + files_; }
  bool clearing() const { return clearing_; }
  bool cleared() const { return cleared_; }
  // The file cache's folder (made when missing).
  static QString folder();

  // The pane came on screen: the sizes are measured again and the last clearing is not
  // reported any more.
  Q_INVOKABLE void activate();
  // The size as the pane writes it: "1 MB", "1.5 MB", "1023 bytes", in the language's digits.
  Q_INVOKABLE QString sizeText(qint64 bytes) const;
  // Both walks run together off the GUI thread; the sizes change when they end.
  Q_INVOKABLE void measure();
  // Empties every cache, then measures again.
  Q_INVOKABLE void clear();
  // The folder in the desktop's file manager.
  Q_INVOKABLE static void reveal();

Q_SIGNALS:
  void usageChanged();
  void clearingChanged();

private:
  static QCoro::Task<void> remeasure(QPointer<StorageSettings> self);

  SettingsModel& model_;
  bool measured_ = false;
  qint64 messages_ = 0;
  qint64 files_ = 0;
  bool clearing_ = false;
  bool cleared_ = false;
};
