/*
 * Plays out call-center and website activity by editing the simulator's stored JSON one simulated
 * second at a time. start() moves the stored demo data to the present and sets the first due
 * times; after that catchUp() runs step() for each whole second that has passed, and step() lets
 * callers and visitors arrive and advances those already there. The rows live in sim_, while
 * calls_ and visitors_ hold only the plans: when each one is due to do something next. A pass
 * copies an array out, edits the copy and writes it back, so helpers called during a pass must not
 * write that same array. catchUp() does nothing until start() has run.
 */
#include "traffic/Traffic.h"

#include "BackendSim.h"
#include "realtime/RealtimeServer.h"
#include "routes/OperatorSupport.h"
#include "traffic/TrafficPools.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace sim {
namespace {
using namespace ops;

const QString kCalls = QStringLiteral("calls");
const QString kQueue = QStringLiteral("call_queue");
const QString kCenter = QStringLiteral("call_center");
const QString kVisitors = QStringLiteral("visitors");
const QString kHistory = QStringLiteral("page_history");

// Missing, null or unreadable values give an invalid date, so callers test isValid() or rely on
// how invalid dates compare.
QDateTime dateOf(const QJsonValue& v) { return QDateTime::fromString(v.toString(), Qt::ISODateWithMs); }

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QJsonValue textOrNull(const QString& s) { return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); }

// Moves dates so that `newest` lands on `to`, keeping their order and squeezing their spread
// into ten minutes at most.
std::function<QDateTime(const QDateTime&)> present(const QJsonArray& list, const QDateTime& newest, const QDateTime& to,
                                                   const QString& key = QStringLiteral("created_at")) {
  // Entries without a readable date are skipped, so they cannot stretch the span.
  QDateTime oldest = newest;
  for (const QJsonValue& v : list)
    if (const QDateTime d = dateOf(v.toObject().value(key)); d.isValid())
      oldest = std::min(oldest, d);
  // The span is measured over `key` alone. Other dates passed to the result are scaled by the same
  // factor and may land more than ten minutes back.
  const double span = double(oldest.msecsTo(newest));
  // A span of 20 minutes gives 600000 / 1200000 = 0.5, so an entry 20 minutes older than the
  // newest lands 10 minutes before `to`. Shorter spans keep their size, and a zero span never
  // reaches the division.
  const double squeeze = span > 600000 ? 600000 / span : 1;
  return
      [newest, to, squeeze](const QDateTime& d) { return to.addMSecs(-qint64(double(d.msecsTo(newest)) * squeeze)); };
}
} // namespace

// The simulator becomes the QObject parent and so deletes this object. The object name set here is
// the one of() searches for; the two must stay equal or of() would create a second instance.
Traffic::Traffic(BackendSim& sim) : QObject(&sim), sim_(sim) {
  setObjectName(QStringLiteral("traffic"));
  now = [] { return QDateTime::currentDateTimeUtc(); };
}

// Defined here because the header only forward-declares QTimer, and unique_ptr needs the full type
// to delete it.
Traffic::~Traffic() = default;

Traffic* Traffic::of(BackendSim& sim) {
  if (auto* t = sim.findChild<Traffic*>(QStringLiteral("traffic"), Qt::FindDirectChildrenOnly))
    return t;
  return new Traffic(sim);
}

// Converts to UTC first, because the trailing Z is plain text in the format and would be untrue
// for a local time.
QString Traffic::iso(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

// Picks evenly between base * low and base * high, the upper end excluded: spread(45, 0.6, 1.4)
// gives 27 up to just under 63.
double Traffic::spread(double base, double low, double high) {
  return base * (low + (high - low) * rng_.generateDouble());
}

// A second call while running changes nothing, so the demo data is not shifted again and no second
// crowd arrives.
void Traffic::start(bool live) {
  if (running_)
    return;
  running_ = true;
  const QDateTime t = now().toUTC();
  clock_ = t;
  // Must come before the crowd below: it shifts the dates of all visitors in the workspace and
  // gives those not offline a plan with no leaving time.
  rebase(t);
  // The first caller comes sooner than later ones: 45 * 0.2 to 45 * 0.6, so 9 to 27 seconds after
  // the start.
  nextCaller_ = t.addMSecs(qint64(spread(rhythm.callEvery, 0.2, 0.6) * 1000));
  nextVisitor_ = t.addMSecs(qint64(spread(rhythm.visitorEvery, 0.6, 1.4) * 1000));
  // Each arrival is dated up to 599 seconds back, and its plan counts from that date, so some of
  // the crowd may be due to move or leave at the very first step.
  for (int i = 0; i < rhythm.crowdAtStart; ++i)
    arriveVisitor(t.addSecs(-qint64(rng_.bounded(600))));
  // Without the timer the scene moves only when someone calls catchUp().
  if (live) {
    timer_ = std::make_unique<QTimer>();
    connect(timer_.get(), &QTimer::timeout, this, [this] { catchUp(); });
    timer_->start(1000);
  }
}

// Only halts the clock. Rows and plans stay as they are, and the next start() sets the clock anew.
void Traffic::stop() {
  running_ = false;
  timer_.reset();
}

void Traffic::catchUp() {
  if (!running_)
    return;
  const QDateTime target = now().toUTC();
  // After a gap beyond the limit the clock jumps forward, so five hours away replays only the last
  // 3600 seconds. This bounds the work of one call.
  if (clock_.msecsTo(target) > qint64(rhythm.catchUpLimit * 1000))
    clock_ = target.addMSecs(-qint64(rhythm.catchUpLimit * 1000));
  // Only whole seconds are played and the rest waits for the next call: 2.7 seconds make two steps
  // and leave 0.7. If `now` goes backwards, the loop does not run.
  while (clock_.addSecs(1) <= target) {
    clock_ = clock_.addSecs(1);
    step(clock_);
  }
}

void Traffic::step(const QDateTime& t) {
  if (t >= nextCaller_) {
    // Counts queue entries by the id prefix that arriveCaller() gives, so entries with other ids
    // do not use up maxWaiting.
    int waiting = 0;
    for (const QJsonValue& v : sim_.array(kQueue))
      waiting += v.toObject().value(QStringLiteral("call_session_id")).toString().startsWith(QLatin1String("call-t"));
    if (waiting < rhythm.maxWaiting)
      arriveCaller(t);
    // Set anew even when the queue was full, and counted from t rather than from the missed due
    // time, so callers held back do not pile up and arrive in a burst.
    nextCaller_ = t.addMSecs(qint64(spread(rhythm.callEvery, 0.6, 1.4) * 1000));
  }
  advanceCalls(t);
  if (t >= nextVisitor_) {
    // Idle visitors still count as present; only offline ones free a place.
    int present = 0;
    for (const QJsonValue& v : sim_.array(kVisitors))
      present += v.toObject().value(QStringLiteral("status")).toString() != QLatin1String("offline");
    if (present < rhythm.maxVisitors)
      arriveVisitor(t);
    nextVisitor_ = t.addMSecs(qint64(spread(rhythm.visitorEvery, 0.6, 1.4) * 1000));
  }
  advanceVisitors(t);
}

// The demo's waiting calls and visitors, moved to the present with their spacing kept.
void Traffic::rebase(const QDateTime& t) {
  QJsonArray queue = sim_.array(kQueue);
  QJsonArray calls = sim_.array(kCalls);
  // An invalid QDateTime sorts before every valid one, so std::max takes the first readable date,
  // and `newest` stays invalid when there is none.
  QDateTime newest;
  for (const QJsonValue& v : queue)
    newest = std::max(newest, dateOf(v.toObject().value(QStringLiteral("created_at"))));
  if (newest.isValid()) {
    // The newest entry lands 40 seconds before t. If the oldest was 15 minutes older, it lands 10
    // minutes before that one.
    const auto moved = present(queue, newest, t.addSecs(-40));
    for (qsizetype i = 0; i < queue.size(); ++i) {
      QJsonObject e = queue.at(i).toObject();
      const QString at = iso(moved(dateOf(e.value(QStringLiteral("created_at")))));
      e[QStringLiteral("created_at")] = at;
      queue[i] = e;
      // The call gets the very same time text as its queue entry, so the two records agree on when
      // the wait began.
      const qsizetype c = indexOf(calls, e.value(QStringLiteral("call_session_id")).toString());
      if (c >= 0) {
        QJsonObject call = calls.at(c).toObject();
        call[QStringLiteral("created_at")] = at;
        calls[c] = call;
      }
    }
    sim_.data(kQueue) = queue;
    sim_.data(kCalls) = calls;
  }

  QJsonArray visitors = sim_.array(kVisitors);
  newest = QDateTime();
  for (const QJsonValue& v : visitors)
    if (v.toObject().value(QStringLiteral("workspace_id")).toString() == workspaceId)
      newest = std::max(newest, dateOf(v.toObject().value(QStringLiteral("last_activity_at"))));
  // With no dated visitor in this workspace there is nothing to anchor the shift to, so the rows
  // and histories stay untouched and no plans are made.
  if (!newest.isValid())
    return;
  const auto toPresent = present(visitors, newest, t.addSecs(-5), QStringLiteral("last_activity_at"));
  // Null or unreadable dates pass through unchanged instead of turning into a made-up time.
  const auto moved = [&toPresent](const QJsonValue& v) {
    const QDateTime d = dateOf(v);
    return d.isValid() ? QJsonValue(iso(toPresent(d))) : v;
  };
  QJsonObject histories = objectData(sim_, kHistory);
  // Visitors of other workspaces are left alone. Offline ones here get new dates but no plan, so
  // advanceVisitors() never touches them.
  for (qsizetype i = 0; i < visitors.size(); ++i) {
    QJsonObject o = visitors.at(i).toObject();
    if (o.value(QStringLiteral("workspace_id")).toString() != workspaceId)
      continue;
    const QString id = o.value(QStringLiteral("id")).toString();
    o[QStringLiteral("last_activity_at")] = moved(o.value(QStringLiteral("last_activity_at")));
    o[QStringLiteral("started_at")] = moved(o.value(QStringLiteral("started_at")));
    visitors[i] = o;
    QJsonObject h = histories.value(id).toObject();
    QJsonArray items = h.value(QStringLiteral("items")).toArray();
    // Tracks the highest view id in the history, so the plan can number the next page view one
    // above it; with no views, numbering starts at 1.
    qint64 lastView = 0;
    for (qsizetype k = 0; k < items.size(); ++k) {
      QJsonObject item = items.at(k).toObject();
      item[QStringLiteral("viewed_at")] = moved(item.value(QStringLiteral("viewed_at")));
      lastView = std::max(lastView, qint64(item.value(QStringLiteral("id")).toDouble()));
      items[k] = item;
    }
    h[QStringLiteral("items")] = items;
    QJsonObject entry = h.value(QStringLiteral("entry")).toObject();
    entry[QStringLiteral("landed_at")] = moved(entry.value(QStringLiteral("landed_at")));
    h[QStringLiteral("entry")] = entry;
    // `current` is optional, so it is moved only when it is there and is not created.
    if (h.value(QStringLiteral("current")).isObject()) {
      QJsonObject current = h.value(QStringLiteral("current")).toObject();
      current[QStringLiteral("viewed_at")] = moved(current.value(QStringLiteral("viewed_at")));
      h[QStringLiteral("current")] = current;
    }
    histories[id] = h;
    // The demo's own visitors stay and browse.
    if (o.value(QStringLiteral("status")).toString() != QLatin1String("offline"))
      visitors_.insert(id, VisitorPlan{t.addMSecs(qint64(spread(rhythm.browseEvery, 0.4, 1.6) * 1000)), std::nullopt,
                                       std::nullopt, lastView + 1});
  }
  sim_.data(kVisitors) = visitors;
  setObjectData(sim_, kHistory, histories);
}

// Ids number the events within one call, so the second event of call-t3 is call-t3-e2. It stores
// only the call-center object, which lets advanceCalls() call it while holding edited copies of
// the calls and the queue.
void Traffic::addEvent(const QString& callId, const QString& type, const QString& actor, const QDateTime& t) {
  QJsonObject center = objectData(sim_, kCenter);
  QJsonObject events = center.value(QStringLiteral("events")).toObject();
  QJsonArray list = events.value(callId).toArray();
  list.append(QJsonObject{{QStringLiteral("id"), callId + QStringLiteral("-e") + QString::number(list.size() + 1)},
                          {QStringLiteral("event_type"), type},
                          {QStringLiteral("actor_type"), actor},
                          {QStringLiteral("created_at"), iso(t)}});
  events[callId] = list;
  center[QStringLiteral("events")] = events;
  setObjectData(sim_, kCenter, center);
}

void Traffic::arriveCaller(const QDateTime& t) {
  const QList<pools::Caller>& callers = pools::callers();
  const pools::Caller& who = callers.at(int(rng_.bounded(int(callers.size()))));
  // The modulo keeps the caller's page index inside the list whatever the size of the page pool.
  const pools::Page& page = pools::pages().at(who.page % pools::pages().size());
  // The serial is shared with visitors, so call numbers are unique but may have gaps. step()
  // counts waiting callers by this prefix, so change both together.
  const QString id = QStringLiteral("call-t%1").arg(++serial_);
  // One call in four is video.
  const bool video = rng_.bounded(4) == 0;
  // The caller is one of the visitors on the site when there is one.
  QString session;
  QJsonArray visitors = sim_.array(kVisitors);
  QStringList online;
  for (const QJsonValue& v : visitors)
    if (v.toObject().value(QStringLiteral("workspace_id")).toString() == workspaceId &&
        v.toObject().value(QStringLiteral("status")).toString() == QLatin1String("online"))
      online.append(v.toObject().value(QStringLiteral("id")).toString());
  // With nobody online the call gets a fresh session id that matches no visitor row.
  session = online.isEmpty() ? uuid() : online.at(int(rng_.bounded(int(online.size()))));
  // Six in ten callers have priority 0; the rest get 1, 2 or 3, as the upper bound is excluded.
  const int priority = rng_.bounded(10) < 6 ? 0 : int(rng_.bounded(1, 4));

  QJsonArray calls = sim_.array(kCalls);
  calls.append(QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("workspace_id"), workspaceId},
                           {QStringLiteral("state"), QStringLiteral("queued")},
                           {QStringLiteral("call_type"), video ? QStringLiteral("video") : QStringLiteral("voice")},
                           {QStringLiteral("visitor_name"), textOrNull(who.name)},
                           {QStringLiteral("visitor_email"), textOrNull(who.email)},
                           {QStringLiteral("visitor_phone"), textOrNull(who.phone)},
                           {QStringLiteral("subject"), textOrNull(who.subject)},
                           {QStringLiteral("page_url"), page.url},
                           {QStringLiteral("page_title"), page.title},
                           {QStringLiteral("created_at"), iso(t)},
                           {QStringLiteral("ended_at"), QJsonValue::Null},
                           {QStringLiteral("duration_seconds"), QJsonValue::Null},
                           {QStringLiteral("end_reason"), QJsonValue::Null},
                           {QStringLiteral("visitor_session_id"), session},
                           {QStringLiteral("contact_id"), QJsonValue::Null},
                           {QStringLiteral("assigned_agent_id"), QJsonValue::Null},
                           {QStringLiteral("transfer_from_agent_id"), QJsonValue::Null},
                           {QStringLiteral("transfer_reason"), QJsonValue::Null},
                           {QStringLiteral("metadata"), QJsonObject()}});
  sim_.data(kCalls) = calls;
  QJsonArray queue = sim_.array(kQueue);
  // call_session_id is the link back to the call: advanceCalls() finds the entry by it, and it
  // must equal the call's id.
  queue.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("q-t%1").arg(serial_)},
                           {QStringLiteral("call_session_id"), id},
                           {QStringLiteral("state"), QStringLiteral("queued")},
                           {QStringLiteral("channel"), video ? QStringLiteral("video") : QStringLiteral("voice")},
                           {QStringLiteral("priority"), priority},
                           {QStringLiteral("created_at"), iso(t)},
                           {QStringLiteral("visitor_session_id"), session},
                           {QStringLiteral("contact_id"), QJsonValue::Null},
                           {QStringLiteral("conversation_id"), QJsonValue::Null},
                           {QStringLiteral("offered_to_user_id"), QJsonValue::Null},
                           {QStringLiteral("assigned_agent_id"), QJsonValue::Null}});
  sim_.data(kQueue) = queue;
  addEvent(id, QStringLiteral("call_requested"), QStringLiteral("visitor"), t);
  addEvent(id, QStringLiteral("call_queued"), QStringLiteral("system"), t);

  CallPlan plan;
  // With the default rhythm a colleague picks up after 42 to 98 seconds, well before the 300
  // second limit, so only callers without a colleague time run into it.
  plan.giveUpAt = t.addMSecs(qint64(rhythm.giveUpAfter * 1000));
  if (rng_.generateDouble() < rhythm.colleagueShare)
    plan.colleagueAt = t.addMSecs(qint64(spread(rhythm.colleagueAfter, 0.6, 1.4) * 1000));
  calls_.insert(id, plan);
  ++callersArrived_;
}

void Traffic::advanceCalls(const QDateTime& t) {
  if (calls_.isEmpty())
    return;
  // Both arrays are edited as copies and stored once at the end, and only if something changed.
  QJsonArray calls = sim_.array(kCalls);
  QJsonArray queue = sim_.array(kQueue);
  bool changed = false;
  // Iterates without a step in the header because erase() already returns the next entry; each
  // branch must either erase or advance.
  for (auto it = calls_.begin(); it != calls_.end();) {
    const qsizetype c = indexOf(calls, it.key());
    // The call's row was removed elsewhere, so its plan has nothing left to act on.
    if (c < 0) {
      it = calls_.erase(it);
      continue;
    }
    QJsonObject call = calls.at(c).toObject();
    const QString state = call.value(QStringLiteral("state")).toString();
    const qsizetype q = indexOf(queue, it.key(), QStringLiteral("call_session_id"));
    CallPlan& plan = it.value();
    // An offered call is still unanswered, so both the colleague and the give-up time go on
    // applying to it.
    if (q >= 0 && (state == QLatin1String("queued") || state == QLatin1String("offered"))) {
      // Checked before the give-up time, so the colleague wins when both fall due in the same
      // step.
      if (plan.colleagueAt && t >= *plan.colleagueAt) {
        queue.removeAt(q);
        call[QStringLiteral("state")] = QStringLiteral("active");
        call[QStringLiteral("assigned_agent_id")] = colleagueId;
        plan.hangUpAt = t.addMSecs(qint64(spread(rhythm.colleagueTalk, 0.6, 1.4) * 1000));
        // Uses up the pickup: should the call come back to the queue, the colleague does not take
        // it a second time.
        plan.colleagueAt.reset();
        calls[c] = call;
        changed = true;
        addEvent(it.key(), QStringLiteral("call_accepted"), QStringLiteral("operator"), t);
      } else if (t >= plan.giveUpAt) {
        queue.removeAt(q);
        call[QStringLiteral("state")] = QStringLiteral("missed");
        call[QStringLiteral("ended_at")] = iso(t);
        call[QStringLiteral("end_reason")] = QStringLiteral("no_answer");
        calls[c] = call;
        changed = true;
        addEvent(it.key(), QStringLiteral("call_missed"), QStringLiteral("system"), t);
        it = calls_.erase(it);
        continue;
      }
      ++it;
      continue;
    }
    // Both the colleague's id and a planned hang-up are required, so a call that someone else
    // holds is never ended here.
    if (state == QLatin1String("active") && call.value(QStringLiteral("assigned_agent_id")).toString() == colleagueId &&
        plan.hangUpAt) {
      if (t >= *plan.hangUpAt) {
        const QDateTime started = dateOf(call.value(QStringLiteral("created_at")));
        call[QStringLiteral("state")] = QStringLiteral("ended");
        call[QStringLiteral("ended_at")] = iso(t);
        call[QStringLiteral("end_reason")] = QStringLiteral("hangup");
        // Counted from created_at, so waiting is included: a caller who waits 70 seconds and talks
        // for 150 gets 220. An unreadable start gives 0.
        call[QStringLiteral("duration_seconds")] = started.isValid() ? double(started.secsTo(t)) : 0.0;
        calls[c] = call;
        changed = true;
        addEvent(it.key(), QStringLiteral("call_ended"), QStringLiteral("operator"), t);
        it = calls_.erase(it);
        continue;
      }
      ++it;
      continue;
    }
    // Taken on the desk, or otherwise out of the traffic's hands.
    it = calls_.erase(it);
  }
  if (changed) {
    sim_.data(kCalls) = calls;
    sim_.data(kQueue) = queue;
  }
}

void Traffic::arriveVisitor(const QDateTime& t) {
  const pools::Place& place = pools::places().at(int(rng_.bounded(int(pools::places().size()))));
  const pools::Device& device = pools::devices().at(int(rng_.bounded(int(pools::devices().size()))));
  const pools::Page& landing = pools::pages().at(int(rng_.bounded(int(pools::pages().size()))));
  const QString referrer = pools::referrers().at(int(rng_.bounded(int(pools::referrers().size()))));
  const QString id = uuid();
  ++serial_;
  QJsonValue contact = QJsonValue::Null;
  // Two visitors in three get an anonymous contact with a code but no name or email; the others
  // have none.
  if (rng_.bounded(3) != 0) {
    // Spreads the running serial over four hex digits: serial 1 gives 7919, so V-1EEF, and serial
    // 9 gives 71271 - 65536 = 5735, so V-1667. As 7919 is odd, codes repeat only after 65536
    // serials.
    const QString code = QStringLiteral("V-%1").arg(serial_ * 7919 % 0x10000, 4, 16, QLatin1Char('0')).toUpper();
    contact = QJsonObject{{QStringLiteral("id"), QStringLiteral("anon-") + id.left(8)},
                          {QStringLiteral("name"), QJsonValue::Null},
                          {QStringLiteral("email"), QJsonValue::Null},
                          {QStringLiteral("avatar_url"), QJsonValue::Null},
                          {QStringLiteral("visitor_code"), code},
                          {QStringLiteral("metadata"), QJsonObject()}};
  }
  // A small jitter around the city, so neighbours do not sit on one dot.
  const double lat = place.lat + (rng_.generateDouble() - 0.5) * 0.2;
  // The offset is at most 0.1 degree either way.
  const double lng = place.lng + (rng_.generateDouble() - 0.5) * 0.2;
  QJsonArray visitors = sim_.array(kVisitors);
  // The last part of ip_display runs from 1 to 250: serial 249 gives 250 and serial 250 wraps to
  // 1, so addresses can repeat.
  visitors.append(QJsonObject{{QStringLiteral("id"), id},
                              {QStringLiteral("visitor_id"), uuid()},
                              {QStringLiteral("workspace_id"), workspaceId},
                              {QStringLiteral("status"), QStringLiteral("online")},
                              {QStringLiteral("current_page"), landing.url},
                              {QStringLiteral("last_activity_at"), iso(t)},
                              {QStringLiteral("started_at"), iso(t)},
                              {QStringLiteral("browser"), device.browser},
                              {QStringLiteral("device"), device.device},
                              {QStringLiteral("os"), device.os},
                              {QStringLiteral("referrer"), textOrNull(referrer)},
                              {QStringLiteral("geo"), QJsonObject{{QStringLiteral("country"), place.country},
                                                                  {QStringLiteral("country_code"), place.code},
                                                                  {QStringLiteral("region"), place.region},
                                                                  {QStringLiteral("city"), place.city},
                                                                  {QStringLiteral("latitude"), lat},
                                                                  {QStringLiteral("longitude"), lng},
                                                                  {QStringLiteral("source"), QStringLiteral("ip")}}},
                              {QStringLiteral("ip_display"), QStringLiteral("198.51.100.%1").arg(serial_ % 250 + 1)},
                              {QStringLiteral("ip_locked"), false},
                              {QStringLiteral("contact"), contact},
                              {QStringLiteral("conversation"), QJsonValue::Null}});
  sim_.data(kVisitors) = visitors;
  // The landing page is view 1, which is why the plan below starts its next view id at 2.
  const QJsonObject view{{QStringLiteral("id"), 1},
                         {QStringLiteral("url"), landing.url},
                         {QStringLiteral("title"), landing.title},
                         {QStringLiteral("viewed_at"), iso(t)}};
  QJsonObject histories = objectData(sim_, kHistory);
  histories[id] =
      QJsonObject{{QStringLiteral("items"), QJsonArray{view}},
                  {QStringLiteral("entry"), QJsonObject{{QStringLiteral("landing_url"), landing.url},
                                                        {QStringLiteral("landing_title"), landing.title},
                                                        {QStringLiteral("landed_at"), iso(t)},
                                                        {QStringLiteral("referrer"), textOrNull(referrer)}}},
                  {QStringLiteral("current"), view}};
  setObjectData(sim_, kHistory, histories);
  // With the default rhythm the first move comes after 16 to 64 seconds and the visit lasts 192 to
  // 768, both counted from t.
  visitors_.insert(id, VisitorPlan{t.addMSecs(qint64(spread(rhythm.browseEvery, 0.4, 1.6) * 1000)),
                                   t.addMSecs(qint64(spread(rhythm.stayFor, 0.4, 1.6) * 1000)), std::nullopt, 2});
  ++visitorsArrived_;
  // Sent last, so a listener that reads the visitor list on this event already finds the new row
  // and its history.
  publishVisitors(QStringLiteral("visitor_arrived"), id);
}

// Stores the history itself but changes only the caller's copy of the visitor, which the caller
// must put back into its array.
void Traffic::movePage(QJsonObject& visitor, VisitorPlan& plan, const QDateTime& t) {
  const QString id = visitor.value(QStringLiteral("id")).toString();
  const QString from = visitor.value(QStringLiteral("current_page")).toString();
  const QList<pools::Page>& pages = pools::pages();
  // Drawing the current page again moves on to the next one, wrapping at the end, so the visitor
  // really changes page when the pool has more than one.
  int pick = int(rng_.bounded(int(pages.size())));
  if (pages.at(pick).url == from)
    pick = (pick + 1) % int(pages.size());
  const pools::Page* page = &pages.at(pick);
  visitor[QStringLiteral("current_page")] = page->url;
  visitor[QStringLiteral("last_activity_at")] = iso(t);
  // Brings an idle visitor back to online.
  visitor[QStringLiteral("status")] = QStringLiteral("online");
  const QJsonObject view{{QStringLiteral("id"), plan.nextViewId++},
                         {QStringLiteral("url"), page->url},
                         {QStringLiteral("title"), page->title},
                         {QStringLiteral("viewed_at"), iso(t)}};
  QJsonObject histories = objectData(sim_, kHistory);
  QJsonObject h = histories.value(id).toObject();
  QJsonArray items = h.value(QStringLiteral("items")).toArray();
  items.prepend(view); // newest first
  // Newest views sit in front, so trimming from the end drops the oldest and keeps 50.
  while (items.size() > 50)
    items.removeLast();
  h[QStringLiteral("items")] = items;
  h[QStringLiteral("current")] = view;
  histories[id] = h;
  setObjectData(sim_, kHistory, histories);
  // Now and then a visitor lingers on a page long enough to fall idle.
  const double pause = rng_.generateDouble() < 0.25 ? rhythm.idleAfter * 1.6 : spread(rhythm.browseEvery, 0.4, 1.6);
  // One pause in four is 120 * 1.6 = 192 seconds, past the 120 that mean idle. The normal 16 to 64
  // seconds never get there, so with these defaults only the long pauses make a visitor idle.
  plan.nextMove = t.addMSecs(qint64(pause * 1000));
}

void Traffic::advanceVisitors(const QDateTime& t) {
  if (visitors_.isEmpty())
    return;
  QJsonArray visitors = sim_.array(kVisitors);
  bool changed = false;
  QStringList left;
  for (auto it = visitors_.begin(); it != visitors_.end();) {
    // Looked up again for each plan, because a removal further down shifts the positions of later
    // rows.
    const qsizetype i = indexOf(visitors, it.key());
    if (i < 0) {
      it = visitors_.erase(it);
      continue;
    }
    VisitorPlan& plan = it.value();
    QJsonObject o = visitors.at(i).toObject();
    // Once gone, a visitor only waits to be forgotten; no later branch can move it or mark it
    // idle. After forgetAfter its row and plan go, while its page history stays stored.
    if (plan.goneAt) {
      if (plan.goneAt->msecsTo(t) >= qint64(rhythm.forgetAfter * 1000)) {
        visitors.removeAt(i);
        changed = true;
        it = visitors_.erase(it);
        continue;
      }
    } else if (plan.leaveAt && t >= *plan.leaveAt) {
      // Leaving comes before moving, so a visitor due for both in one step leaves. The offline row
      // stays listed, and goneAt starts the time until it is forgotten.
      o[QStringLiteral("status")] = QStringLiteral("offline");
      plan.goneAt = t;
      visitors[i] = o;
      changed = true;
      left.append(it.key());
    } else if (t >= plan.nextMove) {
      movePage(o, plan, t);
      visitors[i] = o;
      changed = true;
    } else if (o.value(QStringLiteral("status")).toString() == QLatin1String("online") &&
               dateOf(o.value(QStringLiteral("last_activity_at"))).msecsTo(t) > qint64(rhythm.idleAfter * 1000)) {
      // last_activity_at is not touched, as it still marks the last page view.
      o[QStringLiteral("status")] = QStringLiteral("idle");
      visitors[i] = o;
      changed = true;
    }
    ++it;
  }
  if (changed)
    sim_.data(kVisitors) = visitors;
  // Published after the array is stored, so a listener that reads the list finds the visitor
  // offline.
  for (const QString& id : left)
    publishVisitors(QStringLiteral("visitor_left"), id);
}

void registerTrafficRoutes(BackendSim& sim) {
  // The handler runs long after this function returns, so it keeps a pointer to the simulator,
  // which must outlive the route.
  BackendSim* s = &sim;
  // {"enabled": true|false}: the scene starts (its clock the wall clock) or stands still.
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/traffic"), [s](Request& r) {
    Traffic* traffic = Traffic::of(*s);
    // A missing or non-boolean `enabled` reads as false and stops the scene.
    if (r.object().value(QStringLiteral("enabled")).toBool())
      traffic->start(true);
    else
      traffic->stop();
    // Reports the state after the change, so starting a scene that already runs also answers true.
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("running"), traffic->running()}});
  });
}

// Does nothing when the simulator has no realtime server; the stored rows are then the only trace
// of the change.
void Traffic::publishVisitors(const QString& kind, const QString& sessionId) {
  if (RealtimeServer* realtime = RealtimeServer::of(sim_))
    realtime->publish(RealtimeServer::visitorsChannel(workspaceId),
                      QJsonObject{{QStringLiteral("type"), kind}, {QStringLiteral("session_id"), sessionId}});
}

} // namespace sim
