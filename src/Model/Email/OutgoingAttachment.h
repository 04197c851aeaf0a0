#pragma once

#include "Core/Api/Records/Email.h"

#include <QUuid>

// A file chosen for outgoing mail: uploading (neither staged nor failed), staged (the
// server's record of the stored file) or failed. Equal when id, staged and failed are.
struct OutgoingAttachment {
  QUuid id;
  QString name;
  QString mime;
  qint64 size = 0;
  std::optional<StagedEmailAttachment> staged;
  bool failed = false;

  bool uploading() const { return !staged && !failed; }
  // "uploading", "staged" or "failed".
  QString state() const;

  friend bool operator==(const OutgoingAttachment& a, const OutgoingAttachment& b) {
    return a.id == b.id && a.staged == b.staged && a.failed == b.failed;
  }
};
