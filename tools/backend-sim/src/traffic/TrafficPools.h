#pragma once

#include <QList>
#include <QString>

// Who calls and who visits the demo shop: names, places, pages and browsers the traffic
// draws from.
namespace sim::pools {

struct Caller {
  QString name, email, phone, subject; // empty: not given
  int page = 0;                        // index into pages()
};
struct Place {
  QString city, region, country, code;
  double lat = 0, lng = 0;
};
struct Page {
  QString url, title;
};
struct Device {
  QString browser, os, device;
};

const QList<Caller>& callers();
const QList<Place>& places();
const QList<Page>& pages();
const QList<Device>& devices();
const QList<QString>& referrers(); // empty: came directly

} // namespace sim::pools
