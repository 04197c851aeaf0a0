#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

// Opening an attachment with the desktop's default application, safely: the bytes go into a
// folder of the private temporary folder, under a name that cannot leave it, and files that
// could run (programs, scripts, launchers) are never handed over.
namespace AttachmentFile {

// Why a file was not written or opened.
struct Refused : std::exception {
  explicit Refused(QString why) : why_(std::move(why)), text_(why_.toUtf8()) {}
  const char* what() const noexcept override { return text_.constData(); }
  const QString& why() const { return why_; }

private:
  QString why_;
  QByteArray text_;
};

// The folder name for an attachment id: ":" becomes "_"; anything else unsafe is hashed.
QString folderName(const QString& attachmentId);
// The file name: "/", ":" and "\" become "_", control characters are dropped, ".." runs and
// a leading dot become "_"; an extension from the MIME type when there is none. Never empty.
QString safeName(const QString& fileName, const QString& mimeType);
// False for programs, scripts and desktop launchers, by name, MIME type or content.
bool mayOpen(const QString& name, const QString& mimeType, const QByteArray& bytes);

// Hands a written file to the default application; true when that could be started.
using Opener = std::function<bool(const QString& path)>;
// Replaces the desktop's opener (tests); an empty function restores it.
void setOpener(Opener opener);

// Writes the bytes to <private temporary folder>/<folderName(id)>/<safeName> (replacing a
// file of that name) and opens it. Throws Refused for a file that may not be opened
// (nothing is written then), or when the folder or file cannot be written. Returns the
// written path.
QString openSafely(const QString& attachmentId, const QString& fileName, const QString& mimeType,
                   const QByteArray& bytes);

} // namespace AttachmentFile
