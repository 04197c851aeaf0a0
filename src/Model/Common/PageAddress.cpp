/*
 * Splits an absolute address into its parts and builds the short text shown for it. parse() checks
 * the characters first and then cuts the text piece by piece: scheme, fragment, query, authority,
 * path. The parts stay percent-encoded; hostAndPath() takes them and decodes through
 * percentDecoded(), falling back to the encoded text when decoding fails.
 */
#include "Model/Common/PageAddress.h"

#include <QByteArray>
#include <QStringDecoder>

namespace PageAddress {
namespace {

bool isAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHex(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Every character a URI may hold, escapes checked.
bool uriCharacters(const QString& s) {
  static const QString allowed = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (isAlpha(c) || isDigit(c))
      continue;
    if (!allowed.contains(c))
      return false;
    // Both digits must lie inside the text: for "%4" at the end, i + 2 reaches the size and the
    // text is refused. The digits themselves then pass as ordinary characters on the next turns.
    if (c == u'%' && (i + 2 >= s.size() || !isHex(s.at(i + 1)) || !isHex(s.at(i + 2))))
      return false;
  }
  return true;
}

} // namespace

std::optional<Parts> parse(const QString& text) {
  if (text.isEmpty() || !uriCharacters(text))
    return std::nullopt;
  const qsizetype colon = text.indexOf(u':');
  if (colon <= 0 || !isAlpha(text.at(0)))
    return std::nullopt;
  for (qsizetype i = 1; i < colon; ++i) {
    const QChar c = text.at(i);
    if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
      return std::nullopt;
  }
  Parts p;
  p.scheme = text.left(colon);
  QString rest = text.mid(colon + 1);
  // The fragment goes before the query is sought, because a "?" after "#" belongs to the fragment:
  // "//h/a?b#c?d" has the query "b". The fragment is not kept.
  const qsizetype hash = rest.indexOf(u'#');
  if (hash >= 0) {
    if (rest.indexOf(u'#', hash + 1) >= 0)
      return std::nullopt;
    rest.truncate(hash);
  }
  const qsizetype question = rest.indexOf(u'?');
  if (question >= 0) {
    p.query = rest.mid(question + 1);
    rest.truncate(question);
  }
  if (!rest.startsWith(QLatin1String("//")))
    return std::nullopt; // no authority, so no host
  rest.remove(0, 2);
  const qsizetype slash = rest.indexOf(u'/');
  QString authority = slash >= 0 ? rest.left(slash) : rest;
  p.path = slash >= 0 ? rest.mid(slash) : QString();
  // User information ends at the last "@" and is dropped: "u:p@host:80" becomes "host:80".
  const qsizetype at = authority.lastIndexOf(u'@');
  if (at >= 0)
    authority.remove(0, at + 1);
  QString port;
  // A bracketed host holds colons of its own, so the port is sought only after the "]": "[::1]:80"
  // gives the host "[::1]", brackets kept, and the port "80".
  if (authority.startsWith(u'[')) {
    const qsizetype close = authority.indexOf(u']');
    if (close < 0)
      return std::nullopt;
    p.host = authority.left(close + 1);
    const QString after = authority.mid(close + 1);
    if (!after.isEmpty()) {
      if (!after.startsWith(u':'))
        return std::nullopt;
      port = after.mid(1);
    }
  } else {
    const qsizetype portColon = authority.lastIndexOf(u':');
    p.host = portColon >= 0 ? authority.left(portColon) : authority;
    if (portColon >= 0)
      port = authority.mid(portColon + 1);
    if (p.host.contains(u'[') || p.host.contains(u']'))
      return std::nullopt;
  }
  // The port is checked but not stored in the parts; an empty one, as in "host:", passes.
  for (QChar c : port)
    if (!isDigit(c))
      return std::nullopt;
  if (p.host.isEmpty())
    return std::nullopt;
  return p;
}

std::optional<QString> percentDecoded(const QString& text) {
  if (!text.contains(u'%'))
    return text;
  QByteArray bytes;
  const QByteArray utf8 = text.toUtf8();
  bytes.reserve(utf8.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8.at(i);
    if (c != '%') {
      bytes.append(c);
      continue;
    }
    if (i + 2 >= utf8.size() || !isHex(QChar(utf8.at(i + 1))) || !isHex(QChar(utf8.at(i + 2))))
      return std::nullopt;
    // Only bytes are collected here, since one character may take several escapes: "%C3%A9" is two
    // bytes and a single letter. Decoding as UTF-8 has to wait until all are together.
    bytes.append(char(QByteArray(utf8.constData() + i + 1, 2).toInt(nullptr, 16)));
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder.decode(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return out;
}

QString hostAndPath(const Parts& parts) {
  QString tail = parts.path.isEmpty() ? QStringLiteral("/") : parts.path;
  if (parts.query)
    tail += QLatin1Char('?') + *parts.query;
  tail = percentDecoded(tail).value_or(tail);
  return tail == QLatin1String("/") ? parts.host : parts.host + tail;
}

} // namespace PageAddress
