/*
 * Serves the attachment rows to the view by role and takes in each new list by matching rows on
 * the attachment's id.
 */
#include "Model/Email/OutgoingAttachmentList.h"

// The list is flat: a valid parent is a row, and rows have no children.
int OutgoingAttachmentList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant OutgoingAttachmentList::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const OutgoingAttachment& a = rows_.at(index.row());
  switch (role) {
  case IdRole:
    return a.id.toString(QUuid::WithoutBraces);
  case NameRole:
    return a.name;
  case MimeRole:
    return a.mime;
  case SizeRole:
    return a.size;
  case StateRole:
    // Worked out from the failed and staged fields at each read, not stored.
    return a.state();
  default:
    return {};
  }
}

QHash<int, QByteArray> OutgoingAttachmentList::roleNames() const {
  return {{IdRole, "attachmentId"}, {NameRole, "name"}, {MimeRole, "mime"}, {SizeRole, "size"}, {StateRole, "state"}};
}

bool OutgoingAttachmentList::apply(const QList<OutgoingAttachment>& fresh) {
  // The id identifies a file across lists, so two files of the same name remain separate rows.
  return applyRows(rows_, fresh, [](const OutgoingAttachment& a) { return a.id; });
}
