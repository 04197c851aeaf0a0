#pragma once

#include <QString>

// Where Vantik keeps its files on a freedesktop system.
namespace Paths {
// $XDG_STATE_HOME, else ~/.local/state
QString stateFolder();
// The application's cache folder (QStandardPaths::CacheLocation, "Vantik" under $XDG_CACHE_HOME)
QString cacheFolder();
// A private temporary folder: $XDG_RUNTIME_DIR/VANTIK, else a 0700 folder under the cache.
// Created on every call.
QString tempFolder();
// Turns an outside id (user id, workspace id, file name) into one safe path component:
// never empty, no separators, no "." or "..", no control characters, bounded length.
// Ids made of [A-Za-z0-9_-] (and inner dots) come back unchanged.
QString safeComponent(const QString& id);
// Deletes a path without following symbolic links: a link is unlinked, a real folder is
// emptied and removed. Errors are ignored.
void removeNoFollow(const QByteArray& nativePath);
} // namespace Paths
