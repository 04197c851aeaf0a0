#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace testing {

// A TCP listener on 127.0.0.1 that hands every accepted connection to `serve`, and the
// plain-HTTP origin that reaches it.
class LoopbackListener {
public:
  LoopbackListener(std::function<void(QTcpSocket*)> serve, const char* what) : serve_(std::move(serve)) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection())
        serve_(socket);
    });
    if (!server_.listen(QHostAddress::LocalHost))
      qFatal("%s did not start", what);
  }

  QUrl origin() const {
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(server_.serverPort());
    return u;
  }

private:
  std::function<void(QTcpSocket*)> serve_;
  QTcpServer server_;
};

} // namespace testing
