#pragma once

#include "Core/Api/Records/Conversation.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class AppModel;

// The counts the sidebar, the launcher badge and the tray item show, and the channel
// inboxes of the open workspace. An absent sidebar counter is not 0: QML reads it as
// undefined.
class CountersState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(QVariant main READ main NOTIFY countsChanged)
  Q_PROPERTY(QVariant automated READ automated NOTIFY countsChanged)
  Q_PROPERTY(QVariant needsHuman READ needsHuman NOTIFY countsChanged)
  Q_PROPERTY(QVariant spam READ spam NOTIFY countsChanged)
  Q_PROPERTY(int unread READ unread NOTIFY unreadChanged)
  Q_PROPERTY(int teamUnread READ teamUnread NOTIFY teamUnreadChanged)
  Q_PROPERTY(int visitorsOnline READ visitorsOnline WRITE setVisitorsOnline NOTIFY visitorsOnlineChanged)
  Q_PROPERTY(QStringList channels READ channels NOTIFY channelsChanged)
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
  Q_PROPERTY(QString trayText READ trayText NOTIFY trayTextChanged)

public:
  explicit CountersState(AppModel& app);

  const SidebarCounts& counts() const { return counts_; }
  void setCounts(const SidebarCounts& counts);
  QVariant main() const { return value(counts_.main); }
  QVariant automated() const { return value(counts_.automated); }
  QVariant needsHuman() const { return value(counts_.needsHuman); }
  QVariant spam() const { return value(counts_.spam); }

  int unread() const { return unread_; }
  void setUnread(int n);
  int teamUnread() const { return teamUnread_; }
  void setTeamUnread(int n);
  // Written by the visitors model after each of its loads.
  int visitorsOnline() const { return visitorsOnline_; }
  void setVisitorsOnline(int n);

  const QStringList& channels() const { return channels_; }
  void setChannels(const QStringList& channels);
  // Asked for at most once per opening (owners and admins only).
  bool channelsLoaded() const { return channelsLoaded_; }
  void setChannelsLoaded(bool loaded) { channelsLoaded_ = loaded; }

  // The launcher badge: unread + teamUnread when the platform allows the badge; empty at 0,
  // "99+" above 99. The launcher badge of the frame follows badgeText.
  QString badgeText() const { return badgeText_; }
  int badgeCount() const { return badgeCount_; }
  // The tray item's count: the unread conversations alone, with the same cap.
  QString trayText() const;
  void updateBadge();
  static QString capped(qint64 count);

Q_SIGNALS:
  void countsChanged();
  void unreadChanged();
  void teamUnreadChanged();
  void visitorsOnlineChanged();
  void channelsChanged();
  void badgeChanged();
  void trayTextChanged();

private:
  static QVariant value(const std::optional<qint64>& n) { return n ? QVariant(*n) : QVariant(); }

  AppModel& app_;
  SidebarCounts counts_;
  int unread_ = 0;
  int teamUnread_ = 0;
  int visitorsOnline_ = 0;
  QStringList channels_;
  bool channelsLoaded_ = false;
  QString badgeText_;
  int badgeCount_ = 0;
};
