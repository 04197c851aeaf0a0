/*
 * Handles mail wholly inside the simulator's stored collections, where a thread holds its messages
 * inline. The mailbox routes start with mailbox(), which yields the linked box or a ready refusal;
 * the connection route checks membership alone, so it can report an unlinked box. Changes to an
 * existing thread follow one path: findThread copies it, the handler edits the copy and save
 * writes it back. An upload is staged under a key first, and sending turns that entry into a file
 * with its own id, which the download route then serves.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

// The workspace's linked mailbox: thread pages with search, folders and an older-page
// cursor, one thread, read and star marks, staged uploads, sending (which adds to a thread
// or starts one), attachment bytes and the provider connection. A workspace whose mailbox
// is not linked answers 409 on every mailbox route.
namespace sim {
namespace {

using namespace ops;

const QString kThreads = QStringLiteral("email_threads");
const QString kMailboxes = QStringLiteral("email_mailboxes");
const QString kFiles = QStringLiteral("email_files");
const QString kStaged = QStringLiteral("email_staged");
// Equal to 25 * 1024 * 1024 bytes. It is compared with the raw body, before base64 makes it
// longer, and a file of exactly this size is accepted.
constexpr qint64 kMaxStaged = 26'214'400;

// Tests true only when no refusal is set. Handlers must check that first and return *refusal
// otherwise, because box is left empty when membership fails.
struct Mailbox {
  Caller caller;
  QJsonObject box;
  std::optional<Response> refusal;
  explicit operator bool() const { return !refusal; }
};

// Membership is checked before the box, so a caller who is not admitted gets the refusal from
// member() and not the 409. A workspace without a box entry reads as an empty object, so it counts
// as not connected.
Mailbox mailbox(BackendSim& sim, const Request& r) {
  Mailbox m;
  const QString ws = r.params.value(QStringLiteral("ws"));
  m.caller = member(sim, r, ws);
  if (!m.caller) {
    m.refusal = m.caller.refusal;
    return m;
  }
  m.box = objectData(sim, kMailboxes).value(ws).toObject();
  if (!m.box.value(QStringLiteral("connected")).toBool())
    m.refusal = Response::error(409, QStringLiteral("no mailbox is linked to this workspace"));
  return m;
}

// Takes the greatest sent_at, so messages may be stored in whatever order. Times are compared as
// text and need one common format; a thread without messages gives an empty string.
QString lastMessageAt(const QJsonObject& thread) {
  QString top;
  for (const QJsonValue& v : thread.value(QStringLiteral("messages")).toArray())
    top = std::max(top, v.toObject().value(QStringLiteral("sent_at")).toString());
  return top;
}

// Builds the list row from a fixed set of keys, so workspace_id and the message bodies stay out. A
// key the thread lacks is undefined, and inserting that leaves the key out of the result.
QJsonObject summary(const QJsonObject& thread) {
  QJsonObject out;
  for (const char* key : {"id", "provider", "subject", "participants", "is_read", "is_starred", "labels"})
    out.insert(QLatin1String(key), thread.value(QLatin1String(key)));
  const QJsonArray messages = thread.value(QStringLiteral("messages")).toArray();
  // A thread without messages reports null here, not an empty text.
  out.insert(QStringLiteral("last_message_at"),
             messages.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(lastMessageAt(thread)));
  QString snippet;
  QString at;
  for (const QJsonValue& v : messages) {
    const QJsonObject m = v.toObject();
    // With >=, the later array entry wins when two messages have the same time, and a message
    // without sent_at can still supply the snippet while no dated one has been seen.
    if (m.value(QStringLiteral("sent_at")).toString() >= at) {
      at = m.value(QStringLiteral("sent_at")).toString();
      snippet = m.value(QStringLiteral("snippet")).toString();
    }
  }
  out.insert(QStringLiteral("last_message_snippet"), snippet);
  return out;
}

// Looks for q, ignoring case, in the subject, then the participants, then the messages, and stops
// at the first hit. An empty q matches every thread. html_body is searched as raw markup, so a tag
// name can match too.
bool matches(const QJsonObject& thread, const QString& q) {
  if (q.isEmpty())
    return true;
  const auto has = [&q](const QJsonValue& v) { return v.isString() && v.toString().contains(q, Qt::CaseInsensitive); };
  if (has(thread.value(QStringLiteral("subject"))))
    return true;
  // A participant may be a plain address or an object with email and name. The conversion of a
  // plain text to an object gives an empty one, so the extra tests simply fail.
  for (const QJsonValue& p : thread.value(QStringLiteral("participants")).toArray())
    if (has(p) || has(p.toObject().value(QStringLiteral("email"))) || has(p.toObject().value(QStringLiteral("name"))))
      return true;
  for (const QJsonValue& v : thread.value(QStringLiteral("messages")).toArray()) {
    const QJsonObject m = v.toObject();
    for (const char* key : {"from_address", "text_body", "html_body", "snippet"})
      if (has(m.value(QLatin1String(key))))
        return true;
  }
  return false;
}

// Newest first; equal times by id. The cursor names the last row handed out.
bool newer(const QJsonObject& a, const QJsonObject& b) {
  const QString ta = lastMessageAt(a), tb = lastMessageAt(b);
  if (ta != tb)
    return ta > tb;
  return a.value(QStringLiteral("id")).toString() < b.value(QStringLiteral("id")).toString();
}

// Holds both sort keys of newer, because the time alone could not tell where to resume among
// threads with equal times.
QString cursorOf(const QJsonObject& thread) {
  return lastMessageAt(thread) + QLatin1Char('~') + thread.value(QStringLiteral("id")).toString();
}

// Must mirror the order in newer, or pages would skip or repeat threads. Given (T3,a), (T2,b),
// (T2,c) and a limit of 2, the cursor is "T2~b"; the next page takes c, which has the same time
// and a greater id. The split is at the last '~', so thread ids must not contain one.
bool afterCursor(const QJsonObject& thread, const QString& cursor) {
  const qsizetype at = cursor.lastIndexOf(QLatin1Char('~'));
  const QString t = cursor.left(at), id = cursor.mid(at + 1);
  const QString mine = lastMessageAt(thread);
  return mine < t || (mine == t && thread.value(QStringLiteral("id")).toString() > id);
}

// Carries a copy of the whole collection next to the thread, because save needs both. An index of
// -1 means not found.
struct FoundThread {
  QJsonArray all;
  qsizetype index = -1;
  QJsonObject thread;
};

// Both id and workspace must match, so a thread of another workspace is reported as not found.
FoundThread findThread(BackendSim& sim, const QString& ws, const QString& id) {
  FoundThread f;
  f.all = sim.array(kThreads);
  for (qsizetype i = 0; i < f.all.size(); ++i) {
    const QJsonObject t = f.all.at(i).toObject();
    if (t.value(QStringLiteral("id")).toString() == id && t.value(QStringLiteral("workspace_id")).toString() == ws) {
      f.index = i;
      f.thread = t;
      break;
    }
  }
  return f;
}

// Needs an index of 0 or more, so callers test for a missing thread first. It replaces the whole
// collection with the copy from findThread; changes made to the collection in between would be
// lost.
void save(BackendSim& sim, FoundThread& f) {
  f.all[f.index] = f.thread;
  sim.data(kThreads) = f.all;
}

QJsonArray messagesOf(const QJsonObject& thread) {
  QJsonArray out;
  for (const QJsonValue& v : thread.value(QStringLiteral("messages")).toArray())
    out.append(wire(v.toObject()));
  return out;
}

// Separates "no addresses" from "malformed". Missing or null gives an empty list, while a value
// that is no array, or one blank or non-text entry, gives nullopt. Accepted entries are returned
// untrimmed.
std::optional<QJsonArray> addressList(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull())
    return QJsonArray{};
  if (!v.isArray())
    return std::nullopt;
  for (const QJsonValue& e : v.toArray())
    if (!e.isString() || e.toString().trimmed().isEmpty())
      return std::nullopt;
  return v.toArray();
}

// Whitespace is collapsed before the cut, so line breaks and indentation do not use up the 140
// characters.
QString snippetOf(const QString& text) { return text.simplified().left(140); }

} // namespace

void registerMailRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/plugins/gmail/connection"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QJsonObject box = objectData(*s, kMailboxes).value(ws).toObject();
    // Null means that the workspace has no box at all. A box that exists but is not connected is
    // still described, with its connected and status values.
    if (box.isEmpty())
      return Response::json(QJsonObject{{QStringLiteral("connection"), QJsonValue::Null}});
    return Response::json(
        QJsonObject{{QStringLiteral("connection"),
                     QJsonObject{{QStringLiteral("connected"), box.value(QStringLiteral("connected"))},
                                 {QStringLiteral("email_address"), box.value(QStringLiteral("email_address"))},
                                 {QStringLiteral("status"), box.value(QStringLiteral("status"))}}}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/threads"), [s](Request& r) {
    Mailbox m = mailbox(*s, r);
    if (!m)
      return *m.refusal;
    const QString ws = r.params.value(QStringLiteral("ws"));
    bool limitOk = true;
    // A text that is no number clears limitOk, so "ten" is refused just like 0 and 101. The lower
    // bound of 1 also keeps the limit - 1 index below valid.
    const int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt(&limitOk) : 50;
    if (!limitOk || limit < 1 || limit > 100)
      return Response::error(400, QStringLiteral("limit must be 1 to 100"));
    const QString q = r.queryValue(QStringLiteral("q")).trimmed();
    const bool unread = r.queryValue(QStringLiteral("unread")) == QLatin1String("true");
    const bool starred = r.queryValue(QStringLiteral("starred")) == QLatin1String("true");
    const QString before = r.queryValue(QStringLiteral("before"));
    if (!before.isEmpty() && !before.contains(QLatin1Char('~')))
      return Response::error(400, QStringLiteral("bad cursor"));

    QList<QJsonObject> rows;
    for (const QJsonValue& v : s->array(kThreads)) {
      const QJsonObject t = v.toObject();
      if (t.value(QStringLiteral("workspace_id")).toString() != ws)
        continue;
      // A thread without is_read counts as read and is left out of the unread list; one without
      // is_starred counts as not starred.
      if (unread && t.value(QStringLiteral("is_read")).toBool(true))
        continue;
      if (starred && !t.value(QStringLiteral("is_starred")).toBool())
        continue;
      // Search and filters run before paging, and the cursor stores only a position. The client
      // must therefore repeat the same q, unread and starred values for the next page.
      if (!matches(t, q) || (!before.isEmpty() && !afterCursor(t, before)))
        continue;
      rows.append(t);
    }
    // Rows still holds every match after the cursor, so it has to be sorted before the cut to the
    // limit.
    std::stable_sort(rows.begin(), rows.end(), newer);
    QJsonArray out;
    for (qsizetype i = 0; i < rows.size() && i < limit; ++i)
      out.append(summary(rows.at(i)));
    QJsonObject page{{QStringLiteral("threads"), out}};
    // A cursor is given only when more rows remain. With a limit of 50, exactly 50 rows end the
    // list; with 51, the cursor names the row at index 49 and the next page starts with the last
    // one.
    if (rows.size() > limit)
      page.insert(QStringLiteral("next_before"), cursorOf(rows.at(limit - 1)));
    return Response::json(page);
  });

  // Fetching a thread does not mark it as read; the separate read route does that.
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/threads/:id"), [s](Request& r) {
    Mailbox m = mailbox(*s, r);
    if (!m)
      return *m.refusal;
    FoundThread f = findThread(*s, r.params.value(QStringLiteral("ws")), r.params.value(QStringLiteral("id")));
    if (f.index < 0)
      return Response::error(404, QStringLiteral("thread not found"));
    return Response::json(
        QJsonObject{{QStringLiteral("thread"), summary(f.thread)}, {QStringLiteral("messages"), messagesOf(f.thread)}});
  });

  // Builds the handler for both flag routes. The request key and the stored field can differ: star
  // reads "starred" and writes "is_starred". The inner lambda copies both strings, since it runs
  // long after the arguments of this call are gone.
  const auto mark = [s](const QString& bodyKey, const QString& field) {
    return [s, bodyKey, field](Request& r) {
      Mailbox m = mailbox(*s, r);
      if (!m)
        return *m.refusal;
      const QJsonValue flag = r.object().value(bodyKey);
      // The value is required and works both ways: false marks a thread unread or removes its
      // star.
      if (!flag.isBool())
        return Response::error(400, bodyKey + QStringLiteral(" must be a boolean"));
      FoundThread f = findThread(*s, r.params.value(QStringLiteral("ws")), r.params.value(QStringLiteral("id")));
      if (f.index < 0)
        return Response::error(404, QStringLiteral("thread not found"));
      f.thread[field] = flag;
      // The read mark is also set on every message, so thread and messages agree. A star belongs
      // to the thread alone.
      if (field == QLatin1String("is_read")) {
        QJsonArray messages = f.thread.value(QStringLiteral("messages")).toArray();
        for (qsizetype i = 0; i < messages.size(); ++i) {
          QJsonObject msg = messages.at(i).toObject();
          msg[QStringLiteral("is_read")] = flag;
          messages[i] = msg;
        }
        // The array edited above is a copy, so it has to be put back before the save.
        f.thread[QStringLiteral("messages")] = messages;
      }
      save(*s, f);
      return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
    };
  };
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/threads/:id/read"),
            mark(QStringLiteral("is_read"), QStringLiteral("is_read")));
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/threads/:id/star"),
            mark(QStringLiteral("starred"), QStringLiteral("is_starred")));

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/attachments"), [s](Request& r) {
    Mailbox m = mailbox(*s, r);
    if (!m)
      return *m.refusal;
    // The comparison is exact, so the same type followed by a parameter also gets 415.
    if (r.header("Content-Type") != "application/octet-stream")
      return Response::error(415, QStringLiteral("the body must be application/octet-stream"));
    const QString filename = r.queryValue(QStringLiteral("filename"));
    const QString type = r.queryValue(QStringLiteral("content_type"));
    if (filename.isEmpty() || type.isEmpty())
      return Response::error(400, QStringLiteral("filename and content_type are required"));
    if (r.body.isEmpty())
      return Response::error(422, QStringLiteral("empty file"));
    if (r.body.size() > kMaxStaged)
      return Response::error(413, QStringLiteral("file too large"));
    // A fresh key per upload lets two files with the same name be staged side by side.
    const QString key = QStringLiteral("mail-staged/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject staged = objectData(*s, kStaged);
    // The bytes are kept as base64 because a JSON value cannot hold raw binary. The workspace is
    // recorded so that sending can reject a key staged elsewhere.
    staged.insert(key, QJsonObject{{QStringLiteral("workspace_id"), r.params.value(QStringLiteral("ws"))},
                                   {QStringLiteral("filename"), filename},
                                   {QStringLiteral("content_type"), type},
                                   {QStringLiteral("data"), QString::fromLatin1(r.body.toBase64())}});
    setObjectData(*s, kStaged, staged);
    return Response::json(QJsonObject{{QStringLiteral("storage_key"), key},
                                      {QStringLiteral("filename"), filename},
                                      {QStringLiteral("content_type"), type},
                                      {QStringLiteral("size_bytes"), qint64(r.body.size())}},
                          201);
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/attachments/:id"), [s](Request& r) {
    Mailbox m = mailbox(*s, r);
    if (!m)
      return *m.refusal;
    const QJsonObject file = objectData(*s, kFiles).value(r.params.value(QStringLiteral("id"))).toObject();
    if (file.isEmpty())
      return Response::error(404, QStringLiteral("attachment not found"));
    return Response::raw(QByteArray::fromBase64(file.value(QStringLiteral("data")).toString().toLatin1()),
                         file.value(QStringLiteral("content_type")).toString().toUtf8());
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), [s](Request& r) {
    Mailbox m = mailbox(*s, r);
    if (!m)
      return *m.refusal;
    const QString ws = r.params.value(QStringLiteral("ws"));
    const QJsonObject body = r.object();
    const std::optional<QJsonArray> to = addressList(body.value(QStringLiteral("to")));
    const std::optional<QJsonArray> cc = addressList(body.value(QStringLiteral("cc")));
    const std::optional<QJsonArray> bcc = addressList(body.value(QStringLiteral("bcc")));
    // A malformed list gives 400, while a valid but empty "to" gives 422 below. Recipients in cc
    // or bcc alone are not enough.
    if (!to || !cc || !bcc)
      return Response::error(400, QStringLiteral("addresses must be lists of texts"));
    if (to->isEmpty())
      return Response::error(422, QStringLiteral("at least one recipient is required"));
    if (!body.value(QStringLiteral("subject")).isString() || !body.value(QStringLiteral("text_body")).isString())
      return Response::error(400, QStringLiteral("subject and text_body are required"));

    // Staged files become the message's attachments, downloadable from the mailbox.
    QJsonObject staged = objectData(*s, kStaged);
    // Both objects are local copies until the end of the handler, so an error return on the way
    // leaves the stored uploads and files unchanged.
    QJsonObject files = objectData(*s, kFiles);
    QJsonArray attachments;
    for (const QJsonValue& v : body.value(QStringLiteral("attachments")).toArray()) {
      // The send body spells this key "storageKey", while the upload reply calls it "storage_key".
      const QString key = v.toObject().value(QStringLiteral("storageKey")).toString();
      const QJsonObject stored = staged.value(key).toObject();
      // An unknown key and a key from another workspace get the same answer. One bad attachment
      // refuses the whole mail.
      if (stored.isEmpty() || stored.value(QStringLiteral("workspace_id")).toString() != ws)
        return Response::error(422, QStringLiteral("unknown staged attachment"));
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // Decoded only to count the real bytes; the base64 text is about a third longer. The file
      // entry keeps the encoded form.
      const QByteArray data = QByteArray::fromBase64(stored.value(QStringLiteral("data")).toString().toLatin1());
      files.insert(id, QJsonObject{{QStringLiteral("data"), stored.value(QStringLiteral("data"))},
                                   {QStringLiteral("content_type"), stored.value(QStringLiteral("content_type"))}});
      attachments.append(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("filename"), stored.value(QStringLiteral("filename"))},
                                     {QStringLiteral("content_type"), stored.value(QStringLiteral("content_type"))},
                                     {QStringLiteral("size_bytes"), qint64(data.size())},
                                     {QStringLiteral("download_path"), QStringLiteral("/api/email-inbox/") + ws +
                                                                           QStringLiteral("/attachments/") + id}});
    }

    const QString text = body.value(QStringLiteral("text_body")).toString();
    // One message object serves both the reply and the new thread. It starts as read because the
    // user wrote it, and it is not stored until the thread has been settled below.
    const QJsonObject message{{QStringLiteral("id"), newId(QStringLiteral("em-"))},
                              {QStringLiteral("direction"), QStringLiteral("outbound")},
                              {QStringLiteral("from_address"), m.box.value(QStringLiteral("email_address"))},
                              {QStringLiteral("to_addresses"), *to},
                              {QStringLiteral("cc_addresses"), *cc},
                              {QStringLiteral("bcc_addresses"), *bcc},
                              {QStringLiteral("text_body"), text},
                              {QStringLiteral("html_body"), QJsonValue::Null},
                              {QStringLiteral("snippet"), snippetOf(text)},
                              {QStringLiteral("is_read"), true},
                              {QStringLiteral("delivery_status"), QStringLiteral("sent")},
                              {QStringLiteral("sent_at"), nowIso()},
                              {QStringLiteral("attachments"), attachments}};

    // A text must name an existing thread, and an unknown one gives 404 instead of starting a new
    // thread. Missing, null or another type starts one.
    const QJsonValue threadId = body.value(QStringLiteral("thread_id"));
    QString id;
    if (threadId.isString()) {
      FoundThread f = findThread(*s, ws, threadId.toString());
      if (f.index < 0)
        return Response::error(404, QStringLiteral("thread not found"));
      // A reply only adds a message: the thread keeps its own subject, whatever the body says. Its
      // place in the list moves without further work, since the last message time is worked out on
      // reading.
      QJsonArray messages = f.thread.value(QStringLiteral("messages")).toArray();
      messages.append(message);
      f.thread[QStringLiteral("messages")] = messages;
      save(*s, f);
      id = f.thread.value(QStringLiteral("id")).toString();
    } else {
      id = newId(QStringLiteral("et-"));
      // Only the "to" addresses become participants, as plain texts; cc and bcc stay on the
      // message.
      QJsonArray participants;
      for (const QJsonValue& a : *to)
        participants.append(a);
      QJsonArray all = s->array(kThreads);
      all.append(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("workspace_id"), ws},
                             {QStringLiteral("provider"), m.box.value(QStringLiteral("provider"))},
                             {QStringLiteral("subject"), body.value(QStringLiteral("subject"))},
                             {QStringLiteral("labels"), QJsonArray{QStringLiteral("SENT")}},
                             {QStringLiteral("is_read"), true},
                             {QStringLiteral("is_starred"), false},
                             {QStringLiteral("participants"), participants},
                             {QStringLiteral("messages"), QJsonArray{message}}});
      s->data(kThreads) = all;
    }
    // Staged entries are removed here and not in the loop that reads them, so a key listed twice
    // in one mail is found both times and gives two files. After this the key is used up, and a
    // later mail that names it gets 422.
    for (const QJsonValue& v : body.value(QStringLiteral("attachments")).toArray())
      staged.remove(v.toObject().value(QStringLiteral("storageKey")).toString());
    setObjectData(*s, kStaged, staged);
    setObjectData(*s, kFiles, files);
    return Response::json(QJsonObject{{QStringLiteral("thread_id"), id},
                                      {QStringLiteral("message_id"), message.value(QStringLiteral("id"))}},
                          202);
  });
}

} // namespace sim
