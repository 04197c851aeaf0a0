/*
 * Describes in-app campaigns and the heartbeat answer as plain structs. Each has a fields() table
 * that ties a JSON key to a member and states how strictly it is read. A heartbeat holds its
 * broadcasts as nested records, which is why DesktopBroadcast is declared before it.
 */
#pragma once

#include "Core/Api/RecordFields.h"

// One in-app campaign: a card ("ad") or a banner ("announcement"). Only a missing or
// unreadable id fails it; any other bad value falls back to none or the default.
struct DesktopCampaign {
  QString id;
  QString kind = QStringLiteral("ad");
  std::optional<QStringList> placements;
  std::optional<QString> title;
  std::optional<QString> body;
  std::optional<QString> ctaLabel;
  std::optional<QString> ctaUrl;
  std::optional<QString> imageUrl;
  std::optional<QString> severity;
  bool dismissible = true;
  std::optional<qint64> priority; // higher is preferred
  std::optional<QDateTime> endsAt;

  // The strings are the keys in the JSON, so renaming a member must leave them unchanged.
  static constexpr auto fields() {
    using C = DesktopCampaign;
    return std::tuple{JSON::required("id", &C::id),
                      JSON::tolerant("kind", &C::kind),
                      JSON::tolerant("placements", &C::placements),
                      JSON::tolerant("title", &C::title),
                      JSON::tolerant("body", &C::body),
                      JSON::tolerant("ctaLabel", &C::ctaLabel),
                      JSON::tolerant("ctaUrl", &C::ctaUrl),
                      JSON::tolerant("imageUrl", &C::imageUrl),
                      JSON::tolerant("severity", &C::severity),
                      JSON::tolerant("dismissible", &C::dismissible),
                      JSON::lenient<LenientValue::Integer>("priority", &C::priority),
                      JSON::tolerant("endsAt", &C::endsAt)};
  }
  VANTIK_RECORD(DesktopCampaign)
};

// One service-wide announcement carried by a heartbeat.
struct DesktopBroadcast {
  QString id;
  // Read as Int64 like latestSeq of the heartbeat, so the two have the same type.
  std::optional<qint64> seq;
  QString title;
  std::optional<QString> body;
  std::optional<QString> severity;
  std::optional<QString> url;
  std::optional<QDateTime> createdAt;

  static constexpr auto fields() {
    using B = DesktopBroadcast;
    // Unlike a campaign, a broadcast requires a title as well as an id.
    return std::tuple{JSON::required("id", &B::id),
                      JSON::lenient<LenientValue::Int64>("seq", &B::seq),
                      JSON::required("title", &B::title),
                      JSON::optional("body", &B::body),
                      JSON::optional("severity", &B::severity),
                      JSON::optional("url", &B::url),
                      JSON::optional("createdAt", &B::createdAt)};
  }
  VANTIK_RECORD(DesktopBroadcast)
};

// The answer to the desktop heartbeat.
struct DesktopHeartbeat {
  std::optional<qint64> intervalSeconds;
  std::optional<qint64> latestSeq;
  std::optional<QList<DesktopBroadcast>> broadcasts;

  static constexpr auto fields() {
    using H = DesktopHeartbeat;
    // No field is required here, so a reader must be ready for each one to be none.
    return std::tuple{JSON::lenient<LenientValue::Integer>("intervalSeconds", &H::intervalSeconds),
                      JSON::lenient<LenientValue::Int64>("latestSeq", &H::latestSeq),
                      JSON::optional("broadcasts", &H::broadcasts)};
  }
  // Must stay paired with VANTIK_DEFINE_RECORD_CODING in the .cpp; the two records above use the
  // plain pair.
  VANTIK_RECORD_CODING(DesktopHeartbeat)
};
