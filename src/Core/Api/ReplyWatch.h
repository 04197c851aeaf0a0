#pragma once

#include "Services/StopToken.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

// What one network reply may take. Both times run on the shared Clock.
struct ReplyLimits {
  double silence = 20;  // seconds without a byte either way
  double deadline = 60; // seconds for the whole exchange, however busy
  qint64 maxBytes = 0;  // the largest body that is read; every caller sets its own
};

enum class ReplyEnd { finished, cancelled, silent, overdue, tooLarge, unwritable, undecodable };

struct ReplyOutcome {
  ReplyEnd end = ReplyEnd::finished;
  QByteArray body;     // what arrived; empty unless finished, and always with a sink
  qint64 received = 0; // the body's bytes read, decompressed
};

// Takes the body piece by piece instead of holding it; false when it could not keep one.
using ReplySink = std::function<bool(const QByteArray&)>;

// Waits for a reply to finish while reading its body as it arrives. Past a limit the
// reply is aborted and what was read is dropped; a stop aborts it too. Never throws.
QCoro::Task<ReplyOutcome> watchReply(QNetworkReply* reply, ReplyLimits limits, StopToken stop = {},
                                     ReplySink sink = {});

// The text of a limit that ended a reply ("no data for 20 s").
QString describeLimit(ReplyEnd end, const ReplyLimits& limits);

// True for every failure of the reply that is not the server's own status: the connection
// (closed early, timed out, refused redirect, TLS) and the body (a compressed answer that
// does not decompress), as opposed to the errors Qt derives from an HTTP error status.
// `status`: the reply's HTTP status, 0 when there is none.
bool isNetworkLevel(QNetworkReply::NetworkError error, int status);
// Our ceilings count decompressed bytes, as they inflate: Qt would inflate the whole body
// first, and its own ratio guard refuses legal answers that compress well.
void leaveDecompressionToTheCeiling(QNetworkRequest& request);
