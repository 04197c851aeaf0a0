/*
 * Turns SVG-style path text into outlines for the avatar glyphs. segments() splits the text into
 * tokens and builds a list of segments, with arc() replacing circular arcs by cubic curves; path()
 * then maps that list from a 24 by 24 box into a rectangle. The built-in glyphs are parsed on
 * first use and kept, so drawing one again costs only the mapping. Bad input does not stop the
 * parser: missing or unreadable numbers count as 0.
 */
#include "DesignSystem/AvatarGlyphPath.h"

#include "Core/Api/NumberText.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace AvatarGlyphPath {

namespace {

constexpr double pi = 3.14159265358979323846;

const char* const personPath =
    "M 12 3 A 4.5 4.5 0 1 1 12 12 A 4.5 4.5 0 0 1 12 3 Z M 12 13.75 C 7.4 13.75 4 16.05 4 19 C 4 20.1 4.9 21 6 21 "
    "L 18 21 C 19.1 21 20 20.1 20 19 C 20 16.05 16.6 13.75 12 13.75 Z";
// The second outline runs against the first, down the left side and up the right, so the winding
// fill in path() leaves it as a hole. Reversing just one of them would fill the shape.
const char* const workspacePath =
    "M 6.6 3 L 17.4 3 Q 18.3 3 18.78 3.83 L 21.5 8.5 A 2.375 2.375 0 0 1 20.25 10.59 L 20.25 18.75 A 2.25 2.25 0 0 1 "
    "18 21 L 6 21 A 2.25 2.25 0 0 1 3.75 18.75 L 3.75 10.59 A 2.375 2.375 0 0 1 2.5 8.5 L 5.22 3.83 Q 5.7 3 6.6 3 Z "
    "M 5.75 10.71 L 5.75 18.75 Q 5.75 19 6 19 L 10 19 L 10 16.25 A 2 2 0 0 1 14 16.25 L 14 19 L 18 19 Q 18.25 19 "
    "18.25 18.75 L 18.25 10.71 A 2.375 2.375 0 0 1 16.75 8.5 A 2.375 2.375 0 0 1 12 8.5 A 2.375 2.375 0 0 1 7.25 8.5 "
    "A 2.375 2.375 0 0 1 5.75 10.71 Z";

// The whole token as a C-locale number; anything else (white space included) is 0.
double readNumber(const QString& token) {
  // Splitting removes only blanks and commas, so a tab or line break can still be inside a token.
  for (const QChar c : token)
    if (c.isSpace())
      return 0;
  return NumberText::parse(token).value_or(0);
}

Segment make(Segment::Kind kind, QPointF p1 = {}, QPointF p2 = {}, QPointF p3 = {}) { return {kind, p1, p2, p3}; }

} // namespace

QPointF Segment::end() const {
  switch (kind) {
  case move:
  case line:
    return p1;
  case quad:
    return p2;
  case curve:
    return p3;
  // The pen returns to the start of the subpath, which the segment does not store, so the result
  // for a close is (0, 0).
  case close:
    break;
  }
  return {};
}

// Coordinates are absolute and letters must be separate tokens: "M 12 3" is a move, "M12 3" is
// not.
QList<Segment> segments(const QString& path) {
  const QStringList tokens = path.split(QRegularExpression(QStringLiteral("[ ,]")), Qt::SkipEmptyParts);
  qsizetype cursor = 0;
  const auto number = [&] {
    // The cursor advances even past the last token, so cut-off input still ends the loop: "L 5"
    // yields the point (5, 0).
    const qsizetype at = cursor++;
    return at < tokens.size() ? readNumber(tokens[at]) : 0.0;
  };
  const auto point = [&] {
    // x is read in its own statement because C++ does not fix the order of function arguments; two
    // number() calls in one QPointF() could swap the coordinates.
    const double x = number();
    return QPointF(x, number());
  };

  QString command;
  QPointF current, start;
  QList<Segment> out;
  while (cursor < tokens.size()) {
    const QString& token = tokens[cursor];
    // Without a letter the last command repeats, so "L 1 2 3 4" draws two lines.
    if (!token.isEmpty() && token.at(0).isLetter()) {
      command = token;
      ++cursor;
    }
    if (command == QLatin1String("M")) {
      current = start = point();
      out.append(make(Segment::move, current));
      command = QStringLiteral("L"); // further pairs draw lines
    } else if (command == QLatin1String("L")) {
      current = point();
      out.append(make(Segment::line, current));
    } else if (command == QLatin1String("Q")) {
      const QPointF control = point();
      current = point();
      out.append(make(Segment::quad, control, current));
    } else if (command == QLatin1String("C")) {
      const QPointF c1 = point();
      const QPointF c2 = point();
      current = point();
      out.append(make(Segment::curve, c1, c2, current));
    } else if (command == QLatin1String("A")) {
      const double radius = number();
      number(); // ry: every arc is circular
      number(); // rotation
      const bool large = number() != 0;
      const bool sweep = number() != 0;
      const QPointF to = point();
      out.append(arc(current, to, radius, large, sweep));
      current = to;
    } else if (command == QLatin1String("Z")) {
      out.append(make(Segment::close));
      current = start;
      // Z reads no numbers. If it stayed the repeating command, a number after it would append
      // closes without end; cleared, the number is skipped below.
      command.clear();
    } else {
      ++cursor; // unsupported command, or a number with no command
    }
  }
  return out;
}

// Finds the circle's centre from the chord, then cuts the sweep into curves. From (12, 3) to (12,
// 12) with radius 4.5 the half chord is 4.5 long, so the centre is the midpoint (12, 7.5) and the
// half turn becomes two curves.
QList<Segment> arc(QPointF from, QPointF to, double radius, bool large, bool sweep) {
  const double x1 = from.x(), y1 = from.y(), x2 = to.x(), y2 = to.y();
  const double hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
  const double l = hx * hx + hy * hy;
  double r = radius;
  if (!(l > 0) || !(r > 0)) // also catches a squared half chord that is not a number
    return {make(Segment::line, to)};
  // A radius too short to span the chord grows to half its length, as SVG requires: (0, 0) to (10,
  // 0) with radius 3 uses 5.
  if (r * r < l)
    r = std::sqrt(l);
  // The centre's distance from the midpoint, in half chords. The max() catches a slightly negative
  // difference left by rounding after r was set to sqrt(l).
  double m = std::sqrt(std::max(r * r - l, 0.0) / l);
  // Two circles of this radius pass through both points, one on each side of the chord; the two
  // flags choose between them.
  if (large == sweep)
    m = -m;
  const double cx = (x1 + x2) / 2 + m * hy;
  const double cy = (y1 + y2) / 2 - m * hx;
  const double theta1 = std::atan2(y1 - cy, x1 - cx);
  const double theta2 = std::atan2(y2 - cy, x2 - cx);
  double delta = theta2 - theta1;
  // atan2 loses full turns, so the difference is moved into the wanted direction: with sweep set,
  // -pi/2 becomes 3pi/2.
  if (sweep && delta < 0)
    delta += 2 * pi;
  if (!sweep && delta > 0)
    delta -= 2 * pi;
  if (!std::isfinite(delta) || !std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy))
    return {make(Segment::line, to)}; // no piece count can be derived
  // Each curve covers at most a quarter turn, so pi needs 2 and 3pi/2 needs 3. The small
  // subtraction keeps rounding noise above an exact multiple from adding another.
  const int n = int(std::ceil(std::abs(delta) / (pi / 2) - 1e-9));
  const int pieces = n >= 2 ? n : 1;
  const double step = delta / pieces;
  // Length of the control handles along the tangents, about 0.5523 r for a quarter turn. It takes
  // the sign of `step`, so the same formulas serve both directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4) * r;

  QList<Segment> out;
  out.reserve(pieces);
  double a = theta1;
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    const QPointF pa(cx + r * std::cos(a), cy + r * std::sin(a));
    // The last curve ends exactly on `to`, so rounding leaves no gap before the next segment.
    const QPointF pb = i == pieces - 1 ? to : QPointF(cx + r * std::cos(b), cy + r * std::sin(b));
    const QPointF c1(pa.x() - k * std::sin(a), pa.y() + k * std::cos(a));
    const QPointF c2(cx + r * std::cos(b) + k * std::sin(b), cy + r * std::sin(b) - k * std::cos(b));
    out.append(make(Segment::curve, c1, c2, pb));
    a += step;
  }
  return out;
}

QString source(AvatarGlyph glyph) {
  return QString::fromLatin1(glyph == AvatarGlyph::person ? personPath : workspacePath);
}

const QList<Segment>& glyphSegments(AvatarGlyph glyph) {
  // Function-local statics: parsed once, thread-safe.
  if (glyph == AvatarGlyph::person) {
    static const QList<Segment> person = segments(source(AvatarGlyph::person));
    return person;
  }
  static const QList<Segment> workspace = segments(source(AvatarGlyph::workspace));
  return workspace;
}

QPainterPath path(const QList<Segment>& list, const QRectF& rect) {
  // The shorter side sets the scale and the glyph is centred: a 48x60 rectangle at the origin
  // gives s = 2, ox = 0 and oy = 6.
  const double s = std::min(rect.width(), rect.height()) / 24;
  const double ox = rect.center().x() - 12 * s;
  const double oy = rect.center().y() - 12 * s;
  const auto map = [&](QPointF p) { return QPointF(ox + p.x() * s, oy + p.y() * s); };
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  for (const Segment& seg : list) {
    switch (seg.kind) {
    case Segment::move:
      out.moveTo(map(seg.p1));
      break;
    case Segment::line:
      out.lineTo(map(seg.p1));
      break;
    case Segment::quad:
      out.quadTo(map(seg.p1), map(seg.p2));
      break;
    case Segment::curve:
      out.cubicTo(map(seg.p1), map(seg.p2), map(seg.p3));
      break;
    case Segment::close:
      out.closeSubpath();
      break;
    }
  }
  return out;
}

QPainterPath path(AvatarGlyph glyph, const QRectF& rect) { return path(glyphSegments(glyph), rect); }

double glyphSide(AvatarGlyph glyph, double side) {
  if (glyph == AvatarGlyph::workspace)
    return side * (side > 24 ? 0.58 : 0.62);
  return side * (side > 24 ? 0.62 : 0.68);
}

} // namespace AvatarGlyphPath
