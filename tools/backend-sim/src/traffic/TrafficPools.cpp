/*
 * Supplies the fixed sample data for simulated shop traffic as five read-only lists that live for
 * the rest of the program. Each function builds its list on the first call and then hands out a
 * reference to that same list, so there is no setup step and no required order of calls. The lists
 * are independent except for one link: a caller row stores a position in the page list, so those
 * two must be edited together. Nothing here picks an entry or keeps track of what was used; that
 * is left to the code that calls in.
 */
#include "traffic/TrafficPools.h"

namespace sim::pools {

// The last value in a row is a zero-based position in pages(), and nothing here checks it. The
// first row holds 3, which pages()[3] resolves to "Your orders". With 14 pages the valid range is
// 0 to 13, and the rows use 0 to 11. Inserting or reordering pages shifts what these numbers mean
// without a compile error, so append new pages at the end or renumber here.
const QList<Caller>& callers() {
  // Rows fill name, email, phone, subject and page by position, so a missing detail needs an
  // explicit QString() to keep the later values in their fields. Gaps are part of the data: some
  // rows have only a phone or only an email, and one has no text at all, just page 5. Code reading
  // a caller must cope with any of the four strings being empty.
  static const QList<Caller> list{
      {QStringLiteral("Sara Ahmadi"), QStringLiteral("sara.ahmadi@example.com"), QStringLiteral("+98 912 555 0142"),
       QStringLiteral("Where is my order?"), 3},
      {QStringLiteral("Lukas Braun"), QStringLiteral("lukas.braun@example.de"), QString(),
       QStringLiteral("Kettle arrived dented"), 2},
      {QStringLiteral("Elif Yılmaz"), QStringLiteral("elif.yilmaz@example.com.tr"), QStringLiteral("+90 532 555 0177"),
       QStringLiteral("Gift wrapping for a wedding"), 6},
      {QString(), QString(), QStringLiteral("+44 20 7946 0958"), QString(), 0},
      {QStringLiteral("Amir Hosseini"), QString(), QStringLiteral("+98 935 555 0111"),
       QStringLiteral("Bulk order for a café"), 4},
      {QStringLiteral("Chloé Martin"), QStringLiteral("chloe.martin@example.fr"), QString(),
       QStringLiteral("Which tea for a cold?"), 1},
      {QString(), QStringLiteral("k.tanaka@example.jp"), QString(), QStringLiteral("Shipping to Japan"), 7},
      {QStringLiteral("Reza Karimi"), QStringLiteral("reza.karimi@example.com"), QStringLiteral("+98 917 555 0190"),
       QStringLiteral("Change the delivery address"), 8},
      {QString(), QString(), QString(), QString(), 5},
      {QStringLiteral("Mia Rossi"), QStringLiteral("mia.rossi@example.it"), QStringLiteral("+39 02 5550 1234"),
       QStringLiteral("Refund for a returned set"), 9},
      {QStringLiteral("Mehmet Demir"), QString(), QStringLiteral("+90 212 555 0133"),
       QStringLiteral("Samovar spare parts"), 2},
      {QStringLiteral("Olivia Smith"), QStringLiteral("olivia.smith@example.com"), QString(), QString(), 10},
      {QStringLiteral("Narges Sadeghi"), QStringLiteral("narges.sadeghi@example.com"), QString(),
       QStringLiteral("Loyalty points missing"), 11},
      {QString(), QString(), QStringLiteral("+1 415 555 0108"), QStringLiteral("Wholesale prices"), 4},
      {QStringLiteral("Jonas Weber"), QStringLiteral("jonas.weber@example.de"), QStringLiteral("+49 30 5550 1102"),
       QStringLiteral("Question about the loyalty discount"), 1},
      {QStringLiteral("Zeynep Kaya"), QStringLiteral("zeynep.kaya@example.com.tr"), QString(),
       QStringLiteral("Cup sizes"), 6},
  };
  // The reference stays valid after the return because the list is static; with a plain local it
  // would dangle.
  return list;
}

// Latitude comes before longitude, in decimal degrees, with south and west negative: São Paulo is
// -23.5505, -46.6333. Swapping the two still compiles but moves the place elsewhere.
const QList<Place>& places() {
  // City and region may be the same text, as for Tehran or Doha, and countries repeat, so neither
  // region nor country code identifies a row. Accented names such as Île-de-France depend on the
  // compiler reading this source as UTF-8.
  static const QList<Place> list{
      {QStringLiteral("Tehran"), QStringLiteral("Tehran"), QStringLiteral("Iran"), QStringLiteral("IR"), 35.6892,
       51.389},
      {QStringLiteral("Mashhad"), QStringLiteral("Razavi Khorasan"), QStringLiteral("Iran"), QStringLiteral("IR"),
       36.2605, 59.6168},
      {QStringLiteral("Tabriz"), QStringLiteral("East Azerbaijan"), QStringLiteral("Iran"), QStringLiteral("IR"),
       38.0962, 46.2738},
      {QStringLiteral("Rasht"), QStringLiteral("Gilan"), QStringLiteral("Iran"), QStringLiteral("IR"), 37.2808,
       49.5832},
      {QStringLiteral("Istanbul"), QStringLiteral("Istanbul"), QStringLiteral("Türkiye"), QStringLiteral("TR"), 41.0082,
       28.9784},
      {QStringLiteral("Bursa"), QStringLiteral("Bursa"), QStringLiteral("Türkiye"), QStringLiteral("TR"), 40.1828,
       29.0665},
      {QStringLiteral("Hamburg"), QStringLiteral("Hamburg"), QStringLiteral("Germany"), QStringLiteral("DE"), 53.5511,
       9.9937},
      {QStringLiteral("Munich"), QStringLiteral("Bavaria"), QStringLiteral("Germany"), QStringLiteral("DE"), 48.1351,
       11.582},
      {QStringLiteral("Paris"), QStringLiteral("Île-de-France"), QStringLiteral("France"), QStringLiteral("FR"),
       48.8566, 2.3522},
      {QStringLiteral("Manchester"), QStringLiteral("England"), QStringLiteral("United Kingdom"), QStringLiteral("GB"),
       53.4808, -2.2426},
      {QStringLiteral("Rome"), QStringLiteral("Lazio"), QStringLiteral("Italy"), QStringLiteral("IT"), 41.9028,
       12.4964},
      {QStringLiteral("Madrid"), QStringLiteral("Madrid"), QStringLiteral("Spain"), QStringLiteral("ES"), 40.4168,
       -3.7038},
      {QStringLiteral("Amsterdam"), QStringLiteral("North Holland"), QStringLiteral("Netherlands"),
       QStringLiteral("NL"), 52.3676, 4.9041},
      {QStringLiteral("Stockholm"), QStringLiteral("Stockholm"), QStringLiteral("Sweden"), QStringLiteral("SE"),
       59.3293, 18.0686},
      {QStringLiteral("Dubai"), QStringLiteral("Dubai"), QStringLiteral("United Arab Emirates"), QStringLiteral("AE"),
       25.2048, 55.2708},
      {QStringLiteral("Doha"), QStringLiteral("Doha"), QStringLiteral("Qatar"), QStringLiteral("QA"), 25.2854, 51.531},
      {QStringLiteral("Baku"), QStringLiteral("Baku"), QStringLiteral("Azerbaijan"), QStringLiteral("AZ"), 40.4093,
       49.8671},
      {QStringLiteral("Toronto"), QStringLiteral("Ontario"), QStringLiteral("Canada"), QStringLiteral("CA"), 43.6532,
       -79.3832},
      {QStringLiteral("New York"), QStringLiteral("New York"), QStringLiteral("United States"), QStringLiteral("US"),
       40.7128, -74.006},
      {QStringLiteral("Los Angeles"), QStringLiteral("California"), QStringLiteral("United States"),
       QStringLiteral("US"), 34.0522, -118.2437},
      {QStringLiteral("São Paulo"), QStringLiteral("São Paulo"), QStringLiteral("Brazil"), QStringLiteral("BR"),
       -23.5505, -46.6333},
      {QStringLiteral("Sydney"), QStringLiteral("New South Wales"), QStringLiteral("Australia"), QStringLiteral("AU"),
       -33.8688, 151.2093},
      {QStringLiteral("Tokyo"), QStringLiteral("Tokyo"), QStringLiteral("Japan"), QStringLiteral("JP"), 35.6762,
       139.6503},
      {QStringLiteral("Mumbai"), QStringLiteral("Maharashtra"), QStringLiteral("India"), QStringLiteral("IN"), 19.076,
       72.8777},
      {QStringLiteral("Cairo"), QStringLiteral("Cairo"), QStringLiteral("Egypt"), QStringLiteral("EG"), 30.0444,
       31.2357},
  };
  return list;
}

// Order matters here, because callers() refers to these rows by position. Removing one of the
// first twelve would leave some callers on a different page, and shrinking the list below twelve
// would put the highest stored index, 11, out of range.
const QList<Page>& pages() {
  // Addresses are stored already percent-encoded and may carry a query, as the brewing guide and
  // gifts rows show. Encoding them a second time would turn %20 into %2520.
  static const QList<Page> list{
      {QStringLiteral("https://demo-shop.example/"), QStringLiteral("Demo Shop — Tea, kettles and gifts")},
      {QStringLiteral("https://demo-shop.example/collections/tea"), QStringLiteral("Tea collection")},
      {QStringLiteral("https://demo-shop.example/products/copper-kettle"), QStringLiteral("Copper kettle")},
      {QStringLiteral("https://demo-shop.example/account/orders"), QStringLiteral("Your orders")},
      {QStringLiteral("https://demo-shop.example/pages/wholesale"), QStringLiteral("Wholesale")},
      {QStringLiteral("https://demo-shop.example/collections/gifts?sort=popular"), QStringLiteral("Gifts")},
      {QStringLiteral("https://demo-shop.example/products/glass-cups-set"), QStringLiteral("Glass cups, set of six")},
      {QStringLiteral("https://demo-shop.example/pages/shipping"), QStringLiteral("Shipping and delivery")},
      {QStringLiteral("https://demo-shop.example/cart"), QStringLiteral("Your cart")},
      {QStringLiteral("https://demo-shop.example/pages/returns"), QStringLiteral("Returns")},
      {QStringLiteral("https://demo-shop.example/blog/brewing%20guide"), QStringLiteral("Brewing guide")},
      {QStringLiteral("https://demo-shop.example/pages/loyalty"), QStringLiteral("Loyalty club")},
      {QStringLiteral("https://demo-shop.example/products/samovar-classic"), QStringLiteral("Classic samovar")},
      {QStringLiteral("https://demo-shop.example/checkout"), QStringLiteral("Checkout")},
  };
  return list;
}

// Browser, system and device kind are kept together in one row so that a draw yields a plausible
// combination; picking the three separately could pair Safari with Windows.
const QList<Device>& devices() {
  // A browser name alone is not a unique key: "Chrome 131" appears once as desktop and once as
  // mobile.
  static const QList<Device> list{
      {QStringLiteral("Chrome 131"), QStringLiteral("Windows 11"), QStringLiteral("desktop")},
      {QStringLiteral("Safari 18"), QStringLiteral("iOS 18.2"), QStringLiteral("mobile")},
      {QStringLiteral("Firefox 133"), QStringLiteral("Ubuntu 24.04"), QStringLiteral("desktop")},
      {QStringLiteral("Chrome 131"), QStringLiteral("Android 15"), QStringLiteral("mobile")},
      {QStringLiteral("Edge 131"), QStringLiteral("Windows 10"), QStringLiteral("desktop")},
      {QStringLiteral("Safari 18"), QStringLiteral("macOS 15.2"), QStringLiteral("desktop")},
      {QStringLiteral("Samsung Internet 26"), QStringLiteral("Android 14"), QStringLiteral("tablet")},
  };
  return list;
}

// The repeated empty entry acts as a weight: two of the five are empty, so an even pick gives a
// direct visit 40% of the time. Removing the duplicate would lower that to one in four.
const QList<QString>& referrers() {
  static const QList<QString> list{QString(), QStringLiteral("https://www.google.com/"),
                                   QStringLiteral("https://www.instagram.com/"), QString(),
                                   QStringLiteral("https://news.example.org/tea-week")};
  return list;
}

} // namespace sim::pools
