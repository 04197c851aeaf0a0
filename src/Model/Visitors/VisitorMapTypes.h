#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Api/Records/LiveVisitor.h"
#include "Model/Common/KeyedListModel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <vector>

// One choice of the country filter, identified by its code.
struct VisitorCountry {
  QString code;    // as the backend sent it
  QString name;    // the country's name, else the code
  QString sortKey; // the name as received, empty without one
  friend bool operator==(const VisitorCountry&, const VisitorCountry&) = default;
};

// One dot of the visitors map, identified by its id (the visitor's session id).
struct VisitorPin {
  QString id;  // the visitor's (or, without one, the marker's coordinates)
  QString key; // the row's key: the id, made distinct when an id repeats
  double lat = 0;
  double lng = 0;
  QString status; // "online", "idle", "offline", or what the map endpoint says
  QString place;
  QString page;

  // The non-empty place and page, one per line.
  QString tooltip() const;
  // A marker of the map endpoint; none without both coordinates. `substitute` tells that
  // the marker had no id and the coordinates stand in for one.
  static std::optional<VisitorPin> fromMarker(const JSONValue& marker, bool* substitute = nullptr);
  // The pins of the map endpoint's markers in order, each usable one under a key of its own.
  static QList<VisitorPin> fromMarkers(const QList<JSONValue>& markers);
  // The pins of a whole answer body of the map endpoint; none unless it is an object with a
  // "markers" array. Throws the decoding failure as the typed requests do. Safe on any thread.
  static std::optional<QList<VisitorPin>> fromAnswer(const QByteArray& data, int status, const QString& path);
  // A listed visitor with both coordinates.
  static std::optional<VisitorPin> fromVisitor(const LiveVisitor& visitor);
  // "51.0" for 51, "0.0000001" for 1e-7: the shortest digits that read back the same, written
  // out without an exponent and always with a decimal point.
  static QString coordinateText(double value);

  friend bool operator==(const VisitorPin&, const VisitorPin&) = default;
};

// Where a pin is drawn and in which look (VisitorMapDots::Look).
struct VisitorMapSpot {
  double lat = 0;
  double lng = 0;
  int look = 0;
  friend bool operator==(const VisitorMapSpot&, const VisitorMapSpot&) = default;
};

// What a markers answer reads as, against the pins shown when the read began.
struct VisitorMarkersRead {
  std::optional<QList<VisitorPin>> pins; // none: no "markers" array
  std::vector<VisitorMapSpot> spots;     // the pins' spots, in their order
  bool sameKeys = false;                 // the shown pins' keys, in their order
  QList<int> changed;                    // then the rows whose value differs
  // Otherwise the steps from the shown pins to these, so the list only replays them.
  std::optional<KeyedSteps<VisitorPin>> steps;
  std::exception_ptr failure; // the decoding failure, to be thrown where it is awaited
  // Safe on any thread; never throws.
  static VisitorMarkersRead read(const QByteArray& data, int status, const QList<VisitorPin>& shown);
};

// Gives each pin of one answer a key of its own: a key already taken becomes the first free
// "#2", "#3", ... after it. Each key remembers where its search stopped, so markers sharing
// one id take linear time, not a walk from "#2" per marker.
class VisitorPinKeys {
public:
  // `substitute`: the pin's id stood in for a missing one, so it follows the key.
  void add(VisitorPin& pin, bool substitute);

private:
  QSet<QString> taken_;
  QHash<QString, int> next_;
};

// The workspace's configured map centre.
struct VisitorMapCenter {
  double lat = 0;
  double lng = 0;
  double zoom = 3;
  QVariantMap toMap() const;
  friend bool operator==(const VisitorMapCenter&, const VisitorMapCenter&) = default;
};

// A request to move the map; every request carries a larger token.
struct VisitorMapFocus {
  double lat = 0;
  double lng = 0;
  int token = 0;
  QVariantMap toMap() const;
  friend bool operator==(const VisitorMapFocus&, const VisitorMapFocus&) = default;
};

// A request to scroll the list to a visitor.
struct VisitorReveal {
  QString id;
  int token = 0;
  QVariantMap toMap() const;
  friend bool operator==(const VisitorReveal&, const VisitorReveal&) = default;
};
