/*
 * Takes the simulator's conversations and messages out as JSON copies, enlarges them and assigns
 * them back, since a change to a copy alone would not reach the simulator. The first demo
 * conversation is both the row that gets the long thread and the pattern for the added rows, so at
 * least one must exist. Both loops count on from what is already there, so a second call adds
 * nothing.
 */
#pragma once

// The demo workspace (of a started simulator) grown to 2,000 conversations, the first of them with a 1,000-message
// thread and the newest activity, so that it is the inbox's first row. Returns that conversation's id.
#include "BackendSim.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace bench {

inline QString grow(sim::BackendSim& sim) {
  const QJsonArray demo = sim.array(QStringLiteral("conversations"));
  QJsonArray all = demo;
  QJsonObject model = demo.first().toObject();
  const QString open = model.value(QStringLiteral("id")).toString();
  const QString newest = QStringLiteral("2026-12-26T08:00:00Z");
  model[QStringLiteral("updated_at")] = newest;
  QJsonObject last = model.value(QStringLiteral("last_message")).toObject();
  last[QStringLiteral("created_at")] = newest;
  model[QStringLiteral("last_message")] = last;
  all[0] = model;
  // Added rows lie a minute apart from 1 December. Even i = 1999 would fall on 2 December at
  // 17:19, well before the first row's time.
  const QDateTime start(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < 2000 - int(demo.size()); ++i) {
    // Cloned from the untouched demo array, not from `all`, so a clone keeps the original
    // last_message and not the newest time.
    QJsonObject c = demo.first().toObject();
    c[QStringLiteral("id")] = QStringLiteral("c-m%1").arg(i, 5, 10, QLatin1Char('0'));
    const QString at = start.addSecs(qint64(i) * 60).toString(Qt::ISODate);
    c[QStringLiteral("updated_at")] = at;
    QJsonObject contact = c.value(QStringLiteral("contacts")).toObject();
    contact[QStringLiteral("name")] = QStringLiteral("Customer %1").arg(i);
    c[QStringLiteral("contacts")] = contact;
    all.append(c);
  }
  sim.data(QStringLiteral("conversations")) = all;
  QJsonObject messages = sim.data(QStringLiteral("messages")).toObject();
  QJsonArray thread = messages.value(open).toArray();
  const QDateTime first(QDate(2026, 11, 1), QTime(8, 0), Qt::UTC);
  // Numbering goes on from the existing count: with 4 messages there, i runs from 4 to 999, and
  // the multiples of 3 are the agent's.
  for (int i = int(thread.size()); i < 1000; ++i) {
    const QString at = first.addSecs(qint64(i) * 500).toString(Qt::ISODate);
    thread.append(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("m-m%1").arg(i, 5, 10, QLatin1Char('0'))},
                    {QStringLiteral("conversation_id"), open},
                    {QStringLiteral("sender_type"), i % 3 ? QStringLiteral("contact") : QStringLiteral("agent")},
                    {QStringLiteral("body"), QStringLiteral("Message number %1 of a long thread").arg(i)},
                    {QStringLiteral("created_at"), at},
                    {QStringLiteral("updated_at"), at},
                    {QStringLiteral("attachments"), QJsonArray{}},
                    {QStringLiteral("_rev"), i + 1}});
  }
  messages[open] = thread;
  sim.data(QStringLiteral("messages")) = messages;
  return open;
}

} // namespace bench
