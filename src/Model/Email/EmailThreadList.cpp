#include "Model/Email/EmailThreadList.h"

int EmailThreadList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant EmailThreadList::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const EmailThreadSummary& t = rows_.at(index.row());
  switch (role) {
  case IdRole:
    return t.id;
  case SubjectRole:
    return t.subject.value_or(QString());
  case SnippetRole:
    return t.lastMessageSnippet.value_or(QString());
  case ParticipantsRole: {
    QStringList names;
    for (const EmailAddress& a : EmailAddress::list(t.participantsRaw))
      names.append(a.display());
    return names.join(QStringLiteral(", "));
  }
  case LastMessageAtRole:
    return t.lastMessageAt ? QVariant(*t.lastMessageAt) : QVariant();
  case UnreadRole:
    return t.isRead == false;
  case StarredRole:
    return t.isStarred == true;
  case LabelsRole:
    return t.labels.value_or(QStringList());
  case ProviderRole:
    return t.provider.value_or(QString());
  default:
    return {};
  }
}

QHash<int, QByteArray> EmailThreadList::roleNames() const {
  return {{IdRole, "threadId"},
          {SubjectRole, "subject"},
          {SnippetRole, "snippet"},
          {ParticipantsRole, "participants"},
          {LastMessageAtRole, "lastMessageAt"},
          {UnreadRole, "unread"},
          {StarredRole, "starred"},
          {LabelsRole, "labels"},
          {ProviderRole, "provider"}};
}

bool EmailThreadList::apply(const QList<EmailThreadSummary>& fresh) {
  return applyRows(rows_, fresh, [](const EmailThreadSummary& t) { return t.id; });
}
