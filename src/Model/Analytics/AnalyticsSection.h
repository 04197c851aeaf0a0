#pragma once

#include <QList>
#include <QString>

#include <optional>

// The report sections of the web-analytics page, in the order the list column shows them.
// Raw values are the case names.
class AnalyticsSection {
public:
  enum Value { overview, sources, pages, geography, technology, events };
  constexpr AnalyticsSection(Value v = overview) : v_(v) {}
  constexpr operator Value() const { return v_; }

  QString rawValue() const;
  // The symbol of the section's row and header, its title key and its hint key (the title key
  // followed by "Hint").
  QString icon() const;
  QString titleKey() const;
  QString hintKey() const { return titleKey() + QStringLiteral("Hint"); }
  static std::optional<AnalyticsSection> fromRaw(QStringView raw);
  static QList<AnalyticsSection> all() { return {overview, sources, pages, geography, technology, events}; }

private:
  Value v_;
};

inline size_t qHash(AnalyticsSection s, size_t seed = 0) { return qHash(s.rawValue(), seed); }
