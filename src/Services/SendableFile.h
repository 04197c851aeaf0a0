#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What may be sent into a conversation or a colleague chat, decided before any upload.
namespace SendableFile {

struct Outcome {
  enum class Kind { ready, notAllowed, tooLarge };
  Kind kind = Kind::notAllowed;
  QString name;
  QString mime;
  QByteArray data;

  static Outcome ready(QString name, QString mime, QByteArray data) {
    return {Kind::ready, std::move(name), std::move(mime), std::move(data)};
  }
  static Outcome notAllowed() { return {Kind::notAllowed, {}, {}, {}}; }
  static Outcome tooLarge() { return {Kind::tooLarge, {}, {}, {}}; }
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// `type` is the content type the file system reports for the file (a MIME type name, as
// QMimeDatabase names it); without it the type comes from the name's extension.
Outcome prepare(const QString& name, const std::optional<QString>& type, const QByteArray& data, qint64 maxBytes);

// The first image of the bytes re-encoded as JPEG (quality 0.85, no location metadata),
// or nothing; needs the encoder that the UI library installs.
std::optional<QByteArray> jpeg(const QByteArray& data);
using JpegEncoder = std::function<std::optional<QByteArray>(const QByteArray&)>;
void setJpegEncoder(JpegEncoder encoder);

// The eleven lower-case MIME types that may be sent.
const QSet<QString>& mimeTypes();
// The picker's MIME types: images, PDF, plain text, then MP3, M4A, Ogg and WAV audio.
QStringList pickerTypes();

} // namespace SendableFile
