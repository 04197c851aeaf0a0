#pragma once

#include "BarItem.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

// The rows of one report's bar list, with what its insight strip shows: the first `limit`
// items in the order given, each with its count, its share of the total and its bar (scaled to
// the largest item). `present` is false while the report has not arrived; the list then has no
// rows and the view shows its loading look.
class BarListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a report's rows, given by AnalyticsModel")
  Q_PROPERTY(bool present READ present NOTIFY presentChanged)
  Q_PROPERTY(bool truncated READ truncated NOTIFY presentChanged)
  Q_PROPERTY(int limit READ limit CONSTANT)
  // The insight strip: every item counts, not only the rows shown.
  Q_PROPERTY(int itemCount READ itemCount NOTIFY summaryChanged)
  Q_PROPERTY(QString totalText READ totalText NOTIFY summaryChanged)
  Q_PROPERTY(QString itemCountText READ itemCountText NOTIFY summaryChanged)
  Q_PROPERTY(bool hasLeader READ hasLeader NOTIFY summaryChanged)
  Q_PROPERTY(QString leaderLabel READ leaderLabel NOTIFY summaryChanged)
  Q_PROPERTY(QString leaderLeading READ leaderLeading NOTIFY summaryChanged)
  Q_PROPERTY(bool leaderLtr READ leaderLtr NOTIFY summaryChanged)
  Q_PROPERTY(QString leaderShareText READ leaderShareText NOTIFY summaryChanged)

public:
  enum Role {
    ItemIdRole = Qt::UserRole + 1,
    LabelRole,
    ValueRole,
    CountTextRole,
    ShareRole,
    ShareTextRole,
    FractionRole, // the bar: value / the largest value
    SecondaryRole,
    LeadingRole,
    SymbolRole,
    LtrRole,
  };
  Q_ENUM(Role)

  struct Row {
    BarItem item;
    QString countText;
    double share = 0;
    QString shareText;
    double fraction = 0;
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit BarListModel(int limit, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // None: the report has not arrived.
  void apply(const std::optional<QList<BarItem>>& items, bool truncated, const Strings& strings);
  // The rows of a list of `limit`, figures written for `strings`.
  static QList<Row> rowsOf(const QList<BarItem>& items, int limit, const Strings& strings);

  bool present() const { return present_; }
  bool truncated() const { return truncated_; }
  int limit() const { return limit_; }
  const QList<BarItem>& items() const { return items_; }
  const KeyedRows<Row>& rows() const { return rows_; }
  int itemCount() const { return int(items_.size()); }
  const QString& totalText() const { return totalText_; }
  const QString& itemCountText() const { return itemCountText_; }
  bool hasLeader() const { return leader_.has_value(); }
  QString leaderLabel() const { return leader_ ? leader_->label : QString(); }
  QString leaderLeading() const { return leader_ ? leader_->leading.value_or(QString()) : QString(); }
  bool leaderLtr() const { return leader_ && leader_->ltr; }
  const QString& leaderShareText() const { return leaderShareText_; }

Q_SIGNALS:
  void presentChanged();
  void summaryChanged();

private:
  int limit_;
  bool present_ = false;
  bool truncated_ = false;
  QList<BarItem> items_;
  KeyedRows<Row> rows_;
  QString totalText_;
  QString itemCountText_;
  std::optional<BarItem> leader_;
  QString leaderShareText_;
};
