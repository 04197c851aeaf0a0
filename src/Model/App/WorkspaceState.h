#pragma once

#include "Core/Api/Records/Session.h"
#include "Core/Api/WorkspacePlan.h"
#include "Model/App/WorkspaceListModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class AppModel;

// The open workspace, the user's workspace list and the open workspace's plan. The plan
// is loaded and merged here; opening and switching run in AppModel.
class WorkspaceState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY workspaceChanged)
  Q_PROPERTY(QString id READ id NOTIFY workspaceChanged)
  Q_PROPERTY(QString name READ name NOTIFY workspaceChanged)
  Q_PROPERTY(QString slug READ slug NOTIFY workspaceChanged)
  Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY workspaceChanged)
  Q_PROPERTY(WorkspaceListModel* workspaces READ workspaceList CONSTANT)
  Q_PROPERTY(QString role READ role NOTIFY planChanged)
  Q_PROPERTY(QString planName READ planName NOTIFY planChanged)

public:
  // The plan is asked again this long after the last request (a failed one sooner).
  static constexpr double kPlanDue = 179;
  static constexpr double kFailedPlanDue = 19;

  explicit WorkspaceState(AppModel& app);

  const std::optional<Workspace>& workspace() const { return workspace_; }
  void setWorkspace(std::optional<Workspace> workspace);
  bool isOpen() const { return workspace_.has_value(); }
  QString id() const { return workspace_ ? workspace_->id : QString(); }
  QString name() const { return workspace_ ? workspace_->name : QString(); }
  QString slug() const { return workspace_ ? workspace_->slug.value_or(QString()) : QString(); }
  QString logoUrl() const { return workspace_ ? workspace_->logoUrl.value_or(QString()) : QString(); }

  WorkspaceListModel* workspaceList() { return &list_; }
  const QList<Workspace>& workspaces() const { return list_.workspaces(); }
  void setWorkspaces(const QList<Workspace>& workspaces);

  const WorkspacePlan& plan() const { return plan_; }
  void setPlan(WorkspacePlan plan);
  // The plan every gate reads: the workspace's plan with the platform configuration's
  // sections in place of its own; evaluated afresh at every call.
  WorkspacePlan gatePlan() const;
  QString role() const { return plan_.role.value_or(QString()); }
  QString planName() const { return plan_.planName.value_or(QString()); }

  QDateTime planAskedAt() const { return planAskedAt_; }
  void setPlanAskedAt(const QDateTime& at) { planAskedAt_ = at; }

  // Forgets what belonged to the previous workspace's plan (plan, lookups, counters).
  void resetPlan();
  // Loads the open workspace's plan and applies it: the role and the four capability
  // flags a new answer lacks are kept from the plan in force; an answer for a workspace
  // that is no longer open is dropped; a failure keeps a loaded plan and fails the others.
  QCoro::Task<void> loadPlan();
  // loadPlan() when the plan is due.
  QCoro::Task<void> loadPlanIfDue();
  // The workspace list again, and the open workspace's record; failures change nothing.
  QCoro::Task<void> refreshWorkspaces();

  // Raised at every opening and sign-out: an opening goes on only while it is current.
  quint64 openGeneration() const { return openGeneration_; }
  quint64 nextGeneration() { return ++openGeneration_; }

Q_SIGNALS:
  void workspaceChanged();
  void planChanged();

private:
  void applyPlan(const QString& workspaceId, WorkspacePlan plan);

  AppModel& app_;
  std::optional<Workspace> workspace_;
  WorkspaceListModel list_;
  WorkspacePlan plan_ = WorkspacePlan::loading();
  QDateTime planAskedAt_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  quint64 openGeneration_ = 0;
};
