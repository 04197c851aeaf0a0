#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

// Save… of one attachment: the bytes first (memory, a running fetch, the disk cache or a
// download), then the view asks where, then the write. A failed fetch or write is logged as
// "[error] save attachment: …" and reported, so the user knows the copy was not made.
class AttachmentSaver : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
  explicit AttachmentSaver(QObject* parent = nullptr);

  // Fetches the attachment (its variant form); `ready(fileName)` follows, or `failed`.
  Q_INVOKABLE void fetch(const QVariant& attachment);
  // Writes the fetched bytes to the chosen place; `saved` or `failed` follows.
  Q_INVOKABLE void write(const QUrl& target);
  // The chosen place was abandoned.
  Q_INVOKABLE void cancel();
  bool busy() const { return busy_; }

signals:
  void busyChanged();
  void ready(const QString& fileName);
  void saved(const QString& path);
  void failed(const QString& message);

private:
  static QCoro::Task<void> load(QPointer<AttachmentSaver> self, QString id, QString name);
  void fail(const QString& description);
  void setBusy(bool on);

  std::optional<QByteArray> bytes_;
  bool busy_ = false;
};
