#pragma once

#include "Core/Api/Records/LiveVisitor.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/KeyedListModel.h"
#include "Model/Visitors/VisitorMapTypes.h"
#include "Model/Visitors/VisitorText.h"

#include <QDateTime>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// A visitor's record as the views read it, with the texts that name and place it.
namespace VisitorVariant {
QVariantMap of(const LiveVisitor& visitor, const Strings& strings, const QDateTime& now);
}

// The visitors that pass the filters, newest activity first. The age texts follow the
// model's `now`.
class VisitorListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of VisitorsModel")
  // The visitor ids of the rows in order (keyboard picking walks them).
  Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)

public:
  enum Role {
    VisitorIdRole = Qt::UserRole + 1, // the session id
    NameRole,
    StatusRole, // "online", "idle" or "offline"
    LocationRole,
    FlagRole, // the flag emoji of the country code, or empty
    CountryCodeRole,
    CurrentPageRole,
    PageTextRole, // the short form of the current page
    LastActivityAtRole,
    AgoTextRole,
    BrowserRole,
    DeviceRole,
    OsRole,
    HasConversationRole,
    ConversationIdRole,
    ContactEmailRole,
    AvatarUrlRole,
    VisitorRole, // the whole record (VisitorVariant)
  };
  Q_ENUM(Role)

  explicit VisitorListModel(QObject* parent = nullptr);
  // The language of the texts; the rows are drawn again.
  void setStrings(Strings strings);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<LiveVisitor>& visitors() const { return rows_.list(); }
  bool apply(const QList<LiveVisitor>& visitors);
  void setNow(const QDateTime& now);
  QStringList ids() const;

Q_SIGNALS:
  void idsChanged();

private:
  Strings strings_;
  KeyedRows<LiveVisitor> rows_;
  QDateTime now_;
};

// The country filter's choices, in the language's order of names.
class VisitorCountryListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of VisitorsModel")

public:
  enum Role { CodeRole = Qt::UserRole + 1, NameRole, SortKeyRole, FlagRole, ChosenRole };
  Q_ENUM(Role)

  using KeyedListModel::KeyedListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<VisitorCountry>& countries() const { return rows_.list(); }
  bool apply(const QList<VisitorCountry>& countries);
  void setChosen(const std::optional<QString>& code);

private:
  KeyedRows<VisitorCountry> rows_;
  std::optional<QString> chosen_;
};

// The dots of the map.
class VisitorPinListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of VisitorsModel")

public:
  enum Role {
    PinIdRole = Qt::UserRole + 1,
    LatRole,
    LngRole,
    StatusRole,
    PlaceRole,
    PageRole,
    TooltipRole,
    SelectedRole, // the pin of the selected visitor
  };
  Q_ENUM(Role)

  using KeyedListModel::KeyedListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<VisitorPin>& pins() const { return rows_.list(); }
  bool apply(const QList<VisitorPin>& pins);
  // The same keys in the same order, with fresh values at the `changed` rows.
  void replace(const QList<VisitorPin>& pins, const QList<int>& changed);
  // Steps planned against the pins as they are now.
  void apply(const KeyedSteps<VisitorPin>& steps);
  void setSelected(const std::optional<QString>& id);

private:
  KeyedRows<VisitorPin> rows_;
  std::optional<QString> selected_;
};

// The selected visitor's journey.
class VisitStepListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of VisitorsModel")

public:
  enum Role {
    StepIdRole = Qt::UserRole + 1,
    LabelRole,
    UrlRole,
    UrlTextRole, // the short address
    TitleRole,
    WhenRole,
    AgoTextRole,
    CurrentRole,
  };
  Q_ENUM(Role)

  explicit VisitStepListModel(QObject* parent = nullptr);
  // The language of the texts; the rows are drawn again.
  void setStrings(Strings strings);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<VisitStep>& steps() const { return rows_.list(); }
  bool apply(const QList<VisitStep>& steps);
  void setNow(const QDateTime& now);

private:
  Strings strings_;
  KeyedRows<VisitStep> rows_;
  QDateTime now_;
};
