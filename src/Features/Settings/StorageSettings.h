#pragma once

#include "Model/App/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

// The storage pane's state: the sizes of the message cache and the file cache, measured off
// the GUI thread when the pane shows and again after clearing, and the clearing itself.
class StorageSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(bool measured READ measured NOTIFY usageChanged)
  Q_PROPERTY(qint64 messages READ messages NOTIFY usageChanged)
  Q_PROPERTY(qint64 files READ files NOTIFY usageChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY usageChanged)
  Q_PROPERTY(bool clearing READ clearing NOTIFY clearingChanged)
  Q_PROPERTY(bool cleared READ cleared NOTIFY clearingChanged)
  Q_PROPERTY(QString folder READ folder CONSTANT)

public:
  explicit StorageSettings(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  bool measured() const { return measured_; }
  qint64 messages() const { return messages_; }
  qint64 files() const { return files_; }
  qint64 total() const { return messages_ + files_; }
  bool clearing() const { return clearing_; }
  bool cleared() const { return cleared_; }
  // The file cache's folder (made when missing).
  static QString folder();

  // The size as the pane writes it: "1 MB", "1.5 MB", "1023 bytes", in the language's digits.
  Q_INVOKABLE QString sizeText(qint64 bytes) const;
  // Both walks run together off the GUI thread; the sizes change when they end.
  Q_INVOKABLE void measure();
  // Empties every cache, then measures again.
  Q_INVOKABLE void clear();
  // The folder's path as plain text on the clipboard, replacing what was there.
  Q_INVOKABLE static void copyPath();
  // The folder in the desktop's file manager.
  Q_INVOKABLE static void reveal();

Q_SIGNALS:
  void appChanged();
  void usageChanged();
  void clearingChanged();

private:
  static QCoro::Task<void> remeasure(QPointer<StorageSettings> self);

  QPointer<AppModel> app_;
  bool measured_ = false;
  qint64 messages_ = 0;
  qint64 files_ = 0;
  bool clearing_ = false;
  bool cleared_ = false;
};
