#pragma once

#include <QByteArray>

#include <memory>

// Inflates a gzip- or zlib-encoded body piece by piece, never holding more of it than it was
// allowed: a small compressed piece may stand for gigabytes.
class Inflater {
public:
  enum class Result { more, ended, tooLarge, broken };

  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Appends what `piece` inflates to onto `out`, stopping as soon as more than `allowed`
  // bytes came out of the stream in all.
  Result feed(const QByteArray& piece, qint64 allowed, QByteArray& out);
  bool ended() const { return ended_; }
  qint64 produced() const { return produced_; }

private:
  struct Stream;
  std::unique_ptr<Stream> z_;
  qint64 produced_ = 0;
  bool ended_ = false;
  bool broken_ = false;
};

// True for the content codings an Inflater reads.
bool isInflatable(QByteArrayView contentEncoding);
