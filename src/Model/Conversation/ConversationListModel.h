#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/KeyedListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The conversations an inbox column shows, kept by id, so the selection and the scroll
// position survive every reload.
class ConversationListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the inbox model")

public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    ConversationRole, // the whole record (camelCase keys)
    NameRole,         // the display name
    PreviewRole,      // the one-line preview of the last message
    LastActivityRole, // a date, or null
    UnreadRole,       // the unread count, 0 when missing or negative
    HighPriorityRole, // "high" or "urgent"
    AiHandledRole,    // the AI assistant manages it
    StatusRole,
    PriorityRole,
    ChannelRole, // the channel key
    ContactNameRole,
    ContactEmailRole,
    AvatarUrlRole,
    VisitorOsRole,
    CountryCodeRole,
  };
  Q_ENUM(Role)

  explicit ConversationListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void apply(const QList<Conversation>& fresh);
  void setStrings(const Strings& strings) { strings_ = strings; }
  const QList<Conversation>& conversations() const { return rows_.list(); }
  // The id of a row, also while an update runs (when conversations() is out of row order).
  const QString& idAt(int row) const { return rows_.at(row).id; }
  // The row of a conversation id, -1 when it is not shown.
  Q_INVOKABLE int indexOf(const QString& id) const;

private:
  KeyedRows<Conversation> rows_;
  Strings strings_;
};
