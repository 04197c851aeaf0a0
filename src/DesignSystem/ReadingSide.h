#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// For text-entry views: the field itself is laid out left to right in every language, and its
// lines align to the right when `rightToLeft` is set (a right-to-left interface), else to the left.
//
//   TextArea { ReadingSide.rightToLeft: AppEnvironment.rightToLeft }
class ReadingSide : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ReadingSide is an attached property")
  QML_ATTACHED(ReadingSide)
  Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)
public:
  explicit ReadingSide(QObject* target);
  static ReadingSide* qmlAttachedProperties(QObject* target) { return new ReadingSide(target); }

  bool rightToLeft() const { return rightToLeft_; }
  void setRightToLeft(bool rightToLeft);

Q_SIGNALS:
  void rightToLeftChanged();

private:
  void apply();
  bool rightToLeft_ = false;
};
