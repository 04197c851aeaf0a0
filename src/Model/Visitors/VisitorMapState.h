#pragma once

#include "Model/Visitors/VisitorLists.h"
#include "Model/Visitors/VisitorMapDots.h"
#include "Model/Visitors/VisitorMapTypes.h"
#include "Services/Poller.h"
#include "Services/StopToken.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class VisitorsModel;

// The visitors model's map: its configuration read once, the markers polled every 10 s into
// the pins drawn, and where the map is asked to fly for the selected visitor. Reaches its
// model only through the model's public interface. Main thread only.
class VisitorMapState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of VisitorsModel")
  Q_PROPERTY(VisitorPinListModel* pins READ pinList CONSTANT)
  Q_PROPERTY(bool disabled READ disabled NOTIFY disabledChanged)
  Q_PROPERTY(QVariant center READ centerValue NOTIFY centerChanged)
  Q_PROPERTY(QVariant focus READ focusValue NOTIFY focusChanged)

public:
  static constexpr double kInterval = 10;

  explicit VisitorMapState(VisitorsModel& model);
  ~VisitorMapState() override;

  // The model's lifecycle: the markers poll runs (unless the map is off), stops, is asked now.
  void start();
  void stop();
  void kick();
  // A new workspace: nothing of the previous one's map stays (the focus aside).
  void reset();
  // The listed visitors changed: without markers the pins follow them.
  void follow();

  // The markers' pins, else the listed visitors with both coordinates.
  QList<VisitorPin> pins() const;
  // What the map poll does on the GUI thread with a markers answer read against the pins
  // `shown` (the pin list as the read began): a failure thrown, else the pins stored and the
  // list told. `shown` is held until then, so a list changed meanwhile is noticed.
  void applyMarkers(VisitorMarkersRead read, const QList<VisitorPin>& shown);
  bool disabled() const { return disabled_; }
  const std::optional<VisitorMapCenter>& center() const { return center_; }
  const std::optional<VisitorMapFocus>& focus() const { return focus_; }
  void setFocus(std::optional<VisitorMapFocus> focus);
  QVariant centerValue() const { return center_ ? QVariant(center_->toMap()) : QVariant(); }
  QVariant focusValue() const { return focus_ ? QVariant(focus_->toMap()) : QVariant(); }
  VisitorPinListModel* pinList() { return &pinList_; }
  // The pin list's rows as the map draws them; a new one after every change of the list.
  const VisitorMapDotsPtr& dots() const { return dots_; }

Q_SIGNALS:
  void disabledChanged();
  void centerChanged();
  void focusChanged();
  void dotsChanged();

private:
  QCoro::Task<void> load(StopToken stop);
  void stopPoller();
  void setPins(std::optional<QList<VisitorPin>> pins);
  void setDisabled(bool on);
  void setCenter(std::optional<VisitorMapCenter> center);
  // The pin list changed: its dots, with the spots made for them if they are the list's, and
  // the rows that changed if only they did.
  void publish(std::vector<VisitorMapSpot> spots, std::optional<QList<int>> changed = std::nullopt);

  VisitorsModel& model_;
  std::unique_ptr<Poller> poller_;
  bool configured_ = false;
  std::optional<QList<VisitorPin>> pins_;
  std::optional<QByteArray> markersBody_; // the markers answer the pins were read from
  bool disabled_ = false;
  std::optional<VisitorMapCenter> center_;
  std::optional<VisitorMapFocus> focus_;
  VisitorPinListModel pinList_;
  VisitorMapDotsPtr dots_;
};
