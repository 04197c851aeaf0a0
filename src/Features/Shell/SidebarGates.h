#pragma once

#include "Model/App/AppModel.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Which rows the sidebar offers: exactly the routes the application model allows, from the
// workspace plan with the platform's sections, the role and the automated counter; the
// channel inboxes that survive the plan; and whether the inbox group is open (kept in the
// settings store under "sidebarInboxOpen"). Observers hear of a change only when a row comes
// or goes. Offers nothing until `app` is set.
class SidebarGates : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(bool ai READ ai NOTIFY changed)
  Q_PROPERTY(bool needsHuman READ needsHuman NOTIFY changed)
  Q_PROPERTY(bool email READ email NOTIFY changed)
  Q_PROPERTY(QStringList channels READ channels NOTIFY changed)
  Q_PROPERTY(bool colleagues READ colleagues NOTIFY changed)
  Q_PROPERTY(bool contacts READ contacts NOTIFY changed)
  Q_PROPERTY(bool visitors READ visitors NOTIFY changed)
  Q_PROPERTY(bool analytics READ analytics NOTIFY changed)
  Q_PROPERTY(bool calls READ calls NOTIFY changed)
  Q_PROPERTY(bool inboxOpen READ inboxOpen WRITE setInboxOpen NOTIFY inboxOpenChanged)

public:
  struct Rows {
    bool ai = false;
    bool needsHuman = false;
    bool email = false;
    QStringList channels;
    bool colleagues = false;
    bool contacts = false;
    bool visitors = false;
    bool analytics = false;
    bool calls = false;
    friend bool operator==(const Rows&, const Rows&) = default;
  };

  explicit SidebarGates(QObject* parent = nullptr);

  AppModel* app() const { return app_; }
  void setApp(AppModel* app);

  bool ai() const { return rows_.ai; }
  bool needsHuman() const { return rows_.needsHuman; }
  bool email() const { return rows_.email; }
  QStringList channels() const { return rows_.channels; }
  bool colleagues() const { return rows_.colleagues; }
  bool contacts() const { return rows_.contacts; }
  bool visitors() const { return rows_.visitors; }
  bool analytics() const { return rows_.analytics; }
  bool calls() const { return rows_.calls; }
  const Rows& rows() const { return rows_; }

  bool inboxOpen() const { return inboxOpen_; }
  void setInboxOpen(bool open);

  // The symbol of a channel row; exact comparison, case included.
  Q_INVOKABLE static QString channelIcon(const QString& channel);
  // The row title of a channel.
  Q_INVOKABLE QString channelLabel(const QString& channel) const;

  static constexpr const char* inboxOpenKey = "sidebarInboxOpen";

Q_SIGNALS:
  void appChanged();
  void changed();
  void inboxOpenChanged();

private:
  void recompute();

  QPointer<AppModel> app_;
  Rows rows_;
  bool inboxOpen_ = true;
};
