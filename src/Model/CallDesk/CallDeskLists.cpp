/*
 * Holds the desk's queue, call, timeline and note rows as flat lists for the views. apply hands
 * new records to a keyed update of the rows, and data turns a record into the value of a role when
 * a view asks for it. Texts, colours and waits are therefore worked out on reading, from the
 * stored strings and, for the queue, the stored clock. Changing either leaves the rows alone and
 * only announces that they read differently.
 */
#include "Model/CallDesk/CallDeskLists.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/CallDesk/CallDeskVariant.h"
#include "Model/Watchers/CallNames.h"

#include <algorithm>

namespace {
// A missing value becomes an invalid QVariant, which QML sees as undefined, so it stays distinct
// from 0 or an empty text.
template <class T> QVariant value(const std::optional<T>& v) { return v ? QVariant::fromValue(*v) : QVariant(); }

// A stable sort by createdAt; undated entries count as the distant past.
template <class T> QList<T> chronological(QList<T> list) {
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
    // Two undated entries compare as equal and keep their order; starts of 5, none and 3 come out
    // as none, 3, 5.
    if (!a.createdAt || !b.createdAt)
      return !a.createdAt && b.createdAt;
    return *a.createdAt < *b.createdAt;
  });
  return list;
}
} // namespace

// --- CallQueueListModel ---

CallQueueListModel::CallQueueListModel(QObject* parent) : KeyedListModel(parent) {}

// Reaches the wait texts, which are made on reading. The names were fixed when the queue was
// ranked, so a new language reaches them only through apply with newly ranked items.
void CallQueueListModel::setStrings(Strings strings) {
  strings_ = std::move(strings);
  // An empty list has no first or last index to report. Without a role list, dataChanged covers
  // all roles.
  if (rows_.size() > 0)
    emit dataChanged(index(0), index(rows_.size() - 1));
}

// Rows have no children, so a valid parent has to answer 0, as Qt expects of a flat list.
int CallQueueListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

// Both limits belong to the lower level: 60 s is still "success", 60.5 and 180 are "warning", and
// 181 is "danger", in step with the desk's breach count.
QString CallQueueListModel::waitLevel(double seconds) {
  if (seconds > CallDeskQueue::kSlaSeconds)
    return QStringLiteral("danger");
  if (seconds > 60)
    return QStringLiteral("warning");
  return QStringLiteral("success");
}

QVariant CallQueueListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const CallDeskItem& item = rows_.at(index.row());
  const QueueEntry& e = item.entry;
  // Shared by the three wait roles so that number, text and level agree; an entry dated ahead of
  // now_ reads as 0. It is a lambda so that the other roles do not pay for it.
  const auto wait = [&] { return std::max(0.0, CallDeskQueue::waitOf(e, now_)); };
  switch (role) {
  case CallSessionIdRole:
    return e.callSessionId;
  case EntryIdRole:
    return e.id;
  case RankRole:
    return item.rank;
  case Qt::DisplayRole:
  case NameRole:
    return item.name;
  case DetailRole:
    return item.detail();
  case IsVideoRole:
    return e.isVideo();
  case PriorityRole:
    return value(e.priority);
  case ChannelRole:
    return value(e.channel);
  case StateRole:
    return value(e.state);
  case SinceRole:
    return item.since(now_);
  case WaitSecondsRole:
    return wait();
  case WaitTextRole:
    return CallDeskText::wait(wait(), strings_.language());
  case WaitLevelRole:
    return waitLevel(wait());
  case VisitorSessionIdRole:
    return value(e.visitorSessionId);
  case ContactIdRole:
    return value(e.contactId);
  case CallRole:
    return CallDeskVariant::orNull(e.callSession);
  default:
    return {};
  }
}

// These names are what QML delegates bind to, so renaming one breaks them. Qt::DisplayRole has no
// entry here; data answers it with the same text as the name.
QHash<int, QByteArray> CallQueueListModel::roleNames() const {
  return {{CallSessionIdRole, "callSessionId"},
          {EntryIdRole, "entryId"},
          {RankRole, "rank"},
          {NameRole, "name"},
          {DetailRole, "detail"},
          {IsVideoRole, "isVideo"},
          {PriorityRole, "priority"},
          {ChannelRole, "channel"},
          {StateRole, "state"},
          {SinceRole, "since"},
          {WaitSecondsRole, "waitSeconds"},
          {WaitTextRole, "waitText"},
          {WaitLevelRole, "waitLevel"},
          {VisitorSessionIdRole, "visitorSessionId"},
          {ContactIdRole, "contactId"},
          {CallRole, "call"}};
}

// The call-session id is the key, matching the id by which the desk selects a call.
bool CallQueueListModel::apply(const QList<CallDeskItem>& items) {
  return applyRows(rows_, items, [](const CallDeskItem& i) { return i.entry.callSessionId; });
}

void CallQueueListModel::setNow(const QDateTime& now) {
  // An unchanged clock must not make the views read every row again.
  if (now == now_)
    return;
  now_ = now;
  // These are the roles whose values depend on now_. A new role that reads the clock has to be
  // added here, or it will stand still between updates.
  refreshRoles({SinceRole, WaitSecondsRole, WaitTextRole, WaitLevelRole});
}

// --- CallSessionListModel ---

CallSessionListModel::CallSessionListModel(QObject* parent) : KeyedListModel(parent) {}

// Names, state texts, stamps and durations are all made from strings_ on reading, so every row has
// to be read again.
void CallSessionListModel::setStrings(Strings strings) {
  strings_ = std::move(strings);
  if (rows_.size() > 0)
    emit dataChanged(index(0), index(rows_.size() - 1));
}

int CallSessionListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant CallSessionListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const CallSession& c = rows_.at(index.row());
  const Strings& strings = strings_;
  switch (role) {
  case CallIdRole:
    return c.id;
  case Qt::DisplayRole:
  case NameRole:
    // Worked out here rather than stored, unlike in the queue list, so the name follows setStrings
    // by itself.
    return CallNames::caller(c, CallDeskQueue::fallbackId(c), strings);
  case StateRole:
    return value(c.state);
  case StateTextRole:
    return CallDeskText::state(c.state, strings);
  case StateColorRole:
    return CallDeskText::stateColors(c.state).strong;
  case StateSoftColorRole:
    return CallDeskText::stateColors(c.state).soft;
  case CallTypeRole:
    return value(c.callType);
  case IsVideoRole:
    // A call without a type compares unequal and so counts as not video.
    return c.callType == QStringLiteral("video");
  case IsSpamRole:
    return c.isSpam();
  case CreatedAtRole:
    return value(c.createdAt);
  case StampTextRole:
    return c.createdAt ? Display::listStamp(*c.createdAt, strings) : QString();
  case DurationTextRole:
    return CallDeskText::duration(c.durationSeconds, strings.language());
  case VisitorSessionIdRole:
    return value(c.visitorSessionId);
  case CallRole:
    return CallDeskVariant::of(c);
  default:
    return {};
  }
}

QHash<int, QByteArray> CallSessionListModel::roleNames() const {
  return {{CallIdRole, "callId"},
          {NameRole, "name"},
          {StateRole, "state"},
          {StateTextRole, "stateText"},
          {StateColorRole, "stateColor"},
          {StateSoftColorRole, "stateSoftColor"},
          {CallTypeRole, "callType"},
          {IsVideoRole, "isVideo"},
          {IsSpamRole, "isSpam"},
          {CreatedAtRole, "createdAt"},
          {StampTextRole, "stampText"},
          {DurationTextRole, "durationText"},
          {VisitorSessionIdRole, "visitorSessionId"},
          {CallRole, "call"}};
}

// Rows keep the order of the list passed in; nothing is sorted here.
bool CallSessionListModel::apply(const QList<CallSession>& calls) {
  return applyRows(rows_, calls, [](const CallSession& c) { return c.id; });
}

// --- CallEventListModel ---

CallEventListModel::CallEventListModel(QObject* parent) : KeyedListModel(parent) {}

void CallEventListModel::setStrings(Strings strings) {
  strings_ = std::move(strings);
  if (rows_.size() > 0)
    emit dataChanged(index(0), index(rows_.size() - 1));
}

int CallEventListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant CallEventListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Row& row = rows_.at(index.row());
  const CallEvent& e = row.event;
  const Strings& strings = strings_;
  switch (role) {
  case EventIdRole:
    // The key made in apply, not the event's own id, so events that came without an id have a
    // value here too.
    return row.key;
  case EventTypeRole:
    return value(e.eventType);
  case Qt::DisplayRole:
  case LabelRole:
    return CallDeskText::event(e.eventType, strings);
  case ColorRole:
    return CallDeskText::eventColor(e.eventType);
  case ActorTypeRole:
    return value(e.actorType);
  case CreatedAtRole:
    return value(e.createdAt);
  case TimeTextRole:
    // The clock text is formatted first and its digits are then put into the language's own form.
    return e.createdAt ? Digits::localize(Display::clock(*e.createdAt), strings.language()) : QString();
  case LastRole:
    return row.last;
  default:
    return {};
  }
}

QHash<int, QByteArray> CallEventListModel::roleNames() const {
  return {{EventIdRole, "eventId"},     {EventTypeRole, "eventType"}, {LabelRole, "label"},       {ColorRole, "color"},
          {ActorTypeRole, "actorType"}, {CreatedAtRole, "createdAt"}, {TimeTextRole, "timeText"}, {LastRole, "last"}};
}

bool CallEventListModel::apply(const QList<CallEvent>& events) {
  QList<Row> rows;
  rows.reserve(events.size());
  for (qsizetype i = 0; i < events.size(); ++i) {
    const CallEvent& e = events.at(i);
    // An event without an id is keyed by its place in the incoming list, so the third one becomes
    // "#2". This has to happen before the sort, and the key stays the same on reload only while
    // that place does.
    rows.append(Row{e.id ? *e.id : QStringLiteral("#") + QString::number(i), e, false});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Undated events go to the top, and events of the same time keep the order they arrived in.
    if (!a.event.createdAt || !b.event.createdAt)
      return !a.event.createdAt && b.event.createdAt;
    return *a.event.createdAt < *b.event.createdAt;
  });
  // Marked only after sorting, since the last event to arrive need not be the latest. When a newer
  // event comes in, the former last row is rebuilt without the mark.
  if (!rows.isEmpty())
    rows.last().last = true;
  return applyRows(rows_, rows, [](const Row& r) { return r.key; });
}

// --- CallNoteListModel ---

CallNoteListModel::CallNoteListModel(QObject* parent) : KeyedListModel(parent) {}

// Only the header text depends on the language; the note and its author are passed through as they
// are.
void CallNoteListModel::setStrings(Strings strings) {
  strings_ = std::move(strings);
  if (rows_.size() > 0)
    emit dataChanged(index(0), index(rows_.size() - 1));
}

int CallNoteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant CallNoteListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const CallNote& n = rows_.at(index.row());
  switch (role) {
  case NoteIdRole:
    return n.id;
  case Qt::DisplayRole:
  case NoteRole:
    return n.note;
  case AuthorNameRole:
    return value(n.authorName);
  case CreatedAtRole:
    return value(n.createdAt);
  case HeaderRole:
    return n.authorName.value_or(QString()) + QStringLiteral(" \u00B7 ") +
           (n.createdAt ? Display::listStamp(*n.createdAt, strings_) : QString());
  default:
    return {};
  }
}

QHash<int, QByteArray> CallNoteListModel::roleNames() const {
  return {{NoteIdRole, "noteId"},
          {NoteRole, "note"},
          {AuthorNameRole, "authorName"},
          {CreatedAtRole, "createdAt"},
          {HeaderRole, "header"}};
}

bool CallNoteListModel::apply(const QList<CallNote>& notes) {
  // Notes are put oldest first, with undated ones at the top, whatever order they came in.
  return applyRows(rows_, chronological(notes), [](const CallNote& n) { return n.id; });
}
