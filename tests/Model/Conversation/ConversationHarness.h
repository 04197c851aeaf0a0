#pragma once

// A signed-in application model in the demo workspace, against the in-process simulator on
// virtual time, with its realtime connection up; helpers to open conversations, publish
// realtime events and read the simulator's journal.

#include "ChatModel.h"
#include "ConversationInputs.h"
#include "InboxModel.h"
#include "ModelHarness.h"

#include "Core/Api/JSON.h"
#include "Core/Inbox/Display.h"
#include <QAbstractItemModelTester>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace conversation_testing {

using namespace model_testing;

inline const QString kConversation = QStringLiteral("c-1001"); // 21 messages, open, widget
inline const QString kMessages = QStringLiteral("/api/conversations/c-1001/messages");

struct ConversationHarness : Harness {
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

  // Without realtime the server refuses every connection, so the pollers use their
  // intervals for a backend without a live channel.
  // `seed` changes the simulator's data before anything is asked of it.
  explicit ConversationHarness(bool realtime = true, const std::function<void(sim::BackendSim&)>& seed = {})
      : Harness(false) {
    if (seed)
      seed(fixture.sim());
    if (!realtime) {
      sim::RealtimeServer::Rejection refuse;
      refuse.command = QStringLiteral("connect");
      server->reject(refuse);
    }
    storeSession(kOwner);
    rememberWorkspace(kWs);
    make();
    const bool started = start();
    if (!started || app->session()->phase() != SessionState::Phase::SignedIn || !app->cache()->lists())
      qWarning() << "the harness could not sign in";
    if (realtime && !waitFor([this] { return app->live()->realtimeConnected() && subscribed(); }))
      qWarning() << "the realtime connection did not come up";
    fixture.sim().clearJournal();
    markLog();
  }

  bool subscribed() const {
    for (const QString& s : server->subscriptions())
      if (s.contains(sim::RealtimeServer::inboxChannel(kWs)))
        return true;
    return false;
  }

  std::shared_ptr<ChatModel> openChat(const QString& id = kConversation, std::optional<Conversation> record = {},
                                      std::shared_ptr<ChatOutbox> box = {}) {
    if (!box)
      box = std::make_shared<ChatOutbox>();
    if (!record)
      record = conversationRecord(id);
    auto model = ChatModel::make(inboxInputs(*app), id, record, box);
    testers.push_back(std::make_unique<QAbstractItemModelTester>(
        model->thread()->rowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    model->activate();
    return model;
  }

  // The simulator's record of a conversation, decoded as the client reads it.
  std::optional<Conversation> conversationRecord(const QString& id) {
    for (const QJsonValue& v : fixture.sim().array(QStringLiteral("conversations"))) {
      QJsonObject o = v.toObject();
      if (o.value(QStringLiteral("id")).toString() == id) {
        for (auto it = o.begin(); it != o.end();)
          it = it.key().startsWith(u'_') ? o.erase(it) : std::next(it);
        return JSON::tryDecode<Conversation>(QJsonDocument(o).toJson());
      }
    }
    return std::nullopt;
  }

  // Thread reads since the journal was cleared; `delta`: only those with a cursor.
  QList<sim::JournalEntry> reads(const QString& path = kMessages) {
    QList<sim::JournalEntry> out;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(path))
      if (e.method == QLatin1String("GET") && e.path == path)
        out << e;
    return out;
  }
  static bool isDelta(const sim::JournalEntry& e) { return e.rawTarget.contains("since="); }
  QList<sim::JournalEntry> posts(const QString& path) {
    QList<sim::JournalEntry> out;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(path))
      if (e.method == QLatin1String("POST") && e.path == path)
        out << e;
    return out;
  }

  // A new customer message of a conversation as the backend publishes it.
  static QJsonObject customerMessage(const QString& id, const QString& conversation, const QDateTime& at,
                                     const QString& body = QStringLiteral("hello")) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("conversation_id"), conversation},
                       {QStringLiteral("sender_type"), QStringLiteral("contact")},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("created_at"), at.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("updated_at"), at.toUTC().toString(Qt::ISODateWithMs)}};
  }
  int publish(const QJsonObject& payload, const QString& type = QStringLiteral("message")) {
    return server->publish(sim::RealtimeServer::inboxChannel(kWs),
                           QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("payload"), payload}});
  }
  // Adds a message to the simulator's thread, as if the customer wrote it.
  void addServerMessage(const QString& conversation, QJsonObject message) {
    QJsonObject all = fixture.sim().data(QStringLiteral("messages")).toObject();
    QJsonArray thread = all.value(conversation).toArray();
    qint64 top = 0;
    for (auto it = all.begin(); it != all.end(); ++it)
      for (const QJsonValue& m : it.value().toArray())
        top = std::max<qint64>(top, m.toObject().value(QStringLiteral("_rev")).toInteger());
    message[QStringLiteral("_rev")] = top + 1;
    thread.append(message);
    all[conversation] = thread;
    fixture.sim().data(QStringLiteral("messages")) = all;
  }

  static bool hasRow(const ChatModel& m, const QString& id) {
    for (const ChatRow& r : m.thread()->rows())
      if (r.id == id)
        return true;
    return false;
  }
  static const ChatRow* row(const ChatModel& m, const QString& id) {
    for (const ChatRow& r : m.thread()->rows())
      if (r.id == id)
        return &r;
    return nullptr;
  }
};

} // namespace conversation_testing
