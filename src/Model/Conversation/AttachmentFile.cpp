/*
 * Writes an attachment's bytes to a folder of its own under the temporary folder and has the
 * desktop open the file, throwing Refused when a check or a step fails. openSafely() runs the
 * whole sequence: safeName() reduces the given name to a single file name, mayOpen() judges that
 * name with the type and the bytes, and folderName() derives the folder from the attachment's id.
 * The name has to be cleaned before it is judged, so that the extension checked is the one that
 * reaches the disk. The only state that changes between calls is the opener, which setOpener()
 * replaces and openSafely() reads.
 */
#include "AttachmentFile.h"

#include "Services/Mime.h"
#include "Services/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSet>

namespace AttachmentFile {
namespace {

// Extensions of files that run, or that a desktop runs when they are opened.
const QSet<QString>& runnableExtensions() {
  // Entries are lower case and without the dot, because mayOpen() looks up the lower-cased text
  // after the last dot.
  static const QSet<QString> set{
      QStringLiteral("desktop"),  QStringLiteral("sh"),      QStringLiteral("bash"),       QStringLiteral("zsh"),
      QStringLiteral("csh"),      QStringLiteral("ksh"),     QStringLiteral("fish"),       QStringLiteral("command"),
      QStringLiteral("run"),      QStringLiteral("bin"),     QStringLiteral("out"),        QStringLiteral("elf"),
      QStringLiteral("appimage"), QStringLiteral("flatpak"), QStringLiteral("flatpakref"), QStringLiteral("snap"),
      QStringLiteral("deb"),      QStringLiteral("rpm"),     QStringLiteral("so"),         QStringLiteral("ko"),
      QStringLiteral("py"),       QStringLiteral("pyc"),     QStringLiteral("pyw"),        QStringLiteral("pl"),
      QStringLiteral("pm"),       QStringLiteral("rb"),      QStringLiteral("php"),        QStringLiteral("lua"),
      QStringLiteral("tcl"),      QStringLiteral("js"),      QStringLiteral("mjs"),        QStringLiteral("jse"),
      QStringLiteral("jar"),      QStringLiteral("exe"),     QStringLiteral("msi"),        QStringLiteral("com"),
      QStringLiteral("bat"),      QStringLiteral("cmd"),     QStringLiteral("scr"),        QStringLiteral("ps1"),
      QStringLiteral("vbs"),      QStringLiteral("vbe"),     QStringLiteral("wsf"),        QStringLiteral("hta"),
      QStringLiteral("cpl"),      QStringLiteral("reg"),     QStringLiteral("lnk"),        QStringLiteral("app"),
      QStringLiteral("apk"),      QStringLiteral("service"), QStringLiteral("kwinscript"), QStringLiteral("plasmoid")};
  return set;
}

// Media types refused whatever the file's name. mayOpen() trims and lower-cases the type before
// the lookup, so entries must be lower case.
const QSet<QString>& runnableTypes() {
  static const QSet<QString> set{QStringLiteral("application/x-desktop"),
                                 QStringLiteral("application/x-executable"),
                                 QStringLiteral("application/x-pie-executable"),
                                 QStringLiteral("application/x-sharedlib"),
                                 QStringLiteral("application/x-elf"),
                                 QStringLiteral("application/x-shellscript"),
                                 QStringLiteral("application/x-sh"),
                                 QStringLiteral("text/x-shellscript"),
                                 QStringLiteral("text/x-sh"),
                                 QStringLiteral("text/x-python"),
                                 QStringLiteral("text/x-python3"),
                                 QStringLiteral("application/x-python"),
                                 QStringLiteral("text/x-perl"),
                                 QStringLiteral("application/x-perl"),
                                 QStringLiteral("application/x-ruby"),
                                 QStringLiteral("application/x-php"),
                                 QStringLiteral("application/javascript"),
                                 QStringLiteral("text/javascript"),
                                 QStringLiteral("application/java-archive"),
                                 QStringLiteral("application/x-java-archive"),
                                 QStringLiteral("application/x-msdownload"),
                                 QStringLiteral("application/x-ms-dos-executable"),
                                 QStringLiteral("application/vnd.microsoft.portable-executable"),
                                 QStringLiteral("application/x-msi"),
                                 QStringLiteral("application/x-appimage"),
                                 QStringLiteral("application/vnd.debian.binary-package"),
                                 QStringLiteral("application/x-rpm")};
  return set;
}

// Holds the one opener shared by setOpener() and openSafely(). It starts out empty, which means
// openWithDesktop() is used. Nothing locks it, so it should not be replaced while another thread
// opens a file.
Opener& currentOpener() {
  static Opener opener;
  return opener;
}

// True means that xdg-open was started, not that an application showed the file: the process is
// detached and its exit code is not seen. The path goes as a separate argument with no shell
// involved, so spaces and quotes in it need no escaping.
bool openWithDesktop(const QString& path) {
  // A fixed program and one argument: the path of a file we wrote ourselves.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

} // namespace

QString folderName(const QString& attachmentId) {
  QString name = attachmentId;
  // An id such as "a:1" becomes "a_1" before safeComponent() sees it.
  name.replace(QLatin1Char(':'), QLatin1Char('_'));
  return Paths::safeComponent(name);
}

// Turns a given file name into one path component with an extension. Separators become "_", so
// "../../a.pdf" is first ".._.._a.pdf" and, once each ".." is replaced as well, "____a.pdf".
QString safeName(const QString& fileName, const QString& mimeType) {
  QString out;
  out.reserve(fileName.size());
  for (QChar c : fileName) {
    // Replaced rather than dropped, so the parts on either side stay apart. Invisible characters
    // are dropped instead: "x.s", a zero-width space and "h" join into "x.sh", which mayOpen()
    // then recognises.
    if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\'))
      out.append(QLatin1Char('_'));
    else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
             c == QChar::ParagraphSeparator)
      continue; // controls and invisible direction marks could disguise the extension
    else
      out.append(c);
  }
  while (out.contains(QStringLiteral("..")))
    out.replace(QStringLiteral(".."), QStringLiteral("_"));
  if (out.startsWith(QLatin1Char('.')))
    out[0] = QLatin1Char('_');
  out = out.trimmed();
  // Reached when the name was empty or held only spaces and dropped characters.
  if (out.isEmpty())
    out = QStringLiteral("attachment");
  // The extension is taken from the media type only when the name has none; an existing one is
  // kept even if the type disagrees.
  if (QFileInfo(out).suffix().isEmpty())
    out += Mime::ext(mimeType);
  // Bounded by the file system's name limit (255 bytes), keeping the extension.
  while (out.toUtf8().size() > 240) {
    // The limit counts UTF-8 bytes while the cut removes one QChar of the base per pass, so the
    // size is measured anew each time. A base of 300 ASCII letters with ".pdf" is 304 bytes and
    // loses 64 letters, ending at 236 + 4 = 240.
    const QString suffix = QFileInfo(out).suffix();
    const QString base = out.left(out.size() - suffix.size() - (suffix.isEmpty() ? 0 : 1));
    out = base.left(base.size() - 1) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
  }
  return out;
}

// False as soon as one test finds something runnable: the extension, the media type, the first
// bytes or a launcher's group header. The tests are independent, so a script named "photo.jpg" is
// still caught by its "#!" line.
bool mayOpen(const QString& name, const QString& mimeType, const QByteArray& bytes) {
  const QString lower = name.toLower();
  const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
  // Only the last extension counts: "photo.jpg.SH" is refused for "sh", while "notes.sh.txt" is
  // looked up as "txt". A name without a dot skips this test and goes on to the others.
  if (dot >= 0 && runnableExtensions().contains(lower.mid(dot + 1)))
    return false;
  if (runnableTypes().contains(mimeType.trimmed().toLower()))
    return false;
  // Programs and scripts by their first bytes: ELF, a "#!" line, Windows and Mach-O images.
  if (bytes.startsWith("\x7f"
                       "ELF") ||
      bytes.startsWith("#!") || bytes.startsWith("MZ") || bytes.startsWith("\xcf\xfa\xed\xfe") ||
      bytes.startsWith("\xce\xfa\xed\xfe"))
    return false;
  // A launcher keeps its "[Desktop Entry]" group whatever it is called.
  if (bytes.left(4096).contains("[Desktop Entry]"))
    return false;
  return true;
}

// An empty opener brings back the desktop's own.
void setOpener(Opener opener) { currentOpener() = std::move(opener); }

// Returns the path of the written file once the opener has reported success. If it reports
// failure, Refused is thrown but the file stays on disk.
QString openSafely(const QString& attachmentId, const QString& fileName, const QString& mimeType,
                   const QByteArray& bytes) {
  const QString name = safeName(fileName, mimeType);
  if (!mayOpen(name, mimeType, bytes))
    throw Refused(QStringLiteral("will not open a program or script: ") + name);

  // Resolved up front, because the folder is compared in resolved form below; a temporary folder
  // reached through a symbolic link would otherwise never match. The result is empty when the
  // folder does not exist.
  const QString root = QFileInfo(Paths::tempFolder()).canonicalFilePath();
  if (root.isEmpty())
    throw Refused(QStringLiteral("no private temporary folder"));
  const QString folder = root + QLatin1Char('/') + folderName(attachmentId);
  if (!QDir().mkpath(folder))
    throw Refused(QStringLiteral("cannot create ") + folder);
  // Owner only; on a folder the execute bit is what allows entering it. Set on each call, as
  // mkpath() also succeeds for a folder that already exists.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString path = QDir(folder).absoluteFilePath(name);
  // Both checks see the names as resolved: nothing may end up outside the private folder.
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  // The prefix ends in "/", so with root "/tmp/a" a folder under "/tmp/ab" does not pass. The
  // second comparison also refuses a folder that is a symbolic link to a place inside the root,
  // since the path's own parent then differs from the resolved one.
  if (canonicalFolder.isEmpty() || !canonicalFolder.startsWith(root + QLatin1Char('/')) ||
      QFileInfo(path).absolutePath() != canonicalFolder)
    throw Refused(QStringLiteral("refusing a path outside the temporary folder"));

  // QSaveFile writes to a temporary file and puts it under the final name only on commit(), so a
  // failed write leaves no half-written attachment there.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw Refused(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  // Narrowed before the first byte is written, so the content is not readable by other users
  // meanwhile.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // commit() runs only after a complete write; a short one goes straight to the error.
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw Refused(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());

  const Opener& opener = currentOpener();
  const bool started = opener ? opener(path) : openWithDesktop(path);
  if (!started)
    throw Refused(QStringLiteral("no application opened ") + path);
  return path;
}

} // namespace AttachmentFile
