#include "Platform/XdgAutostart.h"

#include "Core/Config/AppId.h"
#include "Services/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

XdgAutostart::XdgAutostart(QString program, QString folder)
    : program_(program.isEmpty() ? runningProgram() : std::move(program)),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                     QStringLiteral("/autostart")
                               : std::move(folder)) {}

QString XdgAutostart::runningProgram() {
  // An AppImage runs from a mount that changes at every start: its own file is the program.
  const QString image = qEnvironmentVariable("APPIMAGE");
  if (!image.isEmpty() && QFile::exists(image))
    return image;
  return QCoreApplication::applicationFilePath();
}

QString XdgAutostart::entryPath() const {
  return folder_ + QLatin1Char('/') + QString::fromLatin1(AppId::kDesktopFile);
}

bool XdgAutostart::isEnabled() const { return QFile::exists(entryPath()); }

QString XdgAutostart::execQuoted(const QString& program) {
  // Inside double quotes the Exec rules escape ", `, $ and \ with a backslash; the value as a
  // whole is a string of the desktop entry, which escapes the backslash once more.
  QString quoted;
  for (const QChar c : program) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
      quoted += u'\\';
    quoted += c;
  }
  quoted.replace(QLatin1String("%"), QLatin1String("%%"));
  quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  return u'"' + quoted + u'"';
}

QString XdgAutostart::entry(const QString& program) {
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Vantik\n"
                        "Exec=%1 %2\n"
                        "Icon=%3\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n")
      .arg(execQuoted(program), QLatin1String(argument), QLatin1String(AppId::kId));
}

void XdgAutostart::set(bool enabled) {
  const QString path = entryPath();
  if (!enabled) {
    if (QFile::exists(path) && !QFile::remove(path))
      Log::failure(QStringLiteral("login item"), QStringLiteral("cannot remove ") + path);
    return;
  }
  if (!QDir().mkpath(folder_)) {
    Log::failure(QStringLiteral("login item"), QStringLiteral("cannot create ") + folder_);
    return;
  }
  // Line breaks in the path would end the Exec line early.
  if (program_.contains(u'\n') || program_.contains(u'\r')) {
    Log::failure(QStringLiteral("login item"), QStringLiteral("the program's path holds a line break"));
    return;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(entry(program_).toUtf8()) < 0 || !file.commit())
    Log::failure(QStringLiteral("login item"), file.errorString());
}

bool XdgAutostart::launchedAtLogin(const QStringList& arguments) {
  return arguments.mid(1).contains(QLatin1String(argument));
}
