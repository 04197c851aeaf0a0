#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The HTML body of a received mail, made safe to place inside the reader's own page. The
// body is read by the HTML5 parser as it would be read inside a <div>, and written again
// with only an allow-list of formatting elements and attributes: scripts, styles, frames,
// objects, embeds, forms and their controls, meta, link and base elements, media and
// foreign (SVG, MathML) content go with everything inside them; event attributes,
// classes and every other attribute go; links keep only web, mail and in-page targets;
// images load only from `images` (exact addresses), inline data or "cid:" references;
// inline styles lose declarations that could load, escape or overlay anything.
//
// A body that needs none of this, and that the parser reads without a single error, comes
// back exactly as it was, so a clean mail's page stays byte for byte the same. A body that
// nests too deeply to parse in good time, whose parse tree is past HtmlTree's bounds, or
// whose cleaned form would be past maxCleanedBytes() comes back as its text.
namespace HtmlSanitizer {

// The most UTF-8 bytes the cleaned form of `utf8Bytes` of HTML may take: room for every
// end tag the parser implies and every character reference written out, not for the
// copies the parser makes of misnested formatting elements.
constexpr qsizetype maxCleanedBytes(qsizetype utf8Bytes) { return 256 * 1024 + 3 * utf8Bytes; }

QString clean(const QString& html, const QSet<QString>& images = {});

// What clean() would remove or change in `html`, one entry per finding ("element script",
// "attribute onload", "href javascript:...", "parse error", ...); empty when the body is
// safe and well formed as it stands ("nesting", "tree size" or "size" alone when it comes
// back as its text). For tests and fuzzing.
QStringList findings(const QString& html, const QSet<QString>& images = {});

// A finding that is a danger, not only a parse error: what must never survive clean().
bool isDanger(const QString& finding);

// The checks one attribute value gets (exposed for tests).
bool isSafeLink(const QString& href);
bool isSafeImage(const QString& src, const QSet<QString>& images);
// The declarations of an inline style that may stay, in their order, or nothing when all may.
std::optional<QString> cleanedStyle(const QString& style);

} // namespace HtmlSanitizer
