#pragma once

#include "Core/Api/Records/Session.h"
#include "Core/Api/WorkspacePlan.h"

#include <QList>
#include <QString>

#include <optional>

// What a signed-in launch shows before the backend has answered: the user, the account, the
// workspace list, the open workspace and its plan, as the last signed-in session left them.
// It lives beside the user's cache folder and goes with it at a full sign-out.
struct LaunchSnapshot {
  User user;
  std::optional<Account> account;
  QList<Workspace> workspaces;
  Workspace workspace;
  WorkspacePlan plan; // loaded

  // None unless a whole snapshot of this user and this workspace is there.
  static std::optional<LaunchSnapshot> read(const QString& userId, const QString& workspaceId,
                                            const std::optional<QString>& root = std::nullopt);
  // Replaces the user's snapshot in one rename; false when it could not be written.
  bool write(const std::optional<QString>& root = std::nullopt) const;
  static void remove(const QString& userId, const std::optional<QString>& root = std::nullopt);
  static QString path(const QString& userId, const std::optional<QString>& root = std::nullopt);

  QByteArray encoded() const;
  static std::optional<LaunchSnapshot> decoded(const QByteArray& bytes);
};
