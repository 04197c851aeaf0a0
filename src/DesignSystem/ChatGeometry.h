#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The sizes the conversation column decides by rule: a photo preview's box, and where the
// details panel goes at a column width.
class ChatGeometry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // A static constant is not seen from QML: the header reads the threshold here.
  Q_PROPERTY(double titlesFrom READ titlesFrom CONSTANT)

public:
  static constexpr double kWide = 700;
  static constexpr double kRoomy = 960;
  static constexpr double kTitlesFrom = 900; // header button titles show above this width
  double titlesFrom() const { return kTitlesFrom; }

  // Whether a bubble row sits at the right edge: outgoing rows at the trailing edge of the
  // interface's direction, incoming at the leading one (the list itself is laid out left to
  // right, so the row picks its side here).
  Q_INVOKABLE static bool bubbleAtRight(bool outgoing, bool rightToLeft) { return outgoing != rightToLeft; }
  // The smallest pitch of a thread row that shows something: a one-line bubble's 30 and the
  // list's spacing of 2 (day and system lines are taller).
  static constexpr double kSmallestRow = 32;
  // How many of the newest rows a long thread's first frame needs to fill a list this high.
  Q_INVOKABLE static int firstRows(double listHeight);
  // A photo of w × h: never enlarged, at most 320 on either side, rounded half away from
  // zero, at least 120 × 90; 240 × 180 without a usable size.
  Q_INVOKABLE static QSizeF fit(double width, double height);

  struct Column {
    bool wide = false;
    bool detailsShown = false;
    bool sidePanel = false;     // beside the thread
    bool floatingPanel = false; // over the thread
    double sidePanelWidth = 280;
    double threadWidth = 0; // what the header spans
    double floatingWidth = 0;
  };
  static Column column(double columnWidth, bool detailsOpen, bool detailsFloating);
  // The same as a map for QML (the fields' names).
  Q_INVOKABLE static QVariantMap columnLayout(double columnWidth, bool detailsOpen, bool detailsFloating);
};
