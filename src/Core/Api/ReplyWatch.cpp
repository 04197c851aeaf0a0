#include "Core/Api/ReplyWatch.h"

#include "Core/Api/Inflater.h"
#include "Services/Clock.h"
#include "Services/Detach.h"

#include <QPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace {

// Qt's own buffer in front of ours; it holds back the socket while full.
constexpr qint64 readBufferBytes = 1 << 20;

struct WatchState {
  QPointer<QNetworkReply> reply;
  Clock* clock = nullptr;
  qint64 maxBytes = 0;
  double started = 0;
  double lastActivity = 0;
  ReplyEnd end = ReplyEnd::finished;
  QByteArray body;
  qint64 received = 0;
  ReplySink sink;
  StopSource done;
  // Set once the body's coding is known: a body we asked to get compressed is inflated here,
  // and counted as it inflates.
  bool codingKnown = false;
  std::unique_ptr<Inflater> inflater;

  void touch() { lastActivity = clock->elapsed(); }

  // Ends the reply for `why`, once; the abort runs from the event loop, never inside a
  // signal of the reply.
  void stop(ReplyEnd why) {
    if (end != ReplyEnd::finished)
      return;
    end = why;
    body = QByteArray();
    if (reply)
      QTimer::singleShot(0, reply.data(), &QNetworkReply::abort);
  }

  void learnCoding() {
    if (codingKnown || !reply)
      return;
    codingKnown = true;
    // Qt leaves the body as it came when the request named its own codings.
    if (!reply->request().rawHeader("Accept-Encoding").isEmpty() && isInflatable(reply->rawHeader("Content-Encoding")))
      inflater = std::make_unique<Inflater>();
  }

  void read() {
    if (!reply || !reply->isOpen())
      return;
    if (end != ReplyEnd::finished) {
      reply->skip(reply->bytesAvailable());
      return;
    }
    learnCoding();
    QByteArray piece = reply->readAll();
    if (inflater) {
      QByteArray plain;
      const Inflater::Result result = inflater->feed(piece, maxBytes, plain);
      received = inflater->produced();
      if (result == Inflater::Result::tooLarge || result == Inflater::Result::broken) {
        stop(result == Inflater::Result::tooLarge ? ReplyEnd::tooLarge : ReplyEnd::undecodable);
        return;
      }
      piece = std::move(plain);
    } else {
      received += piece.size();
    }
    if (received > maxBytes) {
      stop(ReplyEnd::tooLarge);
      return;
    }
    if (!sink)
      body += piece;
    else if (!piece.isEmpty() && !sink(piece))
      stop(ReplyEnd::unwritable);
  }

  // A compressed body that broke off inside its stream is no whole answer.
  void checkEnded() {
    if (inflater && !inflater->ended() && reply && reply->error() == QNetworkReply::NoError)
      stop(ReplyEnd::undecodable);
  }

  void checkPromisedLength() {
    learnCoding();
    // A compressed body's length says nothing of what it inflates to; that is counted.
    if (!reply || inflater)
      return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes)
      stop(ReplyEnd::tooLarge);
  }
};

QCoro::Task<> watchdog(std::shared_ptr<WatchState> s, ReplyLimits limits) {
  const StopToken done = s->done.token();
  for (;;) {
    const double now = s->clock->elapsed();
    const double quietUntil = s->lastActivity + limits.silence;
    const double dueBy = s->started + limits.deadline;
    if (now >= dueBy) {
      s->stop(ReplyEnd::overdue);
      co_return;
    }
    if (now >= quietUntil) {
      s->stop(ReplyEnd::silent);
      co_return;
    }
    auto sleeping = s->clock->sleep(std::min(quietUntil, dueBy) - now, done);
    const bool ranOut = co_await std::move(sleeping);
    if (!ranOut || done.stopRequested())
      co_return;
  }
}

} // namespace

QCoro::Task<ReplyOutcome> watchReply(QNetworkReply* reply, ReplyLimits limits, StopToken stop, ReplySink sink) {
  auto s = std::make_shared<WatchState>();
  s->reply = reply;
  s->sink = std::move(sink);
  s->clock = &Clock::shared();
  s->maxBytes = limits.maxBytes;
  s->started = s->clock->elapsed();
  s->lastActivity = s->started;
  reply->setReadBufferSize(readBufferBytes);

  const QMetaObject::Connection links[] = {
      QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                       [s] {
                         s->touch();
                         s->checkPromisedLength();
                       }),
      QObject::connect(reply, &QNetworkReply::readyRead, reply,
                       [s] {
                         s->touch();
                         s->read();
                       }),
      QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [s] { s->touch(); }),
      QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [s] { s->touch(); }),
  };
  bool cancelled = false;
  StopCallback onStop = stop.onStop([reply, &cancelled] {
    cancelled = true;
    reply->abort();
  });
  // Ends on its own once `done` is stopped.
  detach(s, QStringLiteral("reply watch"), [s, limits](std::weak_ptr<WatchState>) { return watchdog(s, limits); });

  if (!reply->isFinished()) {
    auto wrapped = qCoro(reply);
    auto finishing = wrapped.waitForFinished();
    co_await std::move(finishing);
  }
  onStop.reset();
  s->done.requestStop();
  for (const QMetaObject::Connection& link : links)
    QObject::disconnect(link);

  ReplyOutcome outcome;
  if (cancelled || stop.stopRequested()) {
    outcome.end = ReplyEnd::cancelled;
    co_return outcome;
  }
  s->read();
  s->checkEnded();
  outcome.end = s->end;
  outcome.received = s->received;
  if (outcome.end == ReplyEnd::finished)
    outcome.body = std::move(s->body);
  co_return outcome;
}

QString describeLimit(ReplyEnd end, const ReplyLimits& limits) {
  switch (end) {
  case ReplyEnd::silent:
    return QStringLiteral("no data for %1 s").arg(limits.silence);
  case ReplyEnd::overdue:
    return QStringLiteral("no complete answer within %1 s").arg(limits.deadline);
  case ReplyEnd::tooLarge:
    return QStringLiteral("answer larger than %1 bytes").arg(limits.maxBytes);
  case ReplyEnd::unwritable:
    return QStringLiteral("answer could not be written");
  case ReplyEnd::undecodable:
    return QStringLiteral("answer could not be decompressed");
  case ReplyEnd::finished:
  case ReplyEnd::cancelled:
    break;
  }
  return {};
}

bool isNetworkLevel(QNetworkReply::NetworkError error, int status) {
  if (error == QNetworkReply::NoError)
    return false;
  // Below 400 the status itself names no failure: whatever failed is the transport's.
  if (status < 400)
    return true;
  switch (error) {
  // Qt derives these from the status line; the status decides.
  case QNetworkReply::ContentAccessDenied:
  case QNetworkReply::ContentOperationNotPermittedError:
  case QNetworkReply::ContentNotFoundError:
  case QNetworkReply::AuthenticationRequiredError:
  case QNetworkReply::ContentConflictError:
  case QNetworkReply::ContentGoneError:
  case QNetworkReply::UnknownContentError:
  case QNetworkReply::ProtocolInvalidOperationError:
  case QNetworkReply::InternalServerError:
  case QNetworkReply::OperationNotImplementedError:
  case QNetworkReply::ServiceUnavailableError:
  case QNetworkReply::UnknownServerError:
    return false;
  default:
    return true;
  }
}

void leaveDecompressionToTheCeiling(QNetworkRequest& request) {
  // Naming the codings ourselves keeps Qt from inflating the whole body before it reaches
  // us; watchReply inflates it and stops at the ceiling.
  request.setRawHeader("Accept-Encoding", "gzip, deflate");
}
