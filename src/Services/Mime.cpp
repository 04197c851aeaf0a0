/*
 * Maps file names to MIME types and types back to extensions by scanning one table from the top.
 * The first match wins, so the order of the rows is part of the result.
 */
#include "Services/Mime.h"

#include <QFileInfo>
#include <QList>
#include <QPair>

namespace {
using Entry = QPair<const char*, const char*>;
const QList<Entry>& table() {
  // "jpg" stands before "jpeg", so image/jpeg turns back into ".jpg". Extensions must be in lower
  // case here, because type() lowers the name's extension before comparing.
  static const QList<Entry> t = {
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"heic", "image/heic"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"zip", "application/zip"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},
      {"webm", "video/webm"},
      {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},
  };
  return t;
}
} // namespace

namespace Mime {

QString type(const QString& fileName) {
  const QString name = QFileInfo(fileName).fileName();
  // The last dot decides: "a.tar.ZIP" is looked up as "zip". A name ending in a dot gives an empty
  // extension, which matches no row.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0)
    return QStringLiteral("application/octet-stream");
  const QString extension = name.mid(dot + 1).toLower();
  for (const auto& [e, m] : table())
    if (extension == QLatin1String(e))
      return QString::fromLatin1(m);
  return QStringLiteral("application/octet-stream");
}

QString ext(const QString& mime) {
  // The whole string is compared, so a type with parameters such as "text/plain; charset=utf-8"
  // finds nothing and gives an empty string.
  for (const auto& [e, m] : table())
    if (mime.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
      return QLatin1Char('.') + QString::fromLatin1(e);
  return {};
}

} // namespace Mime
