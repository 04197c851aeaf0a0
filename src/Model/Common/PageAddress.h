#pragma once

#include <QString>

#include <optional>

// Page addresses as the call desk and the visitors page shorten them for display.
namespace PageAddress {

// The parts of an absolute address with an authority, as written (still percent-encoded).
struct Parts {
  QString scheme;
  QString host; // exactly as written, never case-folded
  QString path;
  std::optional<QString> query;
};

// RFC 3986 generic syntax: none for text that is not a URI (a blank, a character outside
// the URI set, a malformed escape or port) or has no scheme or no host.
std::optional<Parts> parse(const QString& text);

// Percent-escapes decoded as UTF-8; none when an escape is malformed or the bytes are not
// UTF-8.
std::optional<QString> percentDecoded(const QString& text);

// The host followed by the decoded path and query ("?" and the query when there is one);
// the host alone when that is "/".
QString hostAndPath(const Parts& parts);

} // namespace PageAddress
