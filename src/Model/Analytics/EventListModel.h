#pragma once

#include "Core/Api/Records/WebAnalytics.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

// The rows of the events table, keyed by the event's name, with the conversion bar scaled to
// the best-converting event. `present` is false until the report has arrived.
class EventListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the events report, given by AnalyticsModel")
  Q_PROPERTY(bool present READ present NOTIFY presentChanged)
  Q_PROPERTY(bool truncated READ truncated NOTIFY presentChanged)

public:
  enum Role { NameRole = Qt::UserRole + 1, CountTextRole, SessionsTextRole, RateTextRole, FractionRole };
  Q_ENUM(Role)

  struct Row {
    QString name;
    QString countText;
    QString sessionsText;
    QString rateText;
    double fraction = 0;
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit EventListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void apply(const std::optional<WebAnalyticsRows<WebAnalyticsEvent>>& report, const Strings& strings);
  static QList<Row> rowsOf(const QList<WebAnalyticsEvent>& events, const Strings& strings);
  // The highest conversion rate present, at least 0.0001 so that it can divide.
  static double highestRate(const QList<WebAnalyticsEvent>& events);

  bool present() const { return present_; }
  bool truncated() const { return truncated_; }
  const KeyedRows<Row>& rows() const { return rows_; }

Q_SIGNALS:
  void presentChanged();

private:
  KeyedRows<Row> rows_;
  bool present_ = false;
  bool truncated_ = false;
};
