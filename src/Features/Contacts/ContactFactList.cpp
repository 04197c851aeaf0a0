/*
 * Rebuilds the fact rows when the record or the language changes and hands them to the base model.
 * Between classBegin() and componentComplete(), refresh() returns early, so the first property
 * values set from QML lead to one build.
 */
#include "ContactFactList.h"

#include "ContactLook.h"

ContactFactList::ContactFactList(QObject* parent)
    : RecordListModel({QStringLiteral("factId"), QStringLiteral("icon"), QStringLiteral("label"),
                       QStringLiteral("value"), QStringLiteral("copy"), QStringLiteral("ltr")},
                      parent) {}

void ContactFactList::setRecord(const QVariantMap& record) {
  if (record == record_)
    return;
  record_ = record;
  emit recordChanged();
  refresh();
}

void ContactFactList::setLanguage(const QString& language) {
  if (language == language_)
    return;
  language_ = language;
  emit languageChanged();
  refresh();
}

void ContactFactList::componentComplete() {
  complete_ = true;
  refresh();
}

void ContactFactList::refresh() {
  if (!complete_)
    return;
  const QVariantList facts = ContactLook::facts(record_.value(QStringLiteral("item")).toMap(),
                                                record_.value(QStringLiteral("contact")).toMap(), language_);
  QList<QVariantMap> rows;
  rows.reserve(facts.size());
  for (const QVariant& f : facts) {
    QVariantMap row = f.toMap();
    // ContactLook names this key id, while the role declared in the constructor is factId.
    row.insert(QStringLiteral("factId"), row.value(QStringLiteral("id")));
    rows.append(row);
  }
  apply(rows);
}
