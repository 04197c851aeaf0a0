#pragma once

#include <QString>

// Where Vantik keeps its files on a freedesktop system.
namespace Paths {
// $XDG_STATE_HOME, else ~/.local/state
QString stateFolder();
// The application's cache folder (QStandardPaths::CacheLocation, "Vantik" under $XDG_CACHE_HOME)
QString cacheFolder();
// A private temporary folder: $XDG_RUNTIME_DIR/VANTIK, else "tmp" under the cache folder.
// Created on every call.
QString tempFolder();
// Makes `path` a folder that only the user can enter: missing folders on the way are
// created 0700 (never loosened by the umask later), and an existing one of ours that
// others could enter (left by an older version) is closed to them. False when it is not a
// folder afterwards. Errors are otherwise ignored.
bool makePrivateFolder(const QString& path);
// Turns an outside id (user id, workspace id, file name) into one safe path component:
// never empty, no separators, no "." or "..", no control characters, bounded length.
// Ids made of [A-Za-z0-9_-] (and inner dots) come back unchanged.
QString safeComponent(const QString& id);
// Deletes a path without following symbolic links: a link is unlinked, a real folder is
// emptied and removed. Errors are ignored.
void removeNoFollow(const QByteArray& nativePath);
} // namespace Paths
