/*
 * Lets tests check what a client sent: requests go out through Qt's own manager, while a list
 * keeps each one's path, timeout and outcome in sending order. The outcome is filled in when the
 * reply finishes, so the event loop must run before a test reads it.
 */
#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Config/AppBrand.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace transport {

// A real network access manager that remembers what it was asked to send.
class RecordingSession final : public QNetworkAccessManager {
public:
  struct Sent {
    QByteArray path;
    int transferTimeout = 0;
    // Turns null once the reply is deleted; the copied error and flag below stay readable.
    QPointer<QNetworkReply> reply;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
  };
  QList<Sent> sent;

  // The pointer holds only until the next request is appended.
  Sent* find(const QByteArray& pathPrefix) {
    for (Sent& s : sent)
      if (s.path.startsWith(pathPrefix))
        return &s;
    return nullptr;
  }

protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    // The lambda keeps an index because later appends may move the elements; the list must not
    // shrink while a reply runs.
    const qsizetype index = sent.size();
    sent.append(Sent{request.url().path(QUrl::FullyEncoded).toUtf8(), request.transferTimeout(), reply});
    connect(reply, &QNetworkReply::finished, this, [this, index, reply] {
      sent[index].finished = true;
      sent[index].error = reply->error();
    });
    return reply;
  }
};

using testing::apiErrorOf;
using testing::failureOf;
using testing::run;

inline bool isCancelled(std::exception_ptr p) {
  if (!p)
    return false;
  try {
    std::rethrow_exception(p);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
  }
  return false;
}

inline QString demoEmail() { return QStringLiteral("owner@demo.vantik.test"); }
inline QString demoPassword() { return QStringLiteral("vantik-demo"); }

} // namespace transport
