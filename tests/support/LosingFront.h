#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include "LoopbackListener.h"

#include <memory>

namespace testing {

// A loopback front for the simulator (plain HTTP) that passes every byte both ways, except
// that it can lose answers: a request whose first line contains `loseRequestsContaining`
// ("POST /api/conversations/send-message ") still reaches the simulator, but as soon as the
// simulator's answer begins, the front closes the client's connection without a byte of it.
// `losses` says how many such answers are lost (-1: all of them).
class LosingFront {
public:
  QByteArray loseRequestsContaining;
  int losses = 1;
  int lost = 0;        // answers lost so far
  int connections = 0; // accepted from the client

  explicit LosingFront(QUrl upstream) : upstream_(std::move(upstream)) {}

  QUrl origin() const { return listener_.origin(); }

private:
  struct Link {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> server;
    QByteArray pending; // bytes from the client before the simulator's side connected
    bool loseAnswer = false;
  };

  void serve(QTcpSocket* client) {
    ++connections;
    auto link = std::make_shared<Link>();
    link->client = client;
    auto* server = new QTcpSocket(client);
    link->server = server;
    QObject::connect(client, &QTcpSocket::readyRead, client, [this, link] {
      const QByteArray bytes = link->client->readAll();
      const QByteArray firstLine = bytes.left(bytes.indexOf("\r\n"));
      if (!loseRequestsContaining.isEmpty() && firstLine.contains(loseRequestsContaining) &&
          (losses < 0 || lost < losses))
        link->loseAnswer = true;
      if (link->server->state() == QAbstractSocket::ConnectedState)
        link->server->write(bytes);
      else
        link->pending += bytes;
    });
    QObject::connect(server, &QTcpSocket::connected, server, [link] {
      link->server->write(link->pending);
      link->pending.clear();
    });
    QObject::connect(server, &QTcpSocket::readyRead, server, [this, link] {
      const QByteArray bytes = link->server->readAll();
      if (link->loseAnswer) {
        ++lost;
        link->server->abort();
        if (link->client)
          link->client->abort();
        return;
      }
      if (link->client)
        link->client->write(bytes);
    });
    QObject::connect(server, &QTcpSocket::disconnected, client, [link] {
      if (link->client)
        link->client->disconnectFromHost();
    });
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    server->connectToHost(QHostAddress::LocalHost, quint16(upstream_.port()));
  }

  QUrl upstream_;
  LoopbackListener listener_{[this](QTcpSocket* socket) { serve(socket); }, "front"};
};

} // namespace testing
