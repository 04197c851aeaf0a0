/*
 * Answers the conversation and attachment requests from the simulator's JSON collections.
 * Conversation handlers start with conversation(), which checks the caller and returns a working
 * copy that has to be written back after a change. New messages go through appendMessage, which
 * gives each the next server-wide revision; message reads compare those revisions with the
 * client's cursor to send only what is new. An attachment is reserved first, then filled with
 * bytes, and only then can a message refer to it or the file be downloaded.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

// Conversation threads (full and delta reads), the seen mark, sending, the AI's say-now,
// and attachments: the two-step upload and the download of the stored bytes.
namespace sim {
namespace {

using namespace ops;

// Holds one object keyed by conversation id, each value being that thread's array of messages in
// the order they were appended.
const QString kMessages = QStringLiteral("messages");
// Holds one object keyed by attachment id. An entry has a "data" key only after its upload
// succeeded, and the handlers use that key to tell a reservation from a stored file.
const QString kAttachments = QStringLiteral("attachments");

// Every message carries "_rev", a server-wide revision; the thread cursor is the newest one.
qint64 newestRevision(BackendSim& sim) {
  // Walks every thread, not just one. Starting at 0 makes an empty store yield 0, so the first
  // message gets revision 1; a message without "_rev" also counts as 0.
  qint64 top = 0;
  const QJsonObject all = objectData(sim, kMessages);
  for (auto it = all.begin(); it != all.end(); ++it)
    for (const QJsonValue& m : it.value().toArray())
      top = std::max<qint64>(top, m.toObject().value(QStringLiteral("_rev")).toInteger());
  return top;
}

// parseCursor reverses this: 42 becomes "rev-42" and is read back as 42. The two must change
// together.
QString cursorFor(qint64 rev) { return QStringLiteral("rev-") + QString::number(rev); }

// Yields nothing for text it cannot use, such as "42", "rev-" or "rev--1". The thread read treats
// that like a missing cursor and sends everything.
std::optional<qint64> parseCursor(const QString& c) {
  if (!c.startsWith(QLatin1String("rev-")))
    return std::nullopt;
  bool ok = false;
  const qint64 n = c.mid(4).toLongLong(&ok);
  return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

// A working copy of one conversation together with the array it came from. Changes to o reach the
// store only when o is put back into all at index and all is assigned to the collection. The other
// fields may be used only while refusal is empty.
struct Conv {
  QJsonArray all;
  // Stays -1 until the conversation is found, so it must not be used to index the array after a
  // refusal.
  qsizetype index = -1;
  QJsonObject o;
  Caller caller;
  std::optional<Response> refusal;
};

// Checks run in a fixed order: 401 without a signed-in user, 404 for an unknown id, 403 for a
// non-member. Membership has to come last because the workspace is known only from the
// conversation itself.
Conv conversation(BackendSim& sim, const Request& r, const QString& id) {
  Conv c;
  c.caller = signedIn(sim, r);
  if (!c.caller) {
    c.refusal = c.caller.refusal;
    return c;
  }
  c.all = sim.array(QStringLiteral("conversations"));
  c.index = indexOf(c.all, id);
  if (c.index < 0) {
    c.refusal = Response::error(404, QStringLiteral("conversation not found"));
    return c;
  }
  c.o = c.all.at(c.index).toObject();
  // On this refusal index and o are already filled in, so callers have to test refusal and not the
  // index.
  if (!isMember(sim, c.caller.id, c.o.value(QStringLiteral("workspace_id")).toString()))
    c.refusal = Response::error(403, QStringLiteral("not a member of this workspace"));
  return c;
}

// Picks out the fields a message may show. The workspace, the owner and above all the Base64 bytes
// stay behind, so threads do not carry whole files.
QJsonObject attachmentMeta(const QJsonObject& stored) {
  return QJsonObject{{QStringLiteral("id"), stored.value(QStringLiteral("id"))},
                     {QStringLiteral("file_name"), stored.value(QStringLiteral("file_name"))},
                     {QStringLiteral("mime_type"), stored.value(QStringLiteral("mime_type"))},
                     {QStringLiteral("size_bytes"), stored.value(QStringLiteral("size_bytes"))},
                     {QStringLiteral("kind"), stored.value(QStringLiteral("kind"))}};
}

// Appends a message to a thread and makes it the conversation's preview.
QJsonObject appendMessage(BackendSim& sim, Conv& c, QJsonObject message) {
  // Expects a Conv that was not refused, since it writes through c.index. It overwrites the id,
  // conversation_id, timestamps and revision in the message it is given, so callers supply only
  // the content and sender.
  const QString id = c.o.value(QStringLiteral("id")).toString();
  const QString now = nowIso();
  message[QStringLiteral("id")] = newId(QStringLiteral("m-"));
  message[QStringLiteral("conversation_id")] = id;
  message[QStringLiteral("created_at")] = now;
  message[QStringLiteral("updated_at")] = now;
  // One above the newest revision in any thread: if that is 41, this message gets 42, and a client
  // holding "rev-41" will receive it with its next delta read.
  message[QStringLiteral("_rev")] = newestRevision(sim) + 1;
  // objectData returns a copy, so the extended thread goes back into the object and the object
  // back into the store.
  QJsonObject all = objectData(sim, kMessages);
  QJsonArray thread = all.value(id).toArray();
  thread.append(message);
  all[id] = thread;
  setObjectData(sim, kMessages, all);

  QJsonObject preview{{QStringLiteral("body"), message.value(QStringLiteral("body"))},
                      {QStringLiteral("created_at"), now},
                      {QStringLiteral("sender_type"), message.value(QStringLiteral("sender_type"))},
                      {QStringLiteral("sender_name"), message.value(QStringLiteral("sender_name"))}};
  // The preview names only the kind of the first attachment, and has no such key when there is
  // none.
  const QJsonArray atts = message.value(QStringLiteral("attachments")).toArray();
  if (!atts.isEmpty())
    preview[QStringLiteral("attachment_kind")] = atts.first().toObject().value(QStringLiteral("kind"));
  c.o[QStringLiteral("last_message")] = preview;
  c.o[QStringLiteral("updated_at")] = now;
  // Updating c as well as the store lets the caller go on changing c.o and save it again without
  // losing this preview.
  c.all[c.index] = c.o;
  sim.data(QStringLiteral("conversations")) = c.all;
  // Strips "_rev" from the returned copy; the stored message keeps it.
  return wire(message);
}

// Matches the lower-case prefix including the slash, so "image/png" gives "image", while
// "application/pdf" or an empty type gives "file".
QString kindFor(const QString& mime) {
  if (mime.startsWith(QLatin1String("image/")))
    return QStringLiteral("image");
  if (mime.startsWith(QLatin1String("audio/")))
    return QStringLiteral("audio");
  if (mime.startsWith(QLatin1String("video/")))
    return QStringLiteral("video");
  return QStringLiteral("file");
}

} // namespace

void registerMessagesRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/messages"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    Conv c = conversation(*s, r, id);
    if (c.refusal)
      return *c.refusal;
    const QJsonArray thread = objectData(*s, kMessages).value(id).toArray();
    // An absent or unreadable cursor both leave this empty, which selects a full read instead of
    // an error.
    const std::optional<qint64> since =
        r.hasQuery(QStringLiteral("since")) ? parseCursor(r.queryValue(QStringLiteral("since"))) : std::nullopt;
    QJsonArray out;
    // The comparison is strict because the cursor's own revision was already delivered: with
    // "rev-5" and messages at 4, 5 and 7, only 7 is sent.
    for (const QJsonValue& m : thread)
      if (!since || m.toObject().value(QStringLiteral("_rev")).toInteger() > *since)
        out.append(wire(m.toObject()));
    // The cursor covers the whole server, not this thread. If the thread ends at 5 but another has
    // reached 9, the client gets "rev-9"; nothing is lost, as the next message appended here gets
    // at least 10.
    const QJsonObject sync{{QStringLiteral("mode"), since ? QStringLiteral("delta") : QStringLiteral("full")},
                           {QStringLiteral("cursor"), cursorFor(newestRevision(*s))}};
    return Response::json(QJsonObject{{QStringLiteral("messages"), out}, {QStringLiteral("sync"), sync}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/seen"), [s](Request& r) {
    Conv c = conversation(*s, r, r.params.value(QStringLiteral("id")));
    if (c.refusal)
      return *c.refusal;
    // Clears only the counter and leaves updated_at alone, so reading a conversation does not make
    // it look recently changed.
    c.o[QStringLiteral("unread_count")] = 0;
    c.all[c.index] = c.o;
    s->data(QStringLiteral("conversations")) = c.all;
    return Response::empty(204);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/send-message"), [s](Request& r) {
    const QJsonObject body = r.object();
    Conv c = conversation(*s, r, body.value(QStringLiteral("conversation_id")).toString());
    if (c.refusal)
      return *c.refusal;
    // Membership was checked against the conversation's own workspace, so this only catches a
    // request whose two ids disagree.
    if (body.value(QStringLiteral("workspace_id")).toString() != c.o.value(QStringLiteral("workspace_id")).toString())
      return Response::error(400, QStringLiteral("workspace_id does not match the conversation"));
    // Tests make the backend refuse the next sends outright, storing nothing.
    if (const int refusals = s->data(QStringLiteral("refused_sends")).toInt(); refusals > 0) {
      // Counts down once per refused send, after the access and workspace checks, so requests
      // rejected by those do not use it up. With 2 stored, the next two sends get 503 and the
      // third goes on.
      s->data(QStringLiteral("refused_sends")) = refusals - 1;
      return Response::error(503, QStringLiteral("sending is unavailable"));
    }
    QJsonArray atts;
    const QString attachmentId = body.value(QStringLiteral("attachment_id")).toString();
    if (!attachmentId.isEmpty()) {
      // An unknown id gives an empty object and a reservation without an upload lacks "data"; both
      // are refused before anything is stored.
      const QJsonObject stored = objectData(*s, kAttachments).value(attachmentId).toObject();
      if (stored.isEmpty() || !stored.contains(QStringLiteral("data")))
        return Response::error(422, QStringLiteral("attachment not uploaded"));
      atts.append(attachmentMeta(stored));
    }
    const QString text = body.value(QStringLiteral("body")).toString();
    // An attachment alone is enough, as is text alone. The text is not trimmed, so a body of
    // spaces counts as text.
    if (text.isEmpty() && atts.isEmpty())
      return Response::error(422, QStringLiteral("empty message"));
    QJsonObject meta;
    // The client's own id is kept in the stored message and comes back in the response; the key is
    // left out when the client sent none.
    if (body.contains(QStringLiteral("client_message_id")))
      meta[QStringLiteral("client_message_id")] = body.value(QStringLiteral("client_message_id"));
    const QJsonObject msg = appendMessage(*s, c,
                                          QJsonObject{{QStringLiteral("sender_type"), QStringLiteral("agent")},
                                                      {QStringLiteral("body"), text},
                                                      {QStringLiteral("sender_id"), c.caller.id},
                                                      {QStringLiteral("sender_name"), userName(*s, c.caller.id)},
                                                      {QStringLiteral("sender_avatar"), QJsonValue::Null},
                                                      {QStringLiteral("attachments"), atts},
                                                      {QStringLiteral("metadata"), meta}});
    const QString action = body.value(QStringLiteral("post_send_action")).toString(QStringLiteral("none"));
    QJsonObject postSend{{QStringLiteral("changed"), false}};
    // Only these two actions change the status. Any other value, including the default "none",
    // leaves the string empty and skips the step below.
    const QString want = action == QLatin1String("resolve")             ? QStringLiteral("resolved")
                         : action == QLatin1String("wait_for_customer") ? QStringLiteral("pending")
                                                                        : QString();
    if (!want.isEmpty()) {
      // The message is already stored by now, so an unchanged status is reported inside a
      // successful response and not as an error.
      if (c.o.value(QStringLiteral("status")).toString() == want) {
        postSend[QStringLiteral("blocked")] = QStringLiteral("no_change");
      } else {
        c.o[QStringLiteral("status")] = want;
        // c.all already contains the preview written by appendMessage, so saving it again with the
        // new status keeps both changes.
        c.all[c.index] = c.o;
        s->data(QStringLiteral("conversations")) = c.all;
        postSend[QStringLiteral("changed")] = true;
        postSend[QStringLiteral("status")] = want;
      }
    }
    return Response::json(QJsonObject{{QStringLiteral("message"), msg}, {QStringLiteral("post_send"), postSend}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"), [s](Request& r) {
    Conv c = conversation(*s, r, r.params.value(QStringLiteral("id")));
    if (c.refusal)
      return *c.refusal;
    const QJsonObject body = r.object();
    const QString text = body.value(QStringLiteral("body")).toString();
    // Trimming serves only this test: text made of blanks is refused, but accepted text is stored
    // with its spaces.
    if (text.trimmed().isEmpty())
      return Response::error(422, QStringLiteral("body is required"));
    // The message is sent as the AI, so the metadata is where the operator who asked for it is
    // recorded.
    QJsonObject meta{{QStringLiteral("attribution"), body.value(QStringLiteral("attribution"))},
                     {QStringLiteral("requested_by"), c.caller.id}};
    if (body.contains(QStringLiteral("locale")))
      meta[QStringLiteral("locale")] = body.value(QStringLiteral("locale"));
    // The stored message is not returned here; the client sees it on its next read of the thread.
    appendMessage(*s, c,
                  QJsonObject{{QStringLiteral("sender_type"), QStringLiteral("ai")},
                              {QStringLiteral("body"), text},
                              {QStringLiteral("sender_name"), QStringLiteral("Demo Shop Assistant")},
                              {QStringLiteral("attachments"), QJsonArray()},
                              {QStringLiteral("metadata"), meta}});
    return ok();
  });

  // Step 1 of an upload: reserve an id for a file of a known size.
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversation-attachments/init"), [s](Request& r) {
    const QJsonObject body = r.object();
    const QString ws = body.value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    // size_bytes has to be a JSON number, because the upload step compares it with the decoded
    // length; the string "12" is refused.
    if (!body.value(QStringLiteral("file_name")).isString() || !body.value(QStringLiteral("mime_type")).isString() ||
        !body.value(QStringLiteral("size_bytes")).isDouble())
      return Response::error(422, QStringLiteral("file_name, mime_type and size_bytes are required"));
    // The backend names attachments by UUID, which is what lets the client keep disk copies.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString mime = body.value(QStringLiteral("mime_type")).toString();
    // Saved without "data", which marks it as reserved but not yet uploaded.
    QJsonObject entry{{QStringLiteral("id"), id},
                      {QStringLiteral("workspace_id"), ws},
                      {QStringLiteral("conversation_id"), body.value(QStringLiteral("conversation_id"))},
                      {QStringLiteral("file_name"), body.value(QStringLiteral("file_name"))},
                      {QStringLiteral("mime_type"), mime},
                      {QStringLiteral("size_bytes"), body.value(QStringLiteral("size_bytes"))},
                      {QStringLiteral("kind"), kindFor(mime)},
                      {QStringLiteral("_owner"), c.id}};
    QJsonObject all = objectData(*s, kAttachments);
    all[id] = entry;
    setObjectData(*s, kAttachments, all);
    return Response::json(QJsonObject{{QStringLiteral("attachment_id"), id}});
  });

  // Step 2: the whole file as Base64 in a JSON body.
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversation-attachments/:id/upload"), [s](Request& r) {
    const QJsonObject body = r.object();
    Caller c = member(*s, r, body.value(QStringLiteral("workspace_id")).toString());
    if (!c)
      return *c.refusal;
    const QString id = r.params.value(QStringLiteral("id"));
    QJsonObject all = objectData(*s, kAttachments);
    QJsonObject entry = all.value(id).toObject();
    // An attachment of another workspace gets the same 404 as an unknown id, so the answer does
    // not reveal that it exists.
    if (entry.isEmpty() || entry.value(QStringLiteral("workspace_id")) != body.value(QStringLiteral("workspace_id")))
      return Response::error(404, QStringLiteral("attachment not found"));
    if (!body.value(QStringLiteral("data")).isString())
      return Response::error(422, QStringLiteral("data is required"));
    // The strict option makes invalid characters fail the request; by default Qt would skip them
    // and return altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(body.value(QStringLiteral("data")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
      return Response::error(422, QStringLiteral("data is not Base64"));
    // Compares the decoded length, not the Base64 text: a 10-byte file arrives as 16 characters
    // but must match a reservation of 10.
    if (decoded.decoded.size() != entry.value(QStringLiteral("size_bytes")).toInteger())
      return Response::error(422, QStringLiteral("size does not match the reservation"));
    // JSON has no type for raw bytes, so they are kept as Base64 and decoded again on download.
    // Adding this key makes the attachment usable in messages.
    entry[QStringLiteral("data")] = QString::fromLatin1(decoded.decoded.toBase64());
    all[id] = entry;
    setObjectData(*s, kAttachments, all);
    return ok();
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/conversation-attachments/:id/file"), [s](Request& r) {
    // The path names no workspace, so the caller is only authenticated here; membership is checked
    // once the entry tells which workspace owns the file.
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QJsonObject entry = objectData(*s, kAttachments).value(r.params.value(QStringLiteral("id"))).toObject();
    if (entry.isEmpty() || !entry.contains(QStringLiteral("data")))
      return Response::error(404, QStringLiteral("attachment not found"));
    if (!isMember(*s, c.id, entry.value(QStringLiteral("workspace_id")).toString()))
      return Response::error(403, QStringLiteral("not a member of this workspace"));
    // The content type is the one declared at reservation; the bytes are not inspected to find it.
    return Response::raw(QByteArray::fromBase64(entry.value(QStringLiteral("data")).toString().toLatin1()),
                         entry.value(QStringLiteral("mime_type")).toString().toUtf8());
  });
}

} // namespace sim
