#pragma once

#include "Core/Api/Records/Email.h"
#include "Model/Common/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The mailbox's loaded threads in list order, as the list view shows them. Every change is
// applied as removals, moves, insertions and changed rows, never a reset, so the view keeps
// its scroll position and selection.
class EmailThreadList : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by EmailModel")

public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    SubjectRole,
    SnippetRole,
    ParticipantsRole, // the participants' display names, joined
    LastMessageAtRole,
    UnreadRole,  // the read mark is present and false
    StarredRole, // the star mark is present and true
    LabelsRole,
    ProviderRole,
    CounterpartNameRole,  // the participant the row is about: name, else address; empty with nobody
    CounterpartEmailRole, // that participant's address
    MoreRole,             // participants past the first two (0 with two or fewer)
    SubjectTextRole,      // the subject trimmed of spaces and tabs; empty when nothing is left
    PreviewRole,          // the snippet on one line
    VisibleLabelsRole,    // the mailbox's own labels, provider labels left out, at most three
    AvatarNameRole,       // the counterpart's name as it stands (untrimmed), else its address
  };
  Q_ENUM(Role)

  using KeyedListModel::KeyedListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<EmailThreadSummary>& rows() const { return rows_.list(); }
  // Makes the rows equal to `fresh` (a later duplicate id is left out); true when anything changed.
  bool apply(const QList<EmailThreadSummary>& fresh);
  // The mailbox's own address: the rows show the other participants first.
  void setMe(const std::optional<QString>& address);

  // The participant a row is about: the first one that is not `me` (any letter case), else
  // the first one.
  static std::optional<EmailAddress> counterpart(const QList<EmailAddress>& participants,
                                                 const std::optional<QString>& me);
  static QStringList visibleLabels(const std::optional<QStringList>& labels);

private:
  KeyedRows<EmailThreadSummary> rows_;
  std::optional<QString> me_;
};
