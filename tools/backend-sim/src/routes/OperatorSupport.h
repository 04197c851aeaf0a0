#pragma once

#include "BackendSim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Shared pieces of the operator-facing routes: who is asking, whether they belong to the
// workspace, and the state helpers that keep server-only keys off the wire.
namespace sim::ops {

// The signed-in user, or the 401 / 403 answer to send instead.
struct Caller {
  QJsonObject user;
  QString id;
  std::optional<Response> refusal;
  explicit operator bool() const { return !refusal; }
};

Caller signedIn(BackendSim& sim, const Request& r);
// Signed in and a member of the workspace (403 otherwise, 400 when it is missing).
Caller member(BackendSim& sim, const Request& r, const QString& workspaceId);

bool isMember(BackendSim& sim, const QString& userId, const QString& workspaceId);
QStringList memberIds(BackendSim& sim, const QString& workspaceId);
QJsonObject userById(BackendSim& sim, const QString& userId);
QString userName(BackendSim& sim, const QString& userId);
QString userRole(BackendSim& sim, const QString& userId);

QString nowIso();
QString newId(const QString& prefix);
// A copy without the keys that start with "_" (the simulator's own bookkeeping).
QJsonObject wire(QJsonObject o);
QJsonArray wire(const QJsonArray& a);

// Index of the element whose `key` is `id`, or -1.
qsizetype indexOf(const QJsonArray& a, const QString& id, const QString& key = QStringLiteral("id"));

// Reads and writes a collection that is a JSON object keyed by id.
QJsonObject objectData(BackendSim& sim, const QString& collection);
void setObjectData(BackendSim& sim, const QString& collection, const QJsonObject& o);

// A conversation of a workspace the caller belongs to; `refusal` holds the 401/403/404 otherwise.
struct FoundConversation {
  QJsonArray all;
  qsizetype index = -1;
  QJsonObject conversation;
  std::optional<Response> refusal;
};
FoundConversation findConversation(BackendSim& sim, const Request& r, const QString& id);
// Writes the found conversation back with a fresh updated_at.
void saveConversation(BackendSim& sim, FoundConversation& f);
// The member profile shape that notes and member lists carry.
QJsonObject profileOf(BackendSim& sim, const QString& userId);

Response ok();
} // namespace sim::ops
