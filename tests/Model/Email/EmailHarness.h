/*
 * Joins the e-mail model to a simulated backend, so that a test can check both the model's state
 * and the requests the simulator journalled. A test edits the simulator's data or sets a fault,
 * sets the inputs, activates the model and waits for the answers. Two kinds of time matter: polls
 * and the search debounce move only when a test advances time.clock, while requests and fault
 * delays run in real time under QTest::qWaitFor. The API origin and the shared opener are set
 * through static calls, so two harnesses must not live at once.
 */
#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "Model/Email/EmailModel.h"
#include "Platform/SystemOpener.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace emailtest {

// The simulator paths below and in the tests spell out "ws-demo", so a new value here has to be
// carried into them as well.
inline const QString kWorkspace = QStringLiteral("ws-demo");
inline const QString kMailbox = QStringLiteral("support@demo-shop.vantik.test");

// Records instead of opening.
class RecordingOpener final : public SystemOpener {
public:
  QStringList opened;
  bool openFile(const QString& path) override {
    opened.append(path);
    // True tells the caller that the file was opened, so a test sees the path it would have handed
    // to the system.
    return true;
  }
};

// The reply's address rows as typed, then its send button.
inline void sendReply(EmailReply& reply, const QString& to, const QString& cc = {}, const QString& bcc = {}) {
  // All three rows are overwritten, including a recipient the model proposed for the thread; an
  // omitted cc or bcc therefore empties its row.
  reply.setTo(to);
  reply.setCc(cc);
  reply.setBcc(bcc);
  reply.send();
}

// A simulator, a session of the demo owner, the API over it, virtual time, and a model with
// its lists under QAbstractItemModelTester.
class Harness {
public:
  // Each object is built on the one before it: the origin and the token come from the simulator,
  // the client reads the store, and the API wraps the client. The model gets none of them here,
  // only through connect().
  Harness() {
    fx = std::make_unique<testing::SimFixture>();
    AppBrand::overrideApiOrigin(fx->origin());
    store = std::make_unique<MemorySessionStore>(fx->sim().issueToken(QStringLiteral("u-owner")));
    client = std::make_unique<ApiClient>(store.get(), std::nullopt, QStringLiteral("2.3.1"));
    api = std::make_unique<LumoraAPI>(*client);
    model = std::make_unique<EmailModel>();
    // The tester checks the row list on every change it signals and reports a broken model
    // contract as a failure of the running test.
    threadsTester = std::make_unique<QAbstractItemModelTester>(model->list()->rowList(),
                                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
    attachmentsTester = std::make_unique<QAbstractItemModelTester>(
        model->reply()->attachmentList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    SystemOpener::setShared(&opener);
  }
  ~Harness() {
    // The opener is a member of this harness, so the shared pointer has to go before the member
    // does.
    SystemOpener::setShared(nullptr);
    // Teardown runs against the construction order: the testers watch lists owned by the model,
    // the model's inputs hold a raw pointer to the API, and the API and the client refer to what
    // was built before them.
    threadsTester.reset();
    attachmentsTester.reset();
    model.reset();
    api.reset();
    client.reset();
    store.reset();
    fx.reset();
    AppBrand::overrideApiOrigin(QUrl());
  }

  EmailInputs inputs() const {
    return EmailInputs{api.get(), kWorkspace, Strings(Language::en), QStringLiteral("owner@demo.vantik.test"),
                       false,     {}};
  }
  // Setting inputs alone starts no load, so a test can still place a fault between this call and
  // activate().
  void connect() { model->setInputs(inputs()); }
  // Inputs set, started, first page and connection in.
  void started() {
    connect();
    model->activate();
    // Both conditions are needed, because the thread page and the connection check are separate
    // requests and either may answer first. On a timeout QVERIFY returns from this function only,
    // and the calling test runs on.
    QVERIFY(QTest::qWaitFor([this] { return !model->loading() && model->connectionChecked(); }, 5000));
  }

  sim::BackendSim& sim() { return fx->sim(); }
  int requests(const QString& method, const QString& pathPrefix) {
    int n = 0;
    for (const sim::JournalEntry& e : sim().journal())
      if (e.method == method && e.path.startsWith(pathPrefix))
        ++n;
    return n;
  }
  // The path of a single thread also starts with the list's path, so those requests are taken off
  // again. With two list requests and one for threads/et-1006 in the journal this gives 3 - 1 = 2.
  int threadPolls() {
    return requests(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/ws-demo/threads")) -
           requests(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/ws-demo/threads/"));
  }
  // With status 0 the tests only hold an answer back by delayMs and still expect it to succeed.
  // With times 1 the fault is used up by the first matching request and the next one is answered
  // normally.
  void fail(const QString& method, const QString& pattern, int status, int delayMs = 0, int times = -1) {
    sim::Fault f;
    f.status = status;
    f.delayMs = delayMs;
    f.times = times;
    sim().setFault(method, pattern, f);
  }
  QStringList ids() const {
    QStringList out;
    for (const EmailThreadSummary& t : model->threads())
      out.append(t.id);
    return out;
  }
  // Gives a copy of the row, so it stays valid when a later poll changes the list.
  std::optional<EmailThreadSummary> row(const QString& id) const {
    for (const EmailThreadSummary& t : model->threads())
      if (t.id == id)
        return t;
    return std::nullopt;
  }
  QJsonObject simThread(const QString& id) {
    for (const QJsonValue& v : sim().array(QStringLiteral("email_threads")))
      if (v.toObject().value(QStringLiteral("id")).toString() == id)
        return v.toObject();
    return {};
  }
  void addThreads(int count, const QString& prefix = QStringLiteral("gen-")) {
    // This is a copy of the simulator's array; the new threads reach the backend only with the
    // assignment at the end.
    QJsonArray all = sim().array(QStringLiteral("email_threads"));
    for (int i = 0; i < count; ++i) {
      // One minute apart from 1 June 2025, so a higher number is a newer thread and number 0 is
      // the oldest.
      const QString at = QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate);
      // Ids are padded to three digits, so i = 7 gives gen-007. The threads are read, which leaves
      // the unread count alone.
      all.append(QJsonObject{
          {QStringLiteral("id"), prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))},
          {QStringLiteral("workspace_id"), kWorkspace},
          {QStringLiteral("subject"), QStringLiteral("Generated %1").arg(i)},
          {QStringLiteral("is_read"), true},
          {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("id"), prefix + QString::number(i)},
                                                              {QStringLiteral("sent_at"), at}}}}});
    }
    sim().data(QStringLiteral("email_threads")) = all;
  }
  // About `size` characters of newsletter markup: nested tables, inline styles, links.
  static QString newsletter(int i, int size) {
    QString out = QStringLiteral("<table width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse\"><tr><td>");
    // Whole rows are added until the size is reached, so the result runs over by up to one row and
    // the closing tags. For i = 3 the first heading is "Item 3.0".
    for (int row = 0; out.size() < size; ++row)
      out += QStringLiteral("<table width=\"600\" align=\"center\"><tr><td style=\"padding:12px;color:#333;"
                            "font-family:Helvetica,Arial,sans-serif\"><h2 style=\"margin:0\">Item %1.%2</h2>"
                            "<p>Our <b>spring</b> range &amp; <i>summer</i> preview, row %2. "
                            "<a href=\"https://shop.example.com/p/%1/%2?utm_source=mail\">See more</a></p></td></tr>"
                            "</table>")
                 .arg(i)
                 .arg(row);
    return out + QStringLiteral("</td></tr></table>");
  }
  // A thread of `count` newsletters of about `size` characters each, the newest of the
  // mailbox, so its row is the first.
  void addNewsletterThread(const QString& id, int count, int size) {
    QJsonArray messages;
    // Messages lie one minute apart with the newest last, and text_body is null, so the markup is
    // the only full body.
    for (int i = 0; i < count; ++i)
      messages.append(
          QJsonObject{{QStringLiteral("id"), id + QStringLiteral("-%1").arg(i)},
                      {QStringLiteral("direction"), QStringLiteral("inbound")},
                      {QStringLiteral("from_address"), QStringLiteral("Brand Partner <news@brand-partner.example>")},
                      {QStringLiteral("to_addresses"), QJsonArray{kMailbox}},
                      {QStringLiteral("html_body"), newsletter(i, size)},
                      {QStringLiteral("text_body"), QJsonValue::Null},
                      {QStringLiteral("snippet"), QStringLiteral("Our spring range and summer preview")},
                      {QStringLiteral("is_read"), true},
                      {QStringLiteral("sent_at"),
                       QDateTime(QDate(2026, 1, 10), QTime(0, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate)}});
    QJsonArray all = sim().array(QStringLiteral("email_threads"));
    all.append(
        QJsonObject{{QStringLiteral("id"), id},
                    {QStringLiteral("workspace_id"), kWorkspace},
                    {QStringLiteral("provider"), QStringLiteral("gmail")},
                    {QStringLiteral("subject"), QStringLiteral("%1 newsletters").arg(count)},
                    {QStringLiteral("labels"), QJsonArray{QStringLiteral("INBOX")}},
                    {QStringLiteral("is_read"), true},
                    {QStringLiteral("is_starred"), false},
                    {QStringLiteral("participants"),
                     QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("news@brand-partner.example")},
                                            {QStringLiteral("name"), QStringLiteral("Brand Partner")}}}},
                    {QStringLiteral("messages"), messages}});
    sim().data(QStringLiteral("email_threads")) = all;
  }
  void unlinkMailbox() {
    QJsonObject boxes = sim().data(QStringLiteral("email_mailboxes")).toObject();
    // Only this workspace's entry goes; the threads stay in the simulator.
    boxes.remove(kWorkspace);
    sim().data(QStringLiteral("email_mailboxes")) = boxes;
  }

  // Declared first, so manual time is in force before any other member exists and ends after all
  // of them are gone.
  testing::ManualClockScope time;
  std::unique_ptr<testing::SimFixture> fx;
  std::unique_ptr<MemorySessionStore> store;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;
  std::unique_ptr<EmailModel> model;
  std::unique_ptr<QAbstractItemModelTester> threadsTester;
  std::unique_ptr<QAbstractItemModelTester> attachmentsTester;
  RecordingOpener opener;
};

} // namespace emailtest
