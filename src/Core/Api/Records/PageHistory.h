#pragma once

#include "Core/Api/RecordFields.h"

// One page a visitor viewed.
struct PageView {
  std::optional<qint64> rawId; // key "id"
  std::optional<QString> url;
  std::optional<QString> title;
  std::optional<QDateTime> viewedAt;

  // "<rawId or 0>-<url or empty>-<viewedAt seconds since 1970, e.g. 90.0 or 90.25>".
  QString id() const;

  static constexpr auto fields() {
    using V = PageView;
    return std::tuple{JSON::lenient<LenientValue::Int64>("id", &V::rawId), JSON::optional("url", &V::url),
                      JSON::optional("title", &V::title), JSON::optional("viewedAt", &V::viewedAt)};
  }
  VANTIK_RECORD(PageView)
};

// Where a visit landed and where it came from.
struct PageEntry {
  std::optional<QString> landingUrl;
  std::optional<QString> landingTitle;
  std::optional<QDateTime> landedAt;
  std::optional<QString> referrer;

  static constexpr auto fields() {
    using E = PageEntry;
    return std::tuple{JSON::optional("landingUrl", &E::landingUrl), JSON::optional("landingTitle", &E::landingTitle),
                      JSON::optional("landedAt", &E::landedAt), JSON::optional("referrer", &E::referrer)};
  }
  VANTIK_RECORD(PageEntry)
};

// One visit's page history.
struct PageHistory {
  std::optional<QList<PageView>> items; // newest first
  std::optional<PageEntry> entry;
  std::optional<PageView> current;

  static constexpr auto fields() {
    return std::tuple{JSON::optional("items", &PageHistory::items), JSON::optional("entry", &PageHistory::entry),
                      JSON::optional("current", &PageHistory::current)};
  }
  VANTIK_RECORD_CODING(PageHistory)
};
