#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "LoopbackListener.h"

#include <functional>
#include <memory>

namespace testing {

// A loopback HTTP server for answers the simulator cannot give: after each request head it
// writes `head` and then feeds the body by a timer, `chunk` bytes every `intervalMs`, until
// `total` bytes went out (then it closes) or, with `total` -1, until the client goes away.
// It keeps every request head it received. With a `source`, the body is what it gives, piece
// by piece, until it gives nothing.
class RawHttpServer {
public:
  std::function<QByteArray()> source;
  QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  qint64 chunk = 64 * 1024;
  int intervalMs = 0;
  qint64 total = -1;
  QList<QByteArray> requests;

  QUrl origin() const { return listener_.origin(); }

  // The bytes of the body written so far, over all requests.
  qint64 sent() const { return sent_; }

private:
  void serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
      *buffer += socket->readAll();
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0 || *answered)
        return;
      *answered = true;
      requests.append(buffer->left(end));
      socket->write(head);
      feed(socket, 0);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  void feed(QPointer<QTcpSocket> socket, qint64 written) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
      return;
    const qint64 left = total < 0 ? chunk : std::min(chunk, total - written);
    if (left <= 0 && !source) {
      socket->disconnectFromHost();
      return;
    }
    // Write no faster than the client reads, so a client that stops reading stops us.
    if (socket->bytesToWrite() < 4 * chunk) {
      const QByteArray piece = source ? source() : QByteArray(left, 'x');
      if (piece.isEmpty()) {
        socket->disconnectFromHost();
        return;
      }
      socket->write(piece);
      written += piece.size();
      sent_ += piece.size();
    }
    QTimer::singleShot(intervalMs, socket, [this, socket, written] { feed(socket, written); });
  }

  LoopbackListener listener_{[this](QTcpSocket* socket) { serve(socket); }, "raw server"};
  qint64 sent_ = 0;
};

} // namespace testing
