#pragma once

// Realtime credentials straight from the simulator's endpoints, for tests and benchmarks
// of the realtime connection: one POST each with the bearer token, decoded as the
// backend's answers are. A test may reshape each answer (expiry, vendor, URL) before
// the client sees it.

#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Realtime/RealtimeCredentialsSource.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include <functional>
#include <memory>

class SimCredentials final : public RealtimeCredentialsSource {
public:
  SimCredentials(QUrl origin, QString bearer) : origin_(std::move(origin)), bearer_(std::move(bearer)) {}

  QCoro::Task<RealtimeConnect> realtimeConnect(QString workspaceId, QString intent, StopToken stop) override {
    QJsonObject body;
    body.insert(QStringLiteral("workspace_id"), workspaceId);
    body.insert(QStringLiteral("intent"), intent);
    auto posting = post(QStringLiteral("/api/realtime/operator-connect"), body, stop);
    const QByteArray answer = co_await std::move(posting);
    RealtimeConnect c = JSON::decode<RealtimeConnect>(answer);
    if (shapeConnect)
      shapeConnect(c);
    co_return c;
  }
  QCoro::Task<RealtimeSubscribe> realtimeInboxSubscribe(QString workspaceId, StopToken stop) override {
    return subscribe(QStringLiteral("/api/realtime/operator-inbox-subscribe"), workspaceId, stop);
  }
  QCoro::Task<RealtimeSubscribe> realtimePresenceSubscribe(QString workspaceId, StopToken stop) override {
    return subscribe(QStringLiteral("/api/realtime/operator-presence-subscribe"), workspaceId, stop);
  }
  QCoro::Task<RealtimeSubscribe> realtimeUserSubscribe(QString workspaceId, StopToken stop) override {
    return subscribe(QStringLiteral("/api/realtime/operator-user-subscribe"), workspaceId, stop);
  }
  QCoro::Task<RealtimeSubscribe> realtimeVisitorsSubscribe(QString workspaceId, StopToken stop) override {
    return subscribe(QStringLiteral("/api/realtime/operator-visitors-subscribe"), workspaceId, stop);
  }

  std::function<void(RealtimeConnect&)> shapeConnect;
  std::function<void(RealtimeSubscribe&)> shapeSubscribe;

private:
  QCoro::Task<RealtimeSubscribe> subscribe(QString path, QString workspaceId, StopToken stop) {
    QJsonObject body;
    body.insert(QStringLiteral("workspace_id"), workspaceId);
    auto posting = post(path, body, stop);
    const QByteArray answer = co_await std::move(posting);
    RealtimeSubscribe sub = JSON::decode<RealtimeSubscribe>(answer);
    if (shapeSubscribe)
      shapeSubscribe(sub);
    co_return sub;
  }

  // A stop abandons the request and ends in Cancelled.
  QCoro::Task<QByteArray> post(QString path, QJsonObject body, StopToken stop) {
    stop.throwIfStopped();
    QUrl url = origin_;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + bearer_.toUtf8());
    // Deleted later: an abort on stop resumes this inside the reply's own signal.
    std::unique_ptr<QNetworkReply, Later> reply(nam_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QNetworkReply* pending = reply.get();
    const StopCallback abandon = stop.onStop([pending] { pending->abort(); });
    co_await pending;
    // A reply aborted while its answer is arriving reports finished a second time: nothing
    // may resume this frame again.
    pending->disconnect();
    stop.throwIfStopped();
    const QByteArray bytes = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
      throw ApiError::transport(reply->errorString());
    if (status == 401)
      throw ApiError::unauthorized();
    if (status < 200 || status >= 300)
      throw ApiError::server(status, QJsonDocument::fromJson(bytes).object().value(QStringLiteral("error")).toString());
    co_return bytes;
  }

  struct Later {
    void operator()(QNetworkReply* r) const { r->deleteLater(); }
  };

  QUrl origin_;
  QString bearer_;
  QNetworkAccessManager nam_;
};
