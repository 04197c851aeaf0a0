/*
 * Turns the state of a signed-in session into one compact JSON file per user, and back. write()
 * encodes the snapshot and replaces the file; read() loads it, decodes it and then compares it
 * with the user and workspace asked for. An unreadable file, another version, an absent plan, a
 * record that does not decode or a different id gives none, so a caller gets a whole snapshot or
 * nothing.
 */
#include "Model/App/LaunchSnapshot.h"

#include "Core/Api/JSON.h"
#include "Core/Cache/LocalStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// decoded() compares this for equality, so raising it makes files written with the former number
// read as none. Raise it when a change of layout would be misread by the readers below.
constexpr int kVersion = 1;

// None is written as null. On the way back readText and readFlag turn null, an absent key and a
// value of the wrong type alike into none.
QJsonValue text(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue flag(const std::optional<bool>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

std::optional<QString> readText(const QJsonObject& o, QLatin1StringView key) {
  const QJsonValue v = o.value(key);
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
std::optional<bool> readFlag(const QJsonObject& o, QLatin1StringView key) {
  const QJsonValue v = o.value(key);
  return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// A key with none (null) is kept: it still stops the lookup of its camelCase form.
QJsonObject flags(const WorkspacePlan::FlagMap& map) {
  QJsonObject o;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    o.insert(it.key(), flag(it.value()));
  return o;
}
// A value that is not an object gives an empty map. An entry that is not a bool keeps its key with
// none, the mirror of flags(): {"a": true, "b": null} reads as a = true and b = none.
WorkspacePlan::FlagMap readFlags(const QJsonValue& v) {
  WorkspacePlan::FlagMap map;
  const QJsonObject o = v.toObject();
  for (auto it = o.constBegin(); it != o.constEnd(); ++it)
    map.insert(it.key(), it.value().isBool() ? std::optional<bool>(it.value().toBool()) : std::nullopt);
  return map;
}

// The keys have to match those in readPlan(): one spelled differently there would read as none
// without an error.
QJsonObject encodePlan(const WorkspacePlan& p) {
  return QJsonObject{{QStringLiteral("planName"), text(p.planName)},
                     {QStringLiteral("role"), text(p.role)},
                     {QStringLiteral("aiAgentEnabled"), flag(p.aiAgentEnabled)},
                     {QStringLiteral("aiCustomerVisible"), flag(p.aiCustomerVisible)},
                     {QStringLiteral("aiAutoAnswer"), flag(p.aiAutoAnswer)},
                     {QStringLiteral("callCenterVisible"), flag(p.callCenterVisible)},
                     {QStringLiteral("features"), flags(p.features)},
                     {QStringLiteral("modules"), flags(p.modules)},
                     {QStringLiteral("channels"), flags(p.channels)}};
}
WorkspacePlan readPlan(const QJsonObject& o) {
  WorkspacePlan p;
  // The state is not in the file; a plan read back counts as loaded.
  p.state = WorkspacePlan::State::loaded;
  p.planName = readText(o, QLatin1StringView("planName"));
  p.role = readText(o, QLatin1StringView("role"));
  p.aiAgentEnabled = readFlag(o, QLatin1StringView("aiAgentEnabled"));
  p.aiCustomerVisible = readFlag(o, QLatin1StringView("aiCustomerVisible"));
  p.aiAutoAnswer = readFlag(o, QLatin1StringView("aiAutoAnswer"));
  p.callCenterVisible = readFlag(o, QLatin1StringView("callCenterVisible"));
  p.features = readFlags(o.value(QLatin1StringView("features")));
  p.modules = readFlags(o.value(QLatin1StringView("modules")));
  p.channels = readFlags(o.value(QLatin1StringView("channels")));
  return p;
}
} // namespace

// The suffix is joined to the folder's own name, so a folder "x" gets the file "x.launch.json"
// next to it, not inside it.
QString LaunchSnapshot::path(const QString& userId, const std::optional<QString>& root) {
  return LocalStore::folder(userId, root) + QStringLiteral(".launch.json");
}

QByteArray LaunchSnapshot::encoded() const {
  QJsonObject o{{QStringLiteral("version"), kVersion},
                {QStringLiteral("user"), JSON::encode(user)},
                {QStringLiteral("workspaces"), JSON::encode(workspaces)},
                {QStringLiteral("workspace"), JSON::encode(workspace)},
                {QStringLiteral("plan"), encodePlan(plan)}};
  // The key is left out when there is no account, because decoded() goes by its presence and would
  // hand a null to the Account decoder.
  if (account)
    o.insert(QStringLiteral("account"), JSON::encode(*account));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LaunchSnapshot> LaunchSnapshot::decoded(const QByteArray& bytes) {
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  const QJsonObject o = doc.object();
  // Bytes that are not JSON also end here: they give an empty object, whose version reads as 0 and
  // not 1.
  if (o.value(QLatin1StringView("version")).toInt() != kVersion || !o.value(QLatin1StringView("plan")).isObject())
    return std::nullopt;
  try {
    LaunchSnapshot s;
    s.user = JSON::decode<User>(o.value(QLatin1StringView("user")));
    s.workspaces = JSON::decode<QList<Workspace>>(o.value(QLatin1StringView("workspaces")));
    s.workspace = JSON::decode<Workspace>(o.value(QLatin1StringView("workspace")));
    if (o.contains(QLatin1StringView("account")))
      s.account = JSON::decode<Account>(o.value(QLatin1StringView("account")));
    s.plan = readPlan(o.value(QLatin1StringView("plan")).toObject());
    return s;
  } catch (const JSON::DecodingError&) {
    return std::nullopt;
  }
}

std::optional<LaunchSnapshot> LaunchSnapshot::read(const QString& userId, const QString& workspaceId,
                                                   const std::optional<QString>& root) {
  if (userId.isEmpty() || workspaceId.isEmpty())
    return std::nullopt;
  QFile file(path(userId, root));
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  std::optional<LaunchSnapshot> s = decoded(file.readAll());
  // The file is named after the user alone and holds the workspace written last. Asking for
  // workspace B after A was written therefore gives none.
  if (!s || s->user.id != userId || s->workspace.id != workspaceId)
    return std::nullopt;
  return s;
}

bool LaunchSnapshot::write(const std::optional<QString>& root) const {
  const QString target = path(user.id, root);
  if (!QDir().mkpath(QFileInfo(target).absolutePath()))
    return false;
  // QSaveFile writes to a temporary file, so the former snapshot stays in place until commit()
  // renames the new one over it. commit() also reports an earlier failed write, which is why the
  // result of write() is not looked at.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // Access is narrowed to the owner before the contents go in.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(encoded());
  return file.commit();
}

void LaunchSnapshot::remove(const QString& userId, const std::optional<QString>& root) {
  QFile::remove(path(userId, root));
}
