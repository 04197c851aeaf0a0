/*
 * Sets up a signed-in operator's visitors model against the simulator and gives tests the means to
 * drive it. A test calls open() and then running(); after that it changes the simulator's visitors
 * or sets a fault, asks for a poll, and reads the ids the model shows. The polling helpers count
 * requests in the simulator's journal before they trigger one, then wait for the count to rise and
 * for the answer to settle. visitor() builds the JSON records that setVisitors() takes.
 */
#pragma once

// The visitors model of a signed-in operator against the in-process simulator, on virtual
// time, with its lists under the item-model tester.

#include "Model/App/SectionComposition.h"
#include "Model/Visitors/VisitorsModel.h"
#include "ModelHarness.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace visitors_testing {
using namespace model_testing;

inline const QString kLive = QStringLiteral("/api/visitor-intel/live");
// This path begins with the whole of kMap, so counts for the map go through exact(), which
// compares entire paths.
inline const QString kMapConfig = QStringLiteral("/api/visitor-intel/map-config");
inline const QString kMap = QStringLiteral("/api/visitor-intel/map");
inline const QString kHistoryRoute = QStringLiteral("/api/visitor-intel/:session/page-history");
inline const QString kStartChat = QStringLiteral("/api/conversations/start-from-visitor");

struct Site {
  Harness h{false};
  std::unique_ptr<VisitorsModel> model;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

  // The testers watch lists that belong to the model, so they go first; the model goes before the
  // harness whose app supplied its inputs.
  ~Site() {
    testers.clear();
    model.reset();
  }

  sim::BackendSim& sim() { return h.fixture.sim(); }

  // On false the model is still null, so callers must check the result before using anything else.
  bool open(const QString& user = kOwner) {
    h.storeSession(user);
    h.make();
    if (!h.start())
      return false;
    // Built unconnected under the item-model tester, then connected.
    model = std::make_unique<VisitorsModel>();
    // Attached while the model has no inputs yet, so the testers also see the changes made by the
    // first data to arrive.
    for (QAbstractItemModel* list : std::initializer_list<QAbstractItemModel*>{
             model->visibleList(), model->countryList(), model->historyList(), model->map()->pinList()})
      testers.push_back(
          std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::QtTest));
    model->setInputs(inputs());
    return true;
  }
  // What the shell gives the model for the session as it is now.
  VisitorsInputs inputs(std::function<void(const QString&)> clipboard = {}) {
    VisitorsInputs in = visitorsInputs(*h.app);
    // Without an argument this puts an empty function in place of whatever clipboard the app's
    // inputs carried.
    in.clipboard = std::move(clipboard);
    return in;
  }
  // Started, with the first list in.
  bool running() {
    // Counted before activate(), since the request may go out during that call; a later count
    // could wait for a second one.
    const int before = h.requests(kLive);
    model->activate();
    return h.waitFor([&] { return h.requests(kLive) > before; }) && settled();
  }
  // Gives the event loop about 50 ms of real time, because a request is counted before its answer
  // has reached the model. It always returns true so that it can end an && chain.
  bool settled() {
    for (int i = 0; i < 10; ++i)
      QTest::qWait(5);
    return true;
  }
  // The visitors poller ran once more and its answer is in.
  bool polled() {
    const int before = h.requests(kLive);
    model->refresh();
    return h.waitFor([&] { return h.requests(kLive) > before; }) && settled();
  }

  // The map poller ran once more and its answer is in.
  bool mapPolled() {
    const int before = exact(kMap);
    model->refresh();
    return h.waitFor([&] { return exact(kMap) > before; }) && settled();
  }

  // Requests to exactly `path`.
  int exact(const QString& path) {
    int n = 0;
    for (const sim::JournalEntry& e : sim().journalFor(path))
      n += e.path == path;
    return n;
  }

  void hold(const QString& method, const QString& pattern, int times = 1) {
    sim::Fault f;
    f.hold = true;
    f.times = times;
    sim().setFault(method, pattern, f);
  }
  // The status is fixed at 200 and the body is sent as plain text, so it need not be valid JSON.
  void answer(const QString& method, const QString& pattern, const QByteArray& body, int times = -1) {
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.text = body;
    f.status = 200;
    f.times = times;
    sim().setFault(method, pattern, f);
  }
  void setVisitors(const QJsonArray& visitors) { sim().data(QStringLiteral("visitors")) = visitors; }
  QJsonArray visitors() { return sim().array(QStringLiteral("visitors")); }
  // Merges at the top level only: a given "geo" replaces the old one whole, while fields not named
  // stay. An unknown id changes nothing.
  void patchVisitor(const QString& id, const QJsonObject& fields) {
    QJsonArray all = visitors();
    for (qsizetype i = 0; i < all.size(); ++i) {
      QJsonObject v = all.at(i).toObject();
      if (v.value(QStringLiteral("id")).toString() != id)
        continue;
      for (auto it = fields.begin(); it != fields.end(); ++it)
        v.insert(it.key(), it.value());
      // toObject() gave a copy, so the changed record has to be written back.
      all[i] = v;
    }
    setVisitors(all);
  }
  QStringList visibleIds() {
    QStringList out;
    for (const LiveVisitor& v : model->visibleList()->visitors())
      out.append(v.id);
    return out;
  }
  QStringList pinIds() {
    QStringList out;
    for (const VisitorPin& p : model->map()->pinList()->pins())
      out.append(p.id);
    return out;
  }
};

// A visitor of the demo workspace in the wire form: "id|status|code|country|city|page|name|chat|secondsAgo".
inline QJsonObject visitor(const QString& spec, const QDateTime& now) {
  // Empty parts keep their place and missing ones at the end read as empty.
  // "v1|online|US|||/pricing" gives a status, a geo with code US, a null country and latitude 10 +
  // 2 = 12, and a page, but no contact, conversation or activity time.
  const QStringList p = spec.split(u'|');
  QJsonObject o{{QStringLiteral("id"), p.at(0)}, {QStringLiteral("workspace_id"), kWs}};
  if (!p.value(1).isEmpty())
    o.insert(QStringLiteral("status"), p.at(1));
  // A city alone creates no geo. Ids of equal length land on the same point.
  if (!p.value(3).isEmpty() || !p.value(2).isEmpty())
    o.insert(QStringLiteral("geo"),
             QJsonObject{{QStringLiteral("country_code"), p.value(2).isEmpty() ? QJsonValue() : QJsonValue(p.at(2))},
                         {QStringLiteral("country"), p.value(3).isEmpty() ? QJsonValue() : QJsonValue(p.at(3))},
                         {QStringLiteral("city"), p.value(4)},
                         {QStringLiteral("latitude"), 10.0 + p.at(0).size()},
                         {QStringLiteral("longitude"), 20.0}});
  if (!p.value(5).isEmpty())
    o.insert(QStringLiteral("current_page"), p.at(5));
  if (!p.value(6).isEmpty())
    o.insert(QStringLiteral("contact"),
             QJsonObject{{QStringLiteral("id"), QStringLiteral("ct-") + p.at(0)},
                         {QStringLiteral("name"), p.at(6)},
                         {QStringLiteral("email"), p.at(0) + QStringLiteral("@example.com")}});
  if (p.value(7) == QLatin1String("chat"))
    o.insert(QStringLiteral("conversation"), QJsonObject{{QStringLiteral("id"), QStringLiteral("c-") + p.at(0)}});
  // With now at 12:00:00, "90" becomes 11:58:30.
  if (!p.value(8).isEmpty())
    o.insert(QStringLiteral("last_activity_at"), now.addSecs(-p.at(8).toLongLong()).toString(Qt::ISODateWithMs));
  return o;
}

} // namespace visitors_testing
