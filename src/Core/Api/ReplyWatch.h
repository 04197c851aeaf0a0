#pragma once

#include "Services/StopToken.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <qcoro/qcorotask.h>

// What one network reply may take. Both times run on the shared Clock.
struct ReplyLimits {
  double silence = 20;  // seconds without a byte either way
  double deadline = 60; // seconds for the whole exchange, however busy
  qint64 maxBytes = 0;  // the largest body that is read; every caller sets its own
};

enum class ReplyEnd { finished, cancelled, silent, overdue, tooLarge };

struct ReplyOutcome {
  ReplyEnd end = ReplyEnd::finished;
  QByteArray body; // what arrived; empty unless finished
};

// Waits for a reply to finish while reading its body as it arrives. Past a limit the
// reply is aborted and what was read is dropped; a stop aborts it too. Never throws.
QCoro::Task<ReplyOutcome> watchReply(QNetworkReply* reply, ReplyLimits limits, StopToken stop = {});

// The text of a limit that ended a reply ("no data for 20 s").
QString describeLimit(ReplyEnd end, const ReplyLimits& limits);

// True for failures of the connection itself (closed early, timed out, refused
// redirect, TLS), as opposed to the errors Qt derives from an HTTP status.
bool isNetworkLevel(QNetworkReply::NetworkError error);
