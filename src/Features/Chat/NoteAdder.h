#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include "ChatModel.h"

// The add-note button's request: one at a time; `finished(added)` tells the view whether to
// empty its field.
class NoteAdder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ChatModel* chat MEMBER chat_ NOTIFY chatChanged)
  Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)

public:
  explicit NoteAdder(QObject* parent = nullptr);
  // Nothing while a note is being added.
  Q_INVOKABLE void add(const QString& text);
  bool adding() const { return adding_; }

signals:
  void chatChanged();
  void addingChanged();
  void finished(bool added);

private:
  static QCoro::Task<void> run(QPointer<NoteAdder> self, QPointer<ChatModel> chat, QString text);
  void setAdding(bool on);

  QPointer<ChatModel> chat_;
  bool adding_ = false;
};
