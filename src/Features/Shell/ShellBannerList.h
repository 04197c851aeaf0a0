#pragma once

#include "Core/Api/Records/Engagement.h"
#include "Model/App/AppModel.h"
#include "Model/Common/Severity.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The banners above the detail pane, top to bottom: announcements, broadcasts, the
// update-required banner and the notifications-off banner (until the user closes it, for as
// long as this list lives). Rows are kept by kind and id, so a banner that stays keeps its
// place while others come and go. Empty until `app` is set.
class ShellBannerList : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(bool hasAny READ hasAny NOTIFY countChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int broadcastCount READ broadcastCount NOTIFY countChanged)
  Q_PROPERTY(
      bool notificationsHidden READ notificationsHidden WRITE setNotificationsHidden NOTIFY notificationsHiddenChanged)

public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    KindRole,
    SeverityRole,
    TitleRole,
    MessageRole,
    ActionTitleRole,
    HasActionRole,
    ClosableRole
  };
  Q_ENUM(Role)

  enum class Kind { Announcement, Broadcast, Update, Notifications };
  Q_ENUM(Kind)

  struct Row {
    QString key; // kind and id; a repeated id is numbered
    Kind kind = Kind::Announcement;
    Severity::Value severity = Severity::Info;
    QString title;
    QString message;
    std::optional<QString> actionTitle;
    bool closable = false;
    QString id;   // the campaign's or broadcast's id
    QString link; // what the action opens (https only)
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit ShellBannerList(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(rows_.size()); }
  bool hasAny() const { return !rows_.isEmpty(); }
  int broadcastCount() const;
  const QList<Row>& rows() const { return rows_; }
  bool notificationsHidden() const { return notificationsHidden_; }
  void setNotificationsHidden(bool hidden);

  // The row's action button and close button.
  Q_INVOKABLE void act(int row);
  Q_INVOKABLE void close(int row);

  // A server's severity word: "success", "warning", "critical" (exactly); anything else info.
  static Severity::Value severity(const std::optional<QString>& text);

  // Rebuilds the rows from the application model (called on every change of its sources).
  void refresh();

Q_SIGNALS:
  void appChanged();
  void countChanged();
  void notificationsHiddenChanged();

private:
  QPointer<AppModel> app_;
  QList<Row> build() const;
  void apply(QList<Row> fresh);

  QList<Row> rows_;
  bool notificationsHidden_ = false;
};
