/*
 * Decides whether a received file may be opened, and if so writes it below the temporary folder
 * and hands it to the installed SystemOpener. open() cleans the name, refuses what isRunnable()
 * recognises by extension, leading bytes or MIME type, then prepares the folder and writes the
 * file. The order matters: nothing touches the disk before the refusal, and the opener is called
 * only once the data is written in full. Each failing exit sets result.error.
 */
#include "Platform/TempFileOpener.h"

#include "Platform/SystemOpener.h"
#include "Services/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

namespace {

// Counted in UTF-8 bytes, as Linux file systems limit a name by bytes (commonly 255) and not by
// characters.
constexpr qsizetype kMaxNameBytes = 200;

// Entries must be lower case and without a dot, because isRunnable() looks up the lower-cased text
// after the last dot.
const QSet<QString>& runnableExtensions() {
  static const QSet<QString> s{
      "desktop", "kdelnk", "directory", "sh", "bash", "zsh", "csh", "ksh", "fish", "command", "run", "bin", "elf",
      "out", "so", "ko", "appimage", "flatpak", "flatpakref", "flatpakrepo", "snap", "deb", "rpm", "jar", "jnlp",
      "class", "py", "pyc", "pyo", "pyw", "pyz", "pl", "pm", "rb", "php", "phar", "lua", "tcl", "js", "mjs", "cjs",
      "vbs", "vbe", "wsf", "wsh", "ps1", "psm1", "psd1", "bat", "cmd", "com", "exe", "msi", "msp", "msc", "scr", "pif",
      "cpl", "hta", "lnk", "reg", "inf", "apk", "app", "dmg", "pkg", "service", "x86_64", "elc", "url", "webloc", "xpi",
      "crx", "vsix", "gadget", "action", "workflow", "scpt", "applescript", "iso", "img", "tcsh", "xsession", "xinitrc",
      // Pages open in the browser and run their scripts there.
      "html", "htm", "shtml", "xhtml", "xht", "mht", "mhtml", "svg", "svgz",
      // Office documents that carry macros.
      "docm", "dotm", "xlsm", "xltm", "xlam", "pptm", "potm", "ppsm", "ppam", "sldm"};
  return s;
}

// Types the default application would run rather than show (and their subtypes).
const QStringList& runnableTypes() {
  static const QStringList s{"application/x-executable",
                             "application/x-sharedlib",
                             "application/x-pie-executable",
                             "application/x-core",
                             "application/x-shellscript",
                             "application/x-desktop",
                             "application/x-ms-dos-executable",
                             "application/x-msdownload",
                             "application/x-msi",
                             "application/x-ms-shortcut",
                             "application/x-java-archive",
                             "application/x-java",
                             "application/x-java-jnlp-file",
                             "application/x-perl",
                             "application/x-ruby",
                             "application/x-php",
                             "application/x-python-code",
                             "text/x-python",
                             "text/x-python3",
                             "application/javascript",
                             "text/javascript",
                             "application/x-csh",
                             "application/vnd.appimage",
                             "application/x-iso9660-appimage",
                             "application/vnd.debian.binary-package",
                             "application/x-rpm",
                             "application/vnd.android.package-archive",
                             "application/vnd.flatpak",
                             "application/vnd.flatpak.ref",
                             "application/vnd.flatpak.repo",
                             "application/vnd.snap",
                             "application/x-cd-image",
                             "text/html",
                             "application/xhtml+xml",
                             "image/svg+xml",
                             "image/svg+xml-compressed",
                             "application/x-mimearchive",
                             "application/vnd.ms-word.document.macroenabled.12",
                             "application/vnd.ms-word.template.macroenabled.12",
                             "application/vnd.ms-excel.sheet.macroenabled.12",
                             "application/vnd.ms-excel.template.macroenabled.12",
                             "application/vnd.ms-excel.addin.macroenabled.12",
                             "application/vnd.ms-powerpoint.presentation.macroenabled.12",
                             "application/vnd.ms-powerpoint.template.macroenabled.12",
                             "application/vnd.ms-powerpoint.slideshow.macroenabled.12",
                             "application/vnd.ms-powerpoint.addin.macroenabled.12"};
  return s;
}

bool runnableType(const QMimeType& type) {
  // inherits() is also true for the type itself and for its aliases, so an exact match needs no
  // test of its own.
  for (const QString& t : runnableTypes())
    if (type.inherits(t))
      return true;
  return false;
}

// Content that runs whatever the name says.
bool runnableContent(const QByteArray& data) {
  // The first literal is in two pieces because E is a hex digit: in one piece the escape would
  // read on as \x7fE.
  if (data.startsWith("\x7f"
                      "ELF") ||
      data.startsWith("#!") || data.startsWith("MZ") || data.startsWith("\xca\xfe\xba\xbe") ||
      data.startsWith("\xcf\xfa\xed\xfe") || data.startsWith("\xce\xfa\xed\xfe"))
    return true;
  // A desktop entry may begin with comments and blank lines.
  const QByteArray head = data.left(4096);
  // The first line that is neither blank nor a comment decides, so "# note", an empty line and
  // then "[Desktop Entry]" is still recognised. Empty data, or a head of comments alone, gives
  // false.
  for (const QByteArray& line : head.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#'))
      continue;
    return trimmed.startsWith("[Desktop Entry]") || trimmed.startsWith("[Desktop Action") ||
           trimmed.startsWith("\xef\xbb\xbf[Desktop Entry]");
  }
  return false;
}

// Format characters are included because a right-to-left override can make a name display with
// another ending than its real one. Characters outside the basic plane are two surrogates in a
// QString, so an emoji becomes two underscores.
bool unsafeChar(QChar c) {
  const QChar::Category cat = c.category();
  return c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f ||
         cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate ||
         cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

} // namespace

namespace TempFileOpener {

// Makes one plain file name out of any text: "../a:b.pdf" first becomes ".._a_b.pdf" and then,
// with its leading dot replaced, "_._a_b.pdf". The result is neither hidden nor a step to the
// parent folder.
QString safeFileName(const QString& name, const QString& fallback) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name)
    out.append(unsafeChar(c) ? QChar(u'_') : c);
  out = out.trimmed();
  while (out.startsWith(u'.'))
    out[0] = u'_';
  // The fallback skips the replacements above and the bound below, so callers pass a short, plain
  // file name.
  if (out.isEmpty())
    return fallback.isEmpty() || fallback.startsWith(u'.') ? QStringLiteral("attachment") : fallback;
  // Bounded, keeping the extension that picks the application.
  if (out.toUtf8().size() > kMaxNameBytes) {
    // The extension itself is bounded too, so that a very long one cannot use up the whole name.
    const QString suffix = QFileInfo(out).suffix().left(16);
    QString stem = out;
    // The stem starts as the whole name, old extension included, and is cut until all fits: 300
    // letters and ".pdf" end as 196 letters and ".pdf", 200 bytes. Surrogates were replaced
    // earlier, so chopping one QChar cannot split a character.
    while (!stem.isEmpty() && (stem + u'.' + suffix).toUtf8().size() > kMaxNameBytes)
      stem.chop(1);
    out = suffix.isEmpty() ? stem : stem + u'.' + suffix;
  }
  return out;
}

// One match is enough, by name or by content; the MIME database is asked only when the simpler
// tests find nothing.
bool isRunnable(const QString& fileName, const QByteArray& data) {
  const QString lower = fileName.toLower();
  const QStringList parts = lower.split(u'.');
  // A name without a dot has one part and no extension to test. Trimming matters for the uncleaned
  // name, where "a.sh " would otherwise give "sh" with a space.
  if (parts.size() > 1 && runnableExtensions().contains(parts.last().trimmed()))
    return true;
  if (runnableContent(data))
    return true;
  const QMimeDatabase db;
  // Name alone, bytes alone and both together can give three different types, so each is tested.
  // MatchExtension looks at the name only, as no file exists yet.
  return runnableType(db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension)) ||
         runnableType(db.mimeTypeForData(data)) || runnableType(db.mimeTypeForFileNameAndData(fileName, data));
}

Result open(const QString& folder, const QString& fileName, const QByteArray& data, const QString& fallback) {
  Result result;
  const QString name = safeFileName(fileName, fallback);
  // Both names are tested because cleaning can change the extension: "a.sh" with a trailing
  // newline becomes "a.sh_", which only the original reveals. An empty name with the fallback
  // "run.sh" is caught only by the cleaned one.
  if (isRunnable(name, data) || isRunnable(fileName, data)) {
    result.outcome = Outcome::refused;
    result.error = QStringLiteral("refused to open a file that could run code: ") + name;
    return result;
  }
  // Resolves links in the temporary folder's own path, which the comparison with the canonical
  // path below relies on. Empty when the folder does not exist.
  const QString base = QFileInfo(Paths::tempFolder()).canonicalFilePath();
  if (base.isEmpty()) {
    result.error = QStringLiteral("no temporary folder");
    return result;
  }
  const QString dirPath = base + u'/' + Paths::safeComponent(folder);
  const QFileInfo dirInfo(dirPath);
  // A link or a plain file standing where the folder belongs is cleared away first. The link has
  // its own test because exists() follows it and is false for a dangling one.
  if (dirInfo.isSymLink() || (dirInfo.exists() && !dirInfo.isDir()))
    Paths::removeNoFollow(QFile::encodeName(dirPath));
  if (!QDir().mkpath(dirPath)) {
    result.error = QStringLiteral("cannot create ") + dirPath;
    return result;
  }
  // mkpath() also succeeds for a folder that was already there, so the owner-only permissions are
  // set every time.
  QFile::setPermissions(dirPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString path = QDir::cleanPath(dirPath + u'/' + name);
  // The folder must resolve to itself, so no part of its path is a link, and the file must lie
  // directly in it. cleanPath() has already folded any "..", so a name that climbs out shows a
  // different parent here.
  if (QFileInfo(dirPath).canonicalFilePath() != dirPath || QFileInfo(path).absolutePath() != dirPath) {
    result.error = QStringLiteral("unsafe path ") + path;
    return result;
  }

  // Whatever stands at the name goes first (a link is removed, not followed); the new file
  // is created exclusively, readable by the user alone and never executable.
  Paths::removeNoFollow(QFile::encodeName(path));
  QFile file(path);
  // The flush brings buffered bytes to the system now, so that a full disk shows up here and not
  // after the file was handed on.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(data) != data.size() || !file.flush()) {
    // Taken before close(), which resets the file's error.
    result.error = file.errorString();
    file.close();
    // Leaves no half-written file behind.
    QFile::remove(path);
    return result;
  }
  file.close();
  // Set before the opener is asked: if no application takes the file, it stays on disk and the
  // caller still learns where.
  result.path = path;

  SystemOpener* opener = SystemOpener::shared();
  // A missing backend is reported in the same way as one that could not open the file.
  if (!opener || !opener->openFile(path)) {
    result.error = QStringLiteral("no application opened ") + name;
    return result;
  }
  result.outcome = Outcome::opened;
  return result;
}

} // namespace TempFileOpener
