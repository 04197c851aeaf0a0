#pragma once

// The floor of a search key: a plain text field over a plain list (a rectangle and a line of
// text per row) of the same rows, filtered by Qt's own proxy with a fixed string, case
// ignored, and painted the same way. A view's key beside this one is what its rows, bindings
// and delegates add.

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

class PlainSearch {
public:
  PlainSearch(QQmlEngine& engine, const QStringList& rows, int width, int height) : source_(rows) {
    proxy_.setSourceModel(&source_);
    proxy_.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\n"
        "import QtQuick.Controls\n"
        "Window {\n"
        "  required property var rows\n"
        "  visible: true\n"
        "  TextField { id: field; objectName: 'plainField'; width: parent.width;\n"
        "              onTextChanged: rows.setFilterFixedString(text) }\n"
        "  ListView {\n"
        "    objectName: 'plainRows'\n"
        "    anchors { top: field.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }\n"
        "    model: rows; reuseItems: true; clip: true\n"
        "    delegate: Rectangle {\n"
        "      required property int index\n"
        "      required property string display\n"
        "      width: ListView.view.width; height: 56; color: index % 2 ? '#ffffff' : '#f4f4f6'\n"
        "      Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: display }\n"
        "    }\n"
        "  }\n"
        "}\n",
        QUrl(QStringLiteral("qrc:/bench/PlainSearch.qml")));
    window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
        {{"rows", QVariant::fromValue<QObject*>(&proxy_)}, {"width", width}, {"height", height}})));
    if (!window_) {
      error_ = component.errorString();
      return;
    }
    if (!QTest::qWaitForWindowExposed(window_.get()))
      error_ = QStringLiteral("the plain search was not shown");
    for (QQuickItem* child : window_->contentItem()->childItems()) {
      if (child->objectName() == QLatin1String("plainField"))
        field_ = child;
      if (child->objectName() == QLatin1String("plainRows"))
        rows_ = child;
    }
  }

  QString error() const { return field_ && rows_ ? error_ : QStringLiteral("no plain field or list"); }
  // Untimed: the text before a key.
  void setText(const QString& text) {
    field_->setProperty("text", text);
    (void)window_->grabWindow();
  }
  // One key into the field until its frame is painted, in ms.
  double key(Qt::Key key, const QString& text) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field_, &press);
    QCoreApplication::sendEvent(field_, &release);
    const QImage painted = window_->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }

  // The list moved by `dy` (back to the top past the end) until its frame is painted, in ms.
  double scroll(double dy) {
    QElapsedTimer timer;
    timer.start();
    scrollBy(*rows_, dy);
    const QImage painted = window_->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
  QQuickItem* rows() const { return rows_; }

  // Moves a list view's content by `dy`, from the top again once its end is reached.
  static void scrollBy(QQuickItem& list, double dy) {
    const double top = list.property("originY").toDouble();
    const double end = top + list.property("contentHeight").toDouble() - list.height();
    const double next = list.property("contentY").toDouble() + dy;
    list.setProperty("contentY", next > end ? top : next);
  }

private:
  QStringListModel source_;
  QSortFilterProxyModel proxy_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* field_ = nullptr;
  QQuickItem* rows_ = nullptr;
  QString error_;
};

} // namespace bench
