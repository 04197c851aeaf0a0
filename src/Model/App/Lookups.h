#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Team.h"
#include "Core/Api/Records/VisitorProfile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class AppModel;

// Shared lookups of the open workspace, each with its cache: member names (the list kept
// 600 s), the visitor profiles of conversations (refreshed when older than 120 s) and the
// visitor profiles of callers' sessions (ids gathered for 150 ms, fetched in one batch).
// Every workspace opening empties the caches.
class Lookups : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(int membersVersion READ membersVersion NOTIFY membersVersionChanged)

public:
  static constexpr double kMembersFresh = 600;
  static constexpr double kProfilesFresh = 120;
  static constexpr double kSessionBatchWait = 0.15;

  explicit Lookups(AppModel& app);

  // Synchronous, for views that draw: the member's full name, else e-mail, else the id;
  // empty while the list is not loaded (one background load then starts) or for an id
  // that is not a member. Reading it observes membersVersion.
  Q_INVOKABLE QString memberName(const QString& userId);
  // "unassigned" without an assignee, the text of `youKey` for the signed-in user, else
  // memberName().
  QString assigneeName(const std::optional<QString>& assigneeId, const QString& youKey);
  // The members of the open workspace: the kept list while younger than 600 s, else a
  // fresh request (kept only when the workspace is still open). Throws ApiError.
  QCoro::Task<QList<WorkspaceMember>> loadMembers();
  int membersVersion() const { return membersVersion_; }

  // The same conversations with their visitor's place and device from the profile cache.
  QCoro::Task<QList<Conversation>> withVisitorProfiles(QList<Conversation> conversations);

  // Asks for a caller's session profile; the answer lands in sessionProfiles().
  Q_INVOKABLE void wantSessionProfile(const QString& sessionId);
  const QHash<QString, VisitorProfile>& sessionProfiles() const { return sessionProfiles_; }
  const QSet<QString>& sessionProfilesAsked() const { return sessionProfilesAsked_; }

  // Forgets the three caches (a workspace opens).
  void reset();

Q_SIGNALS:
  void membersVersionChanged();
  // The members request in flight ended (false: it failed).
  void membersFetched(bool ok);
  void sessionProfilesChanged();

private:
  QCoro::Task<void> loadSessionProfiles();
  void startSessionBatch(bool wait);

  AppModel& app_;
  std::optional<QList<WorkspaceMember>> members_;
  QDateTime membersAt_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  bool membersLoading_ = false;
  std::optional<QString> membersFetching_; // the workspace whose members are being read
  int membersVersion_ = 0;
  QHash<QString, VisitorProfile> profiles_;
  QDateTime profilesAt_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  QHash<QString, VisitorProfile> sessionProfiles_;
  QSet<QString> sessionProfilesAsked_;
  QSet<QString> sessionProfilesWanted_;
  bool sessionFetchPending_ = false;
};
