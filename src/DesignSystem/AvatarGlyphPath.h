#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

// The two built-in vector glyphs (a person, a workspace), stored as path strings in a small
// subset of SVG path syntax on a 24 x 24 grid, parsed once and scaled into any rectangle.
enum class AvatarGlyph { person, workspace };

namespace AvatarGlyphPath {

struct Segment {
  enum Kind { move, line, quad, curve, close };
  Kind kind = close;
  // move/line: p1 is the end; quad: p1 control, p2 end; curve: p1, p2 controls, p3 end.
  QPointF p1, p2, p3;
  QPointF end() const;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// Tokens split at blanks and commas; absolute M, L, Q, C, A and Z only; a token that does
// not read as a whole C-locale number (or a missing operand) is 0. Never fails.
QList<Segment> segments(const QString& path);
// A circular arc as one line (degenerate) or up to four cubic curves per full turn; the last
// curve ends exactly on `to`.
QList<Segment> arc(QPointF from, QPointF to, double radius, bool large, bool sweep);

// The glyphs' path strings and their segment lists, parsed once per process.
QString source(AvatarGlyph glyph);
const QList<Segment>& glyphSegments(AvatarGlyph glyph);
// The glyph fitted into `rect`: scaled by min(w, h) / 24 and centred, non-zero fill.
QPainterPath path(AvatarGlyph glyph, const QRectF& rect);
QPainterPath path(const QList<Segment>& segments, const QRectF& rect);
// The side of the glyph's square on a disc or tile of `side` (small avatars get a larger glyph).
double glyphSide(AvatarGlyph glyph, double side);

} // namespace AvatarGlyphPath
