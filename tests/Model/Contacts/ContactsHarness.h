/*
 * Prepares a signed-in session for a contacts test and gives it control over the server's side.
 * Construction ends by clearing the journal and marking the log, so that a test meets only its own
 * traffic. A test then builds a model, waits for it with loaded or detailDone, and checks the
 * requests that were made. Faults and edits of the stored contacts act on the one simulator in the
 * fixture, so they affect every model built from the same harness.
 */
#pragma once

// A signed-in application model in the demo workspace, against the in-process simulator on
// virtual time, with a contacts model whose list models run under QAbstractItemModelTester.

#include "ContactsModel.h"
#include "Model/App/SectionComposition.h"
#include "ModelHarness.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>

namespace contacts_testing {

using namespace model_testing;

inline const QString kContacts = QStringLiteral("/api/contacts");
// Routes with :id or :ws are patterns for fail and hold. The requests helper compares whole paths
// and needs the real ids instead.
inline const QString kContact = QStringLiteral("/api/contacts/:id");
inline const QString kChats = QStringLiteral("/api/contacts/:id/conversations");
inline const QString kCalls = QStringLiteral("/api/workspace-integrations/:ws/contacts/:id/calls");
inline const QString kProfiles = QStringLiteral("/api/visitor-intel/network/batch");

struct ContactsHarness : Harness {
  // Kept here because a tester stops checking when it is destroyed; each call of model() adds
  // three.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

  // The order matters: the seed, the stored session and the remembered workspace must be in place
  // before the application is made and started, since it reads them from there on.
  explicit ContactsHarness(const std::function<void(sim::BackendSim&)>& seed = {}) : Harness(false) {
    if (seed)
      seed(fixture.sim());
    storeSession(kOwner);
    rememberWorkspace(kWs);
    make();
    // A failed sign-in only prints a warning, and the test goes on without a session.
    if (!start() || app->session()->phase() != SessionState::Phase::SignedIn)
      qWarning() << "the harness could not sign in";
    fixture.sim().clearJournal();
    markLog();
  }

  // What the shell gives the model for the session as it is now.
  ContactsInputs inputs() { return contactsInputs(*app); }

  // Built unconnected under the item-model tester, then connected.
  std::unique_ptr<ContactsModel> model(QStringList arguments = {QStringLiteral("vantik")}) {
    auto m = std::make_unique<ContactsModel>();
    m->setLaunchArguments(std::move(arguments));
    // The three lists have types of their own, so they are cast to the common base to share one
    // loop.
    for (QAbstractItemModel* list :
         {static_cast<QAbstractItemModel*>(m->contactList()), static_cast<QAbstractItemModel*>(m->chatList()),
          static_cast<QAbstractItemModel*>(m->callList())})
      testers.push_back(
          std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::QtTest));
    m->setInputs(inputs());
    return m;
  }
  // Gives false if loading does not finish in time, and then skips the settling.
  bool loaded(ContactsModel& m) {
    return waitFor([&] { return !m.loading(); }) && quietly();
  }
  bool detailDone(ContactsModel& m) {
    return waitFor([&] { return !m.detailLoading(); }) && quietly();
  }
  // The fixed result lets the settling be chained after a wait with a logical and.
  bool quietly() {
    quiesce();
    return true;
  }

  void fail(const QString& method, const QString& route, int status = 500, int times = -1) {
    sim::Fault f;
    f.status = status;
    f.times = times;
    fixture.sim().setFault(method, route, f);
  }
  void hold(const QString& method, const QString& route, int times = 1) {
    sim::Fault f;
    f.hold = true;
    f.times = times;
    fixture.sim().setFault(method, route, f);
  }
  QList<sim::JournalEntry> requests(const QString& method, const QString& path) {
    QList<sim::JournalEntry> out;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(path))
      if (e.method == method && e.path == path)
        out << e;
    return out;
  }

  // Changes a field of a contact the simulator holds.
  void editContact(const QString& id, const QString& key, const QJsonValue& value) {
    // This is a copy, and so is each object in it: a change reaches the simulator only through the
    // two assignments back. An unknown id changes nothing.
    QJsonArray all = fixture.sim().array(QStringLiteral("contacts"));
    for (qsizetype i = 0; i < all.size(); ++i) {
      QJsonObject o = all.at(i).toObject();
      if (o.value(QStringLiteral("id")).toString() == id) {
        o.insert(key, value);
        all[i] = o;
      }
    }
    fixture.sim().data(QStringLiteral("contacts")) = all;
  }
};

// `n` contacts of a workspace, all updated at the same moment, named "Bulk <i>".
inline void addContacts(sim::BackendSim& sim, int n, const QString& workspace = kWs,
                        const QString& prefix = QStringLiteral("bulk-")) {
  QJsonArray all = sim.array(QStringLiteral("contacts"));
  // Padding keeps the ids in numeric order when sorted as text, bulk-0002 before bulk-0010. Seven
  // of every ten addresses are at match.test, so n = 20 gives 14 of them and 6 at other.test.
  for (int i = 0; i < n; ++i)
    all.append(QJsonObject{{QStringLiteral("id"), prefix + QString::number(i).rightJustified(4, u'0')},
                           {QStringLiteral("workspace_id"), workspace},
                           {QStringLiteral("name"), QStringLiteral("Bulk %1").arg(i)},
                           {QStringLiteral("email"), i % 10 < 7 ? QStringLiteral("b%1@match.test").arg(i)
                                                                : QStringLiteral("b%1@other.test").arg(i)},
                           {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T00:00:00Z")}});
  sim.data(QStringLiteral("contacts")) = all;
}

} // namespace contacts_testing
