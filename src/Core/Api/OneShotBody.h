#pragma once

#include <QByteArray>
#include <QIODevice>

// The body of a request that changes something on the server. Qt's HTTP layer sends a request
// again by itself when its connection closes before any answer byte, whatever the method; it
// rewinds the body first, and this body refuses to rewind once it went out, so that the request
// ends with QNetworkReply::ContentReSendError instead of reaching the server twice.
class OneShotBody final : public QIODevice {
public:
  explicit OneShotBody(QByteArray data, QObject* parent = nullptr);

  bool isSequential() const override { return false; }
  qint64 size() const override { return data_.size(); }
  bool atEnd() const override { return at_ >= data_.size(); }
  bool seek(qint64 pos) override;

protected:
  qint64 readData(char* out, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray data_;
  qint64 at_ = 0;
  // An empty body goes out with the request head, without a single read.
  bool sent_ = false;
};
