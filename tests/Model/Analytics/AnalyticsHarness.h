/*
 * Runs the analytics model against a simulated server and a manual clock, so that a test can steer
 * what the model gets and see what it asks for. The parts are built from the session store through
 * the client and the API to the model, and taken down in the opposite order, since each uses the
 * one before. A test changes the plan or sets a fault in the simulator, then reads the outcome
 * from the request journal, the log or the reload count. The API origin is overridden globally
 * while a harness lives, so two must not overlap.
 */
#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "Model/Analytics/AnalyticsModel.h"
#include "Services/Clock.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace analytics {

inline const QString kWorkspace = QStringLiteral("ws-demo");
inline const QString kReports = QStringLiteral("/api/web-analytics/");

// The simulator, a signed-in transport and API, a virtual clock at 2026-12-17 10:00 UTC and
// one model over them; `planReloads` counts the model's calls back into the application.
struct Harness {
  // Has to stay above the store, whose initializer already asks this simulator for a token.
  testing::SimFixture fx;
  MemorySessionStore store{fx.sim().issueToken(QStringLiteral("u-owner"))};
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;
  ManualClock clock{QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC)};
  std::unique_ptr<AnalyticsModel> model;
  int planReloads = 0;
  qsizetype logMark = testing::readLog().size();

  Harness() {
    AppBrand::overrideApiOrigin(fx.origin());
    client = std::make_unique<ApiClient>(&store, std::nullopt, QStringLiteral("2.3.1"));
    api = std::make_unique<LumoraAPI>(*client);
    model = std::make_unique<AnalyticsModel>();
    model->setInputs(inputs());
  }
  // The model holds a plain pointer to the API, so it goes first, and pending events are settled
  // while the API and the client still exist.
  ~Harness() {
    model.reset();
    testing::settle();
    api.reset();
    client.reset();
    AppBrand::overrideApiOrigin(QUrl());
  }

  // The result points into the harness and its callback captures this, so it must not outlive the
  // harness. Other arguments give a test the inputs of another workspace or of a plan without
  // analytics.
  AnalyticsInputs inputs(QString workspaceId = kWorkspace, bool allowed = true) {
    AnalyticsInputs in;
    in.api = api.get();
    in.workspaceId = std::move(workspaceId);
    in.analyticsAllowed = allowed;
    in.strings = Strings(Language::en);
    in.clock = &clock;
    in.reloadPlan = [this] { ++planReloads; };
    return in;
  }

  sim::BackendSim& sim() { return fx.sim(); }
  // The log lines written since the harness was made.
  QString log() const { return testing::readLog().mid(logMark); }

  // The report requests the simulator received, as "<report>[:<dimension or kind>] <start> <end>".
  QStringList requests(const QString& report = {}) {
    QStringList out;
    for (const sim::JournalEntry& e : sim().journalFor(kReports)) {
      // Cuts the prefix, the workspace id and the slash after it: 19 + 7 + 1 = 27 characters. A
      // workspace id of another length would be cut wrongly.
      const QString path = e.path.mid(kReports.size() + kWorkspace.size() + 1);
      if (!report.isEmpty() && path != report)
        continue;
      // Without a question mark indexOf gives -1, so the whole target is parsed and none of the
      // keys below is found.
      const QUrlQuery q(QString::fromUtf8(e.rawTarget.mid(e.rawTarget.indexOf('?') + 1)));
      QString line = path;
      for (const char* p : {"dimension", "kind"})
        if (q.hasQueryItem(QString::fromLatin1(p)))
          line += QLatin1Char(':') + q.queryItemValue(QString::fromLatin1(p));
      if (q.hasQueryItem(QStringLiteral("startDate")))
        line += QLatin1Char(' ') + q.queryItemValue(QStringLiteral("startDate")) + QLatin1Char(' ') +
                q.queryItemValue(QStringLiteral("endDate"));
      out.append(line);
    }
    return out;
  }
  // Lets answers that may still be on their way arrive.
  void drain(int ms = 150) { QTest::qWait(ms); }

  void setAnalyticsModule(bool on) {
    // JSON objects are copied out by value, so each changed level is put back into the one around
    // it, and the whole into the simulator.
    QJsonObject all = sim().data(QStringLiteral("plans")).toObject();
    QJsonObject plan = all.value(kWorkspace).toObject();
    QJsonObject modules = plan.value(QStringLiteral("modules")).toObject();
    modules.insert(QStringLiteral("web_analytics"), on);
    plan.insert(QStringLiteral("modules"), modules);
    all.insert(kWorkspace, plan);
    sim().data(QStringLiteral("plans")) = all;
  }
  void fault(const QString& report, sim::Fault f) {
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/") + report, f);
  }
  static sim::Fault status(int code, int times = -1) {
    sim::Fault f;
    f.status = code;
    f.times = times;
    return f;
  }
  static sim::Fault delayed(int ms, QByteArray text = {}) {
    sim::Fault f;
    f.delayMs = ms;
    f.times = 1;
    // Without a text the fault only delays, and the body setting keeps its default.
    if (!text.isEmpty()) {
      f.body = sim::Fault::Body::Text;
      f.text = text;
    }
    return f;
  }
};

inline QStringList sorted(const QSet<QString>& set) {
  // A set has no fixed order; sorting makes it comparable with a written list.
  QStringList out(set.cbegin(), set.cend());
  out.sort();
  return out;
}

} // namespace analytics
