#pragma once

#include <QString>

// The fixed table between file-name extensions and MIME types.
namespace Mime {
// "application/octet-stream" when the extension is missing or unknown.
QString type(const QString& fileName);
// "." + an extension for the type (case-insensitive), or "" when none.
QString ext(const QString& mime);
} // namespace Mime
