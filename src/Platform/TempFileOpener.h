#pragma once

#include <QByteArray>
#include <QString>

// Opening a file that came from outside (a mail attachment, a chat file) with the desktop's
// default application, safely:
//  - it is written only inside the private temporary folder (Paths::tempFolder()), in a
//    sub-folder of the caller's naming, itself made a safe path component;
//  - its name is made safe: no "/", "\" or ":", no control or direction-override
//    characters, no leading dot (so never "." or ".."), never empty, bounded in length; the
//    resolved path is checked to lie directly in that sub-folder, and a file already there
//    is replaced, never followed through a link;
//  - it is written readable by the user alone and never executable;
//  - anything that could run code when opened (programs, scripts, desktop entries,
//    installers, shortcuts), judged by its name and by its content, is never handed to the
//    default application.
// The desktop side is SystemOpener (Platform), so tests see what would be opened.
namespace TempFileOpener {

enum class Outcome { opened, refused, failed };

struct Result {
  Outcome outcome = Outcome::failed;
  QString path;  // where the file was written (empty when nothing was)
  QString error; // why it failed or was refused
};

// `folder`: the sub-folder under the temporary folder ("mail-<id>"); `fileName`: the name
// it came with (`fallback` when empty). Runs on the calling thread.
Result open(const QString& folder, const QString& fileName, const QByteArray& data,
            const QString& fallback = QStringLiteral("attachment"));

// The name as it is written.
QString safeFileName(const QString& name, const QString& fallback = QStringLiteral("attachment"));
// True when the file could run code if the default application were given it.
bool isRunnable(const QString& fileName, const QByteArray& data);

} // namespace TempFileOpener
