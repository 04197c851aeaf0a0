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

  QCoro::Task<RealtimeConnect> realtimeConnect(QString workspaceId, QString intent) override {
    QJsonObject body;
    body.insert(QStringLiteral("workspace_id"), workspaceId);
    body.insert(QStringLiteral("intent"), intent);
    const QByteArray answer = co_await post(QStringLiteral("/api/realtime/operator-connect"), body);
    RealtimeConnect c = JSON::decode<RealtimeConnect>(answer);
    if (shapeConnect)
      shapeConnect(c);
    co_return c;
  }
  QCoro::Task<RealtimeSubscribe> realtimeInboxSubscribe(QString workspaceId) override {
    return subscribe(QStringLiteral("/api/realtime/operator-inbox-subscribe"), workspaceId);
  }
  QCoro::Task<RealtimeSubscribe> realtimePresenceSubscribe(QString workspaceId) override {
    return subscribe(QStringLiteral("/api/realtime/operator-presence-subscribe"), workspaceId);
  }
  QCoro::Task<RealtimeSubscribe> realtimeUserSubscribe(QString workspaceId) override {
    return subscribe(QStringLiteral("/api/realtime/operator-user-subscribe"), workspaceId);
  }
  QCoro::Task<RealtimeSubscribe> realtimeVisitorsSubscribe(QString workspaceId) override {
    return subscribe(QStringLiteral("/api/realtime/operator-visitors-subscribe"), workspaceId);
  }

  std::function<void(RealtimeConnect&)> shapeConnect;
  std::function<void(RealtimeSubscribe&)> shapeSubscribe;

private:
  QCoro::Task<RealtimeSubscribe> subscribe(QString path, QString workspaceId) {
    QJsonObject body;
    body.insert(QStringLiteral("workspace_id"), workspaceId);
    const QByteArray answer = co_await post(path, body);
    RealtimeSubscribe sub = JSON::decode<RealtimeSubscribe>(answer);
    if (shapeSubscribe)
      shapeSubscribe(sub);
    co_return sub;
  }

  QCoro::Task<QByteArray> post(QString path, QJsonObject body) {
    QUrl url = origin_;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + bearer_.toUtf8());
    std::unique_ptr<QNetworkReply> reply(nam_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();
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

  QUrl origin_;
  QString bearer_;
  QNetworkAccessManager nam_;
};
