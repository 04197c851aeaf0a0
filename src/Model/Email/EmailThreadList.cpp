/*
 * Serves the e-mail threads to a view as a flat list with one row per thread. Besides the stored
 * fields, data() derives display values such as the counterpart, the preview and the visible
 * labels from the row on each read, and nothing derived is stored. The user's own address, set by
 * setMe(), steers who counts as the counterpart, and apply() brings in fresh rows.
 */
#include "Model/Email/EmailThreadList.h"

#include "Core/Inbox/Display.h"
#include "Services/Text.h"

// Picks the first participant who is not the user, ignoring case. For the user, Ana and Ben it
// gives Ana. When the user is the only participant, or the own address is unknown, the first
// participant is returned, so only an empty list gives none.
std::optional<EmailAddress> EmailThreadList::counterpart(const QList<EmailAddress>& participants,
                                                         const std::optional<QString>& me) {
  if (participants.isEmpty())
    return std::nullopt;
  if (me) {
    const QString mine = me->toLower();
    for (const EmailAddress& a : participants)
      if (a.email.toLower() != mine)
        return a;
  }
  return participants.first();
}

// Keeps at most three labels in their given order. System names are matched in any case, the
// "Label_" prefix only as written, and skipped labels do not use up a place: INBOX, Work, Label_7,
// Home, Tax, Travel gives Work, Home, Tax.
QStringList EmailThreadList::visibleLabels(const std::optional<QStringList>& labels) {
  static const QStringList system{QStringLiteral("INBOX"),
                                  QStringLiteral("UNREAD"),
                                  QStringLiteral("IMPORTANT"),
                                  QStringLiteral("SENT"),
                                  QStringLiteral("STARRED"),
                                  QStringLiteral("CATEGORY_PERSONAL"),
                                  QStringLiteral("CATEGORY_UPDATES"),
                                  QStringLiteral("CATEGORY_PROMOTIONS"),
                                  QStringLiteral("CATEGORY_SOCIAL"),
                                  QStringLiteral("CATEGORY_FORUMS"),
                                  QStringLiteral("DRAFT"),
                                  QStringLiteral("SPAM"),
                                  QStringLiteral("TRASH")};
  QStringList out;
  for (const QString& label : labels.value_or(QStringList())) {
    if (system.contains(label.toUpper()) || label.startsWith(QLatin1String("Label_")))
      continue;
    out.append(label);
    if (out.size() == 3)
      break;
  }
  return out;
}

void EmailThreadList::setMe(const std::optional<QString>& address) {
  if (address == me_)
    return;
  me_ = address;
  // An empty list has no last row, so index(-1) would be invalid and there is nothing to announce.
  if (!rows_.list().isEmpty())
    emit dataChanged(index(0), index(rows_.size() - 1), {CounterpartNameRole, CounterpartEmailRole});
}

// A valid parent is a row of this flat list, and rows have no children.
int EmailThreadList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant EmailThreadList::data(const QModelIndex& index, int role) const {
  // Rejects rows outside the list before rows_.at() is reached.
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
    // A thread whose read flag is missing does not count as unread; likewise a missing star flag
    // below means not starred.
    return t.isRead == false;
  case StarredRole:
    return t.isStarred == true;
  case LabelsRole:
    return t.labels.value_or(QStringList());
  case ProviderRole:
    return t.provider.value_or(QString());
  case CounterpartNameRole: {
    const std::optional<EmailAddress> c = counterpart(EmailAddress::list(t.participantsRaw), me_);
    return c ? c->display() : QString();
  }
  case AvatarNameRole: {
    const std::optional<EmailAddress> c = counterpart(EmailAddress::list(t.participantsRaw), me_);
    if (!c)
      return QString();
    // An empty name counts as missing, so the address stands in for it.
    return c->name && !c->name->isEmpty() ? *c->name : c->email;
  }
  case CounterpartEmailRole: {
    const std::optional<EmailAddress> c = counterpart(EmailAddress::list(t.participantsRaw), me_);
    return c ? c->email : QString();
  }
  case MoreRole:
    // Counts the participants beyond the first two: 5 give 3, while 2 or fewer give 0. The size
    // becomes a signed int before the subtraction, so a short list goes below zero and is raised
    // to 0.
    return std::max<int>(0, int(EmailAddress::list(t.participantsRaw).size()) - 2);
  case SubjectTextRole:
    return Text::trimSpacesAndTabs(t.subject.value_or(QString()));
  case PreviewRole:
    return Display::oneLine(t.lastMessageSnippet);
  case VisibleLabelsRole:
    return visibleLabels(t.labels);
  default:
    return {};
  }
}

// These names are what QML delegates bind to. A new role needs an entry here as well as a case in
// data().
QHash<int, QByteArray> EmailThreadList::roleNames() const {
  return {{IdRole, "threadId"},
          {SubjectRole, "subject"},
          {SnippetRole, "snippet"},
          {ParticipantsRole, "participants"},
          {LastMessageAtRole, "lastMessageAt"},
          {UnreadRole, "unread"},
          {StarredRole, "starred"},
          {LabelsRole, "labels"},
          {ProviderRole, "provider"},
          {CounterpartNameRole, "counterpartName"},
          {CounterpartEmailRole, "counterpartEmail"},
          {MoreRole, "more"},
          {SubjectTextRole, "subjectText"},
          {PreviewRole, "preview"},
          {VisibleLabelsRole, "visibleLabels"},
          {AvatarNameRole, "avatarName"}};
}

bool EmailThreadList::apply(const QList<EmailThreadSummary>& fresh) {
  // The thread id is the key of a row, so a thread stays recognisable when its subject, snippet or
  // flags differ in the fresh list.
  return applyRows(rows_, fresh, [](const EmailThreadSummary& t) { return t.id; });
}
