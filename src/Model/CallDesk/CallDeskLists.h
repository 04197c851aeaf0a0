#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Core/Localization/Strings.h"
#include "Model/CallDesk/CallDeskItem.h"
#include "Model/Common/KeyedListModel.h"

#include <QDateTime>
#include <QtQml/qqmlregistration.h>

// The visible queue of the desk: ranked, searched and ordered items. The wait roles follow
// the desk's clock.
class CallQueueListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")

public:
  enum Role {
    CallSessionIdRole = Qt::UserRole + 1,
    EntryIdRole,
    RankRole,
    NameRole,
    DetailRole,
    IsVideoRole,
    PriorityRole, // undefined when the entry has none
    ChannelRole,
    StateRole,
    SinceRole,
    WaitSecondsRole, // never negative
    WaitTextRole,
    WaitLevelRole, // "success" up to 60 s, "warning" up to 180 s, else "danger"
    VisitorSessionIdRole,
    ContactIdRole,
    CallRole, // the embedded call record, or undefined
  };
  Q_ENUM(Role)

  explicit CallQueueListModel(QObject* parent = nullptr);
  // The language of the texts; the rows are drawn again.
  void setStrings(Strings strings);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<CallDeskItem>& items() const { return rows_.list(); }
  bool apply(const QList<CallDeskItem>& items);
  // The desk's clock moved: the wait roles change.
  void setNow(const QDateTime& now);
  static QString waitLevel(double seconds);

private:
  Strings strings_;
  KeyedRows<CallDeskItem> rows_;
  QDateTime now_;
};

// Call records: the visible history, and the caller's previous calls.
class CallSessionListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")

public:
  enum Role {
    CallIdRole = Qt::UserRole + 1,
    NameRole,
    StateRole,
    StateTextRole,
    StateColorRole,     // a palette colour name
    StateSoftColorRole, // its soft companion
    CallTypeRole,
    IsVideoRole,
    IsSpamRole,
    CreatedAtRole,
    StampTextRole, // the list stamp of createdAt, empty without one
    DurationTextRole,
    VisitorSessionIdRole,
    CallRole,
  };
  Q_ENUM(Role)

  explicit CallSessionListModel(QObject* parent = nullptr);
  // The language of the texts; the rows are drawn again.
  void setStrings(Strings strings);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<CallSession>& calls() const { return rows_.list(); }
  bool apply(const QList<CallSession>& calls);

private:
  Strings strings_;
  KeyedRows<CallSession> rows_;
};

// The selected call's timeline, oldest first (undated events first, ties in the server's
// order).
class CallEventListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")

public:
  enum Role {
    EventIdRole = Qt::UserRole + 1,
    EventTypeRole,
    LabelRole,
    ColorRole, // a palette colour name
    ActorTypeRole,
    CreatedAtRole,
    TimeTextRole, // "HH:mm" in the language's digits, empty without a time
    LastRole,     // the final row: a dot without a rail below it
  };
  Q_ENUM(Role)

  struct Row {
    QString key; // the event id, else its place in the server's list
    CallEvent event;
    bool last = false;
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit CallEventListModel(QObject* parent = nullptr);
  // The language of the texts; the rows are drawn again.
  void setStrings(Strings strings);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<Row>& rows() const { return rows_.list(); }
  // Events in the server's order; none shows as an empty list.
  bool apply(const QList<CallEvent>& events);

private:
  Strings strings_;
  KeyedRows<Row> rows_;
};

// The selected call's notes, oldest first.
class CallNoteListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")

public:
  enum Role {
    NoteIdRole = Qt::UserRole + 1,
    NoteRole,
    AuthorNameRole,
    CreatedAtRole,
    HeaderRole, // the author (or nothing), " · ", the list stamp (or nothing)
  };
  Q_ENUM(Role)

  explicit CallNoteListModel(QObject* parent = nullptr);
  // The language of the texts; the rows are drawn again.
  void setStrings(Strings strings);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<CallNote>& notes() const { return rows_.list(); }
  bool apply(const QList<CallNote>& notes);

private:
  Strings strings_;
  KeyedRows<CallNote> rows_;
};
