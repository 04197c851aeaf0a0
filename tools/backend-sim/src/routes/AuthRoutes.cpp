/*
 * Answers for identity and access by reading and rewriting the simulator's stored JSON. Login
 * matches a stored user and issues a token; the routes that need a session pass the request to
 * authorize() and work from the user record it returns. Records are reduced to the fields meant
 * for the client before they are sent, and workspace routes check the caller's id against the
 * members list. A canned answer replaces only the last step: the token or password check before it
 * still runs.
 */
#include "BackendSim.h"
#include "routes/Routes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

// Sign-in and sessions, the platform origins, the account, workspaces, roles, the
// effective plan and the capability answers.
//
// Test controls (in-process): data("canned") maps "METHOD /pattern" to an answer sent
// as it is instead of the route's own; data("platform_origins") holds the origins answer,
// whose "api_base_url" defaults to the simulator's own origin.
namespace sim {
namespace {

// The key holds the route pattern with its placeholders, not the requested path, so one entry for
// "/api/workspaces/:id/role" answers for every workspace. Presence decides, not the value: an
// entry set to null is still sent.
std::optional<Response> canned(BackendSim& sim, const char* key) {
  const QJsonObject table = sim.data(QStringLiteral("canned")).toObject();
  const QString k = QString::fromLatin1(key);
  if (!table.contains(k))
    return std::nullopt;
  return Response::json(table.value(k));
}

// Copies a fixed set of fields, so the stored password and other extras stay out of the answer. A
// record without full_name falls back to name, email_verified is true unless stored as false, and
// avatar_url is left out when the user has none.
QJsonObject wireUser(const QJsonObject& u) {
  QJsonObject out{{QStringLiteral("id"), u.value(QStringLiteral("id"))},
                  {QStringLiteral("email"), u.value(QStringLiteral("email"))},
                  {QStringLiteral("full_name"), u.contains(QStringLiteral("full_name"))
                                                    ? u.value(QStringLiteral("full_name"))
                                                    : u.value(QStringLiteral("name"))},
                  {QStringLiteral("email_verified"), u.value(QStringLiteral("email_verified")).toBool(true)}};
  if (u.contains(QStringLiteral("avatar_url")))
    out.insert(QStringLiteral("avatar_url"), u.value(QStringLiteral("avatar_url")));
  return out;
}

// An unknown id yields an empty object, which isMember() then reads as a workspace without
// members.
QJsonObject workspace(BackendSim& sim, const QString& id) {
  for (const QJsonValue& w : sim.array(QStringLiteral("workspaces")))
    if (w.toObject().value(QStringLiteral("id")).toString() == id)
      return w.toObject();
  return {};
}

// The members array holds user ids, compared as JSON values, so type counts too: the string "1"
// does not match the number 1.
bool isMember(BackendSim& sim, const QString& workspaceId, const QJsonObject& user) {
  const QJsonObject w = workspace(sim, workspaceId);
  return w.value(QStringLiteral("members")).toArray().contains(user.value(QStringLiteral("id")));
}

// A strong validator over the answer; a matching If-None-Match gets 304 with no body.
Response withEtag(const Request& r, Response resp) {
  // The tag is a hash of the body, so it changes exactly when the bytes sent would change. The
  // header is compared as a whole: a list of tags or a weak "W/" tag does not match and gets the
  // full answer.
  const QByteArray etag = '"' + QCryptographicHash::hash(resp.body, QCryptographicHash::Sha1).toHex() + '"';
  if (r.header("If-None-Match") == etag) {
    Response notModified = Response::empty(304);
    notModified.headers.append({"ETag", etag});
    return notModified;
  }
  resp.headers.append({"ETag", etag});
  return resp;
}

Response unauthorized() { return Response::error(401, QStringLiteral("unauthorized")); }

} // namespace

void registerAuthRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  // Needs no session, so a client can ask before it has signed in.
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/platform/origins"), [s](Request&) {
    if (auto c = canned(*s, "GET /api/platform/origins"))
      return *c;
    QJsonObject o = s->data(QStringLiteral("platform_origins")).toObject();
    // The fallback is worked out per request rather than at registration, so it follows the
    // simulator's current origin. A stored api_base_url, even an empty one, is kept.
    if (!o.contains(QStringLiteral("api_base_url")))
      o.insert(QStringLiteral("api_base_url"), QString::fromUtf8(s->origin().toEncoded()));
    return Response::json(o);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), [s](Request& r) {
    const QJsonObject body = r.object();
    const QJsonValue email = body.value(QStringLiteral("email"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    // isString() rejects missing fields, null and numbers alike. The client value must be present
    // but plays no part in the matching below.
    if (!email.isString() || !password.isString() || !body.value(QStringLiteral("client")).isString())
      return Response::error(400, QStringLiteral("email, password and client are required"));
    for (const QJsonValue& v : s->array(QStringLiteral("users"))) {
      const QJsonObject u = v.toObject();
      // The email is matched without regard to case, the password exactly.
      if (u.value(QStringLiteral("email")).toString().compare(email.toString(), Qt::CaseInsensitive) != 0 ||
          u.value(QStringLiteral("password")).toString() != password.toString())
        continue;
      // The token is issued before the canned answer is looked up, so a canned login still creates
      // a session even though the answer may not name its token.
      const QString token = s->issueToken(u.value(QStringLiteral("id")).toString());
      if (auto c = canned(*s, "POST /api/auth/login"))
        return *c;
      return Response::json(
          QJsonObject{{QStringLiteral("session_token"), token}, {QStringLiteral("user"), wireUser(u)}});
    }
    // An unknown email and a wrong password end here with the same answer, so the client cannot
    // tell them apart.
    return Response::error(401, QStringLiteral("invalid email or password"));
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"), [s](Request& r) {
    // A request that does not authorize revokes nothing.
    if (!s->authorize(r))
      return unauthorized();
    s->revokeToken(r.bearer());
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/auth/session"), [s](Request& r) {
    // Authorization comes before the canned answer, here and in the routes below that have both,
    // so a test can still get a 401 while an answer is canned.
    const auto user = s->authorize(r);
    if (!user)
      return unauthorized();
    if (auto c = canned(*s, "GET /api/auth/session"))
      return *c;
    return Response::json(QJsonObject{{QStringLiteral("user"), wireUser(*user)}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/account/me"), [s](Request& r) {
    const auto user = s->authorize(r);
    if (!user)
      return unauthorized();
    if (auto c = canned(*s, "GET /api/account/me"))
      return *c;
    // Reuses wireUser() for its name fallback, then nests name and avatar under profile, a
    // different shape from the flat user of login and session.
    const QJsonObject wired = wireUser(*user);
    QJsonObject profile{{QStringLiteral("full_name"), wired.value(QStringLiteral("full_name"))}};
    if (wired.contains(QStringLiteral("avatar_url")))
      profile.insert(QStringLiteral("avatar_url"), wired.value(QStringLiteral("avatar_url")));
    return Response::json(QJsonObject{{QStringLiteral("id"), wired.value(QStringLiteral("id"))},
                                      {QStringLiteral("email"), wired.value(QStringLiteral("email"))},
                                      {QStringLiteral("profile"), profile}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/auth-email/send-reset"), [s](Request& r) {
    const QJsonObject body = r.object();
    if (!body.value(QStringLiteral("email")).isString())
      return Response::error(400, QStringLiteral("email is required"));
    // No account is looked up: any string is recorded and answered with ok, and a test can read
    // the list to see what was requested. A missing list starts out empty. A request without a
    // locale leaves that key out of the record, because QJsonObject drops undefined values.
    QJsonArray sent = s->data(QStringLiteral("password_resets")).toArray();
    sent.append(QJsonObject{{QStringLiteral("email"), body.value(QStringLiteral("email"))},
                            {QStringLiteral("locale"), body.value(QStringLiteral("locale"))}});
    s->data(QStringLiteral("password_resets")) = sent;
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/account/avatar"), [s](Request& r) {
    const auto user = s->authorize(r);
    if (!user)
      return unauthorized();
    const QJsonObject body = r.object();
    // Strict decoding fails on any character outside the alphabet, where the plain fromBase64()
    // would skip it. Missing data decodes without error to nothing, hence the separate check for
    // an empty result.
    const auto decoded = QByteArray::fromBase64Encoding(body.value(QStringLiteral("data")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || !body.value(QStringLiteral("contentType")).isString() ||
        !body.value(QStringLiteral("fileName")).isString())
      return Response::error(400, QStringLiteral("data, contentType and fileName are required"));
    // The limit applies to the decoded bytes: 10 * 1024 * 1024 = 10485760 still passes and one
    // byte more is refused. The base64 text of a file that size is about a third longer, 13981016
    // characters.
    if (decoded.decoded.size() > 10 * 1024 * 1024)
      return Response::error(413, QStringLiteral("avatar too large"));
    const QString id = user->value(QStringLiteral("id")).toString();
    // The path depends on the user id alone, so a second upload gives the same URL: id "u1" yields
    // "/api/account/avatar/u1".
    const QString url = QStringLiteral("/api/account/avatar/") + id;
    QJsonArray users = s->array(QStringLiteral("users"));
    for (qsizetype i = 0; i < users.size(); ++i) {
      // Array and element are copies. The changed user has to be put back with replace() and the
      // whole array stored again below, or the edit is lost.
      QJsonObject u = users.at(i).toObject();
      if (u.value(QStringLiteral("id")).toString() == id) {
        u.insert(QStringLiteral("avatar_url"), url);
        users.replace(i, u);
      }
    }
    s->data(QStringLiteral("users")) = users;
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("avatar_url"), url}});
  });

  sim.route(QStringLiteral("DELETE"), QStringLiteral("/api/account/avatar"), [s](Request& r) {
    const auto user = s->authorize(r);
    if (!user)
      return unauthorized();
    const QString id = user->value(QStringLiteral("id")).toString();
    QJsonArray users = s->array(QStringLiteral("users"));
    for (qsizetype i = 0; i < users.size(); ++i) {
      QJsonObject u = users.at(i).toObject();
      if (u.value(QStringLiteral("id")).toString() == id) {
        // The key is removed rather than blanked because wireUser() tests for its presence.
        // Removing an absent key does nothing, so a repeated DELETE also ends in 204.
        u.remove(QStringLiteral("avatar_url"));
        users.replace(i, u);
      }
    }
    s->data(QStringLiteral("users")) = users;
    return Response::empty(204);
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/workspaces"), [s](Request& r) {
    const auto user = s->authorize(r);
    if (!user)
      return unauthorized();
    if (auto c = canned(*s, "GET /api/workspaces"))
      return *c;
    QJsonArray out;
    for (const QJsonValue& v : s->array(QStringLiteral("workspaces"))) {
      const QJsonObject w = v.toObject();
      if (!w.value(QStringLiteral("members")).toArray().contains(user->value(QStringLiteral("id"))))
        continue;
      // Built field by field so that the members list is not sent along.
      QJsonObject wire{{QStringLiteral("id"), w.value(QStringLiteral("id"))},
                       {QStringLiteral("name"), w.value(QStringLiteral("name"))},
                       {QStringLiteral("slug"), w.value(QStringLiteral("slug"))}};
      if (w.contains(QStringLiteral("logo_url")))
        wire.insert(QStringLiteral("logo_url"), w.value(QStringLiteral("logo_url")));
      out.append(wire);
    }
    // The tag covers the caller's own filtered list, so a change to a workspace they are not in
    // leaves it valid. A canned answer has already returned above and gets no tag here.
    return withEtag(r, Response::json(QJsonObject{{QStringLiteral("workspaces"), out}}));
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/workspaces/:id/role"), [s](Request& r) {
    const auto user = s->authorize(r);
    if (!user)
      return unauthorized();
    if (auto c = canned(*s, "GET /api/workspaces/:id/role"))
      return *c;
    // An unknown workspace has no members and therefore gets the same 403.
    if (!isMember(*s, r.params.value(QStringLiteral("id")), *user))
      return Response::error(403, QStringLiteral("not a member of this workspace"));
    // The role is read from the user record, so a user has the same role in each of their
    // workspaces.
    return Response::json(QJsonObject{{QStringLiteral("role"), user->value(QStringLiteral("role"))}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/plans/workspace/:id/effective"), [s](Request& r) {
    const auto user = s->authorize(r);
    if (!user)
      return unauthorized();
    if (auto c = canned(*s, "GET /api/plans/workspace/:id/effective"))
      return *c;
    const QString id = r.params.value(QStringLiteral("id"));
    const QJsonObject plans = s->data(QStringLiteral("plans")).toObject();
    // Not being a member and having no stored plan give the same 404, unlike the role route, which
    // answers 403 to outsiders.
    if (!isMember(*s, id, *user) || !plans.contains(id))
      return Response::error(404, QStringLiteral("workspace not found"));
    return Response::json(plans.value(id));
  });

  // Builds one handler per capability area. The handlers keep the two char pointers, not copies of
  // the text, so pass string literals or other text that lives as long as the routes.
  const auto capability = [s](const char* key, const char* cannedKey) {
    return [s, key, cannedKey](Request& r) {
      const auto user = s->authorize(r);
      if (!user)
        return unauthorized();
      if (auto c = canned(*s, cannedKey))
        return *c;
      const QString id = r.queryValue(QStringLiteral("workspaceId"));
      if (id.isEmpty())
        return Response::error(400, QStringLiteral("workspaceId is required"));
      if (!isMember(*s, id, *user))
        return Response::error(403, QStringLiteral("not a member of this workspace"));
      const QJsonObject all = s->data(QStringLiteral("capabilities")).toObject();
      // A gap at any level ends in an empty object, so a workspace with nothing stored answers {}
      // rather than null or an error.
      return Response::json(all.value(id).toObject().value(QString::fromLatin1(key)).toObject());
    };
  };
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/ai-agent/capabilities"),
            capability("ai", "GET /api/ai-agent/capabilities"));
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/capabilities"),
            capability("call_center", "GET /api/call-center/capabilities"));
}
} // namespace sim
