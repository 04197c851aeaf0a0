/*
 * Decides whether a file may be sent, and under which name, type and bytes. prepare() tries the
 * fixed extension table first, then the type known to the MIME database, and finally converts
 * other images to JPEG. The conversion uses an encoder installed from outside through
 * setJpegEncoder(); until that is done, images that need converting are refused. A mutex guards
 * the encoder, so installing and using it may happen on different threads.
 */
#include "Services/SendableFile.h"

#include "Services/Mime.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <mutex>

namespace {

std::mutex encoderMutex;
SendableFile::JpegEncoder& encoder() {
  static SendableFile::JpegEncoder e;
  return e;
}

// The last path extension as written, "" when there is none.
QString extensionOf(const QString& name) {
  // Only the last component counts, so a dot in a folder name is not mistaken for an extension.
  // "a.tar.gz" gives "gz" and "scan." gives "".
  const QString file = QFileInfo(name).fileName();
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : file.mid(dot + 1);
}

// A type we know something about; an unknown extension gives none, like a dynamic type
// that conforms to plain data only.
std::optional<QMimeType> typeFor(const QString& name, const std::optional<QString>& given) {
  QMimeDatabase db;
  // A given type decides alone: when the database does not know it, the extension is not tried.
  if (given) {
    const QMimeType t = db.mimeTypeForName(*given);
    if (t.isValid() && !t.isDefault())
      return t;
    return std::nullopt;
  }
  const QString ext = extensionOf(name);
  if (ext.isEmpty())
    return std::nullopt;
  const QMimeType t = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
  if (!t.isValid() || t.isDefault())
    return std::nullopt;
  return t;
}

bool conformsTo(const QMimeType& t, const QString& parent) { return t.name() == parent || t.inherits(parent); }

bool isImage(const QMimeType& t) {
  if (t.name().startsWith(QLatin1String("image/")))
    return true;
  // Catches types that are named outside "image/" but derive from an image type.
  for (const QString& a : t.allAncestors())
    if (a.startsWith(QLatin1String("image/")))
      return true;
  return false;
}

QString jpegName(const QString& name) {
  const QString ext = extensionOf(name);
  // The extra 1 removes the dot: "photo.heic" is 10 - 4 - 1 = 5 characters, "photo". "scan." loses
  // its bare dot, "scan" stays whole, and ".heic" leaves nothing and becomes "image.jpg".
  QString stem = ext.isEmpty() && !name.endsWith(QLatin1Char('.')) ? name : name.left(name.size() - ext.size() - 1);
  if (stem.isEmpty())
    stem = QStringLiteral("image");
  return stem + QStringLiteral(".jpg");
}

} // namespace

namespace SendableFile {

const QSet<QString>& mimeTypes() {
  static const QSet<QString> set = {
      QStringLiteral("image/png"),  QStringLiteral("image/jpeg"),      QStringLiteral("image/webp"),
      QStringLiteral("image/gif"),  QStringLiteral("application/pdf"), QStringLiteral("text/plain"),
      QStringLiteral("audio/webm"), QStringLiteral("audio/ogg"),       QStringLiteral("audio/mp4"),
      QStringLiteral("audio/mpeg"), QStringLiteral("audio/wav")};
  return set;
}

QStringList pickerTypes() {
  QStringList types{QStringLiteral("image/*"), QStringLiteral("application/pdf"), QStringLiteral("text/plain")};
  QMimeDatabase db;
  for (const char* ext : {"mp3", "m4a", "ogg", "wav"}) {
    // The picker gets the names the database uses, which may differ from the spelling in
    // mimeTypes(). An extension the database does not know is left out.
    const QMimeType t = db.mimeTypeForFile(QStringLiteral("x.") + QLatin1String(ext), QMimeDatabase::MatchExtension);
    if (t.isValid() && !t.isDefault())
      types << t.name();
  }
  return types;
}

void setJpegEncoder(JpegEncoder e) {
  std::lock_guard lock(encoderMutex);
  encoder() = std::move(e);
}

std::optional<QByteArray> jpeg(const QByteArray& data) {
  JpegEncoder e;
  {
    std::lock_guard lock(encoderMutex);
    // The encoder is copied under the lock and run outside it, so a slow conversion does not block
    // setJpegEncoder().
    e = encoder();
  }
  if (!e)
    return std::nullopt;
  std::optional<QByteArray> out = e(data);
  // Empty output counts as a failed conversion, so prepare() does not offer an empty file.
  if (out && out->isEmpty())
    return std::nullopt;
  return out;
}

Outcome prepare(const QString& name, const std::optional<QString>& type, const QByteArray& data, qint64 maxBytes) {
  if (data.isEmpty())
    return Outcome::notAllowed();
  const std::optional<QMimeType> uniform = typeFor(name, type);
  const QString tableMime = Mime::type(name);

  std::optional<Outcome> candidate;
  // The order matters: an image type already on the list is sent as it is, and only the others
  // reach the conversion below.
  if (mimeTypes().contains(tableMime.toLower())) {
    candidate = Outcome::ready(name, tableMime, data);
  } else if (uniform && conformsTo(*uniform, QStringLiteral("text/plain"))) {
    // Subtypes of plain text, such as text/csv, are sent under the one text type that is on the
    // list.
    candidate = Outcome::ready(name, QStringLiteral("text/plain"), data);
  } else if (uniform && mimeTypes().contains(uniform->name().toLower())) {
    candidate = Outcome::ready(name, uniform->name().toLower(), data);
  } else if ((uniform && isImage(*uniform)) || tableMime.startsWith(QLatin1String("image/"))) {
    std::optional<QByteArray> converted = jpeg(data);
    if (!converted)
      return Outcome::notAllowed();
    candidate = Outcome::ready(jpegName(name), QStringLiteral("image/jpeg"), *converted);
  } else {
    return Outcome::notAllowed();
  }
  // Measured after conversion, so the limit applies to what would be uploaded: a 12 MB image that
  // shrinks to 3 MB passes a 5 MB limit. Exactly maxBytes is still accepted.
  if (candidate->data.size() > maxBytes)
    return Outcome::tooLarge();
  return *candidate;
}

} // namespace SendableFile
