#pragma once

#include "Core/Api/Records/WebAnalytics.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

// The change against the previous period as a signed fraction of the previous value; none
// unless both values are there and the previous one is above 0.
std::optional<double> changeOf(std::optional<double> current, std::optional<double> previous);

// The chip of a change: under half a percent either way it is neutral ("equal" in text2);
// otherwise the arrow of its direction, in success when the move is good news and in danger
// when it is not. `colorName` is the palette's name of the colour.
struct ChangeChip {
  QString symbol;
  QString colorName;
  friend bool operator==(const ChangeChip&, const ChangeChip&) = default;
  static ChangeChip of(double change, bool higherIsBetter);
};

// The six key figures of the overview, in their fixed order, each with its change against the
// period before. Rows are keyed by their label key.
class KpiListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the overview's figures, given by AnalyticsModel")

public:
  enum Role {
    LabelKeyRole = Qt::UserRole + 1,
    IconRole,
    TintRole, // the section whose tint the tile wears
    HasValueRole,
    ValueTextRole,
    HasChangeRole,
    ChangeRole,
    HigherIsBetterRole,
    ChipSymbolRole,
    ChipColorRole,
    ChipTextRole,
  };
  Q_ENUM(Role)

  struct Tile {
    QString labelKey;
    QString icon;
    QString tint;
    std::optional<QString> value;
    std::optional<double> change;
    bool higherIsBetter = true;
    QString chipText;
    friend bool operator==(const Tile&, const Tile&) = default;
  };

  explicit KpiListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void apply(const std::optional<WebAnalyticsOverview>& current, const std::optional<WebAnalyticsOverview>& previous,
             const Strings& strings);
  static QList<Tile> tilesOf(const std::optional<WebAnalyticsOverview>& current,
                             const std::optional<WebAnalyticsOverview>& previous, const Strings& strings);
  const KeyedRows<Tile>& rows() const { return rows_; }

private:
  KeyedRows<Tile> rows_;
};
