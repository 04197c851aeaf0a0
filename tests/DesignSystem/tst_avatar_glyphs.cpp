/*
 * Checks glyph geometry as plain data, with no window and no application object. Path text goes
 * through segments, which gives move, line, quad, curve and close segments; arcs are tried both
 * directly through arc and inside path text. The resulting lists are compared with hand-worked
 * ones, or turned into a QPainterPath to check bounds, filling and placement. The tests share no
 * state, so they can run in any order, and the functions ending in _data supply rows to the test
 * of the same name.
 */
#include "DesignSystem/AvatarGlyphPath.h"

#include <QTest>

#include <cmath>
#include <cstring>

using AvatarGlyphPath::Segment;

namespace {

// A kind that does not occur gets no entry, and value() then reads it as 0.
QMap<int, int> countKinds(const QList<Segment>& list) {
  QMap<int, int> counts;
  for (const Segment& s : list)
    ++counts[s.kind];
  return counts;
}

// Stricter than QCOMPARE, which lets doubles differ by a tiny relative amount: here even 0.0 and
// -0.0 are different.
bool bitwiseEqual(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An absolute tolerance on each axis, which also works when the expected coordinate is 0, where a
// relative comparison would accept almost nothing. A NaN coordinate fails, since each comparison
// with it is false.
bool near(QPointF a, QPointF b, double tolerance = 1e-9) {
  return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

Segment move(double x, double y) { return {Segment::move, {x, y}, {}, {}}; }
Segment line(double x, double y) { return {Segment::line, {x, y}, {}, {}}; }
Segment close() { return {Segment::close, {}, {}, {}}; }

} // namespace

// Lets parsing_data keep its expected segments in a test column and parsing fetch them again.
Q_DECLARE_METATYPE(QList<Segment>)

class AvatarGlyphsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The four counts add up to the 13 segments, 2 + 1 + 8 + 2, so a quad or a stray segment would
  // be noticed. The head's curves are segments 1 to 4 because segment 0 is the move that starts
  // its outline.
  void personGlyph() {
    const QList<Segment>& person = AvatarGlyphPath::glyphSegments(AvatarGlyph::person);
    QCOMPARE(person.size(), 13);
    const auto counts = countKinds(person);
    QCOMPARE(counts.value(Segment::move), 2);
    QCOMPARE(counts.value(Segment::line), 1);
    QCOMPARE(counts.value(Segment::curve), 8);
    QCOMPARE(counts.value(Segment::close), 2);
    // The head: two half circles of two curves each around (12, 7.5), radius 4.5.
    for (int i = 1; i <= 4; ++i) {
      QCOMPARE(person[i].kind, Segment::curve);
      // An end point lies on the circle when its distance from the centre is the radius; for (12,
      // 12) that is 12 - 7.5 = 4.5.
      QVERIFY(std::abs(std::hypot(person[i].p3.x() - 12, person[i].p3.y() - 7.5) - 4.5) < 1e-9);
    }
    QCOMPARE(person[2].p3, QPointF(12, 12)); // the first arc ends exactly where it was told
    QCOMPARE(person[4].p3, QPointF(12, 3));
    // Parsed once: the same list every time.
    QCOMPARE(&AvatarGlyphPath::glyphSegments(AvatarGlyph::person), &person);
  }

  // As for the person, the counts cover the whole list: 2 + 12 + 4 + 12 + 2 = 32. A 24 x 24
  // rectangle at the origin gives a scale of 1 with no offset, so the bounds and probe points
  // below are in the glyph's own coordinates.
  void workspaceGlyph() {
    const QList<Segment>& workspace = AvatarGlyphPath::glyphSegments(AvatarGlyph::workspace);
    QCOMPARE(workspace.size(), 32);
    const auto counts = countKinds(workspace);
    QCOMPARE(counts.value(Segment::move), 2);
    QCOMPARE(counts.value(Segment::line), 12);
    QCOMPARE(counts.value(Segment::quad), 4);
    QCOMPARE(counts.value(Segment::curve), 12);
    QCOMPARE(counts.value(Segment::close), 2);
    // Its outline spans (2.5, 3) to (21.5, 21) and fills with the doorway's band left in.
    const QPainterPath path = AvatarGlyphPath::path(AvatarGlyph::workspace, QRectF(0, 0, 24, 24));
    const QRectF bounds = path.boundingRect();
    QVERIFY(std::abs(bounds.left() - 2.5) < 0.05 && std::abs(bounds.right() - 21.5) < 0.05);
    QVERIFY(std::abs(bounds.top() - 3) < 0.05 && std::abs(bounds.bottom() - 21) < 0.05);
    QVERIFY(path.contains(QPointF(12, 18))); // the doorway stays filled
    QVERIFY(!path.contains(QPointF(7, 14))); // inside the inner outline: cut out
    QVERIFY(path.contains(QPointF(12, 5)));  // the roof band
  }

  void arcPieces_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("sweep");
    QTest::addColumn<int>("curves");
    QTest::newRow("quarter") << QPointF(10, 0) << QPointF(0, 10) << 10.0 << false << true << 1;
    QTest::newRow("half") << QPointF(0, 0) << QPointF(10, 0) << 5.0 << false << true << 2;
    // A chord of 10 needs a radius of at least 5, so radius 1 is raised to 5 and the arc becomes a
    // half circle of two curves.
    QTest::newRow("small radius grows") << QPointF(0, 0) << QPointF(10, 0) << 1.0 << false << true << 2;
    // This row and the next share their end points and the centre (0, 0). With sweep set the arc
    // turns clockwise on screen, through (0, 10) and (-10, 0), which is 270 degrees and three
    // curves; with sweep clear it goes the other way, 90 degrees in one curve.
    QTest::newRow("three quarters") << QPointF(10, 0) << QPointF(0, -10) << 10.0 << true << true << 3;
    QTest::newRow("short way") << QPointF(10, 0) << QPointF(0, -10) << 10.0 << false << false << 1;
    QTest::newRow("radius 0") << QPointF(0, 0) << QPointF(10, 0) << 0.0 << false << true << 0;
    QTest::newRow("negative radius") << QPointF(0, 0) << QPointF(10, 0) << -3.0 << false << true << 0;
    QTest::newRow("no chord") << QPointF(4, 4) << QPointF(4, 4) << 5.0 << true << true << 0;
  }
  // A degenerate arc is one line; otherwise no piece spans more than a quarter circle and the
  // last one ends on the given point, bit for bit.
  void arcPieces() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(double, radius);
    QFETCH(bool, large);
    QFETCH(bool, sweep);
    QFETCH(int, curves);
    const QList<Segment> out = AvatarGlyphPath::arc(from, to, radius, large, sweep);
    // A count of 0 in the table marks a degenerate arc, for which a single line to the end point
    // is expected instead of an empty list.
    if (curves == 0) {
      QCOMPARE(out.size(), 1);
      QCOMPARE(out[0].kind, Segment::line);
      QCOMPARE(out[0].p1, to);
      return;
    }
    QCOMPARE(out.size(), curves);
    for (const Segment& s : out)
      QCOMPARE(s.kind, Segment::curve);
    QVERIFY(bitwiseEqual(out.last().p3.x(), to.x()));
    QVERIFY(bitwiseEqual(out.last().p3.y(), to.y()));
  }

  // (0, 0) to (10, 0) with radius 5, large clear and sweep set: centred at (5, 0), the first
  // piece ends above the chord on screen.
  void halfCircleGoesAboveTheChord() {
    // Radius 1 is too short for the chord and grows to 5, so both rounds must give the same
    // curves.
    for (double radius : {5.0, 1.0}) {
      const QList<Segment> out = AvatarGlyphPath::arc({0, 0}, {10, 0}, radius, false, true);
      QCOMPARE(out.size(), 2);
      // The top of the circle around (5, 0) is 5 above the centre, and y grows downwards, hence
      // -5.
      QVERIFY(near(out[0].p3, {5, -5}));
      QCOMPARE(out[1].p3, QPointF(10, 0));
      // The control arm of a quarter of radius 5: (4/3) tan(pi/8) * 5.
      const double k = 4.0 / 3.0 * std::tan(M_PI / 8) * 5;
      // The tangent at (0, 0) is vertical, so the control point sits straight above the start:
      // tan(pi/8) is about 0.4142, which makes k about 2.761.
      QVERIFY(near(out[0].p1, {0, -k}));
    }
  }

  // 1e400 is beyond the range of a double, which ends near 1.8e308. The number of arc pieces must
  // stay bounded whatever the parser makes of it, and the line after the arc must still be read.
  void unboundedCoordinatesStopQuickly() {
    const QList<Segment> out = AvatarGlyphPath::segments(QStringLiteral("M 0 0 A 1e400 1e400 0 0 1 1e400 0 L 1 1"));
    QVERIFY(!out.isEmpty());
    QCOMPARE(out.last(), line(1, 1));
  }

  // The rows fix how lenient the parser is. Further pairs after a move become lines, a missing or
  // unreadable operand counts as 0, and numbers that belong to no command are dropped.
  void parsing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<Segment>>("expected");
    QTest::newRow("move then lines") << "M 1 2 3 4" << QList<Segment>{move(1, 2), line(3, 4)};
    QTest::newRow("lines") << "L 1 2 3 4" << QList<Segment>{line(1, 2), line(3, 4)};
    QTest::newRow("numbers after Z") << "M 1 2 Z 5 6" << QList<Segment>{move(1, 2), close()};
    QTest::newRow("missing operand") << "M 1" << QList<Segment>{move(1, 0)};
    QTest::newRow("commas") << "M 1,2,,3 , 4" << QList<Segment>{move(1, 2), line(3, 4)};
    // A tab does not separate tokens, so "1\t2" is one unreadable operand: x becomes 0, and y is
    // missing and becomes 0 too.
    QTest::newRow("tab joins") << "M 1\t2" << QList<Segment>{move(0, 0)};
    QTest::newRow("leading tab") << "M \t1 2" << QList<Segment>{move(0, 2)};
    // "M12" is a single token and no known command, which leaves the 3 without a command to belong
    // to.
    QTest::newRow("letter against number") << "M12 3" << QList<Segment>{};
    QTest::newRow("relative command") << "m 1 2" << QList<Segment>{};
    QTest::newRow("number first") << "5 M 1 2" << QList<Segment>{move(1, 2)};
    QTest::newRow("signs and exponents") << "M +1 -2.5e1 L .5 3." << QList<Segment>{move(1, -25), line(0.5, 3)};
    // The unreadable "1x" still takes up the place of x, so the 2 remains y.
    QTest::newRow("partial number") << "M 1x 2" << QList<Segment>{move(0, 2)};
    QTest::newRow("quad") << "M 0 0 Q 1 2 3 4" << QList<Segment>{move(0, 0), {Segment::quad, {1, 2}, {3, 4}, {}}};
    QTest::newRow("curve") << "M 0 0 C 1 2 3 4 5 6"
                           << QList<Segment>{move(0, 0), {Segment::curve, {1, 2}, {3, 4}, {5, 6}}};
    QTest::newRow("degenerate arc") << "M 3 3 A 2 2 0 0 1 3 3" << QList<Segment>{move(3, 3), line(3, 3)};
  }
  void parsing() {
    QFETCH(QString, path);
    QFETCH(QList<Segment>, expected);
    QCOMPARE(AvatarGlyphPath::segments(path), expected);
  }

  // After "Z" the current point is the subpath's start again: an arc drawn next starts there.
  void arcStartsAtSubpathStart() {
    // The move, line and close come first, so the arc's two curves are segments 3 and 4. Had the
    // arc started at (5, 5) instead, its radius would have grown and its first curve would have
    // ended at (2, 4).
    const QList<Segment> out = AvatarGlyphPath::segments(QStringLiteral("M 1 1 L 5 5 Z A 1 1 0 0 1 3 1"));
    QCOMPARE(out.size(), 5);
    QCOMPARE(out[3].kind, Segment::curve);
    QVERIFY(near(out[3].p3, {2, 0})); // half circle around (2, 1), above the chord
    QCOMPARE(out[4].p3, QPointF(3, 1));
  }

  // The 24 x 24 glyph square is scaled by the shorter side and centred. In 48 x 30 the scale is 30
  // / 24 = 1.25, the square becomes 30 wide, and (48 - 30) / 2 = 9 is left on either side, so x
  // runs from 9 to 39. The rectangle's own origin is then added.
  void fitsIntoRectangles() {
    const QList<Segment> origin{move(0, 0), line(24, 24)};
    const QPainterPath path = AvatarGlyphPath::path(origin, QRectF(0, 0, 48, 30));
    QCOMPARE(path.elementAt(0).x, 9.0);
    QCOMPARE(path.elementAt(0).y, 0.0);
    QCOMPARE(path.elementAt(1).x, 39.0);
    QCOMPARE(path.elementAt(1).y, 30.0);
    const QPainterPath moved = AvatarGlyphPath::path(origin, QRectF(100, 200, 48, 30));
    QCOMPARE(moved.elementAt(0).x, 109.0);
    QCOMPARE(moved.elementAt(0).y, 200.0);
    QVERIFY(AvatarGlyphPath::path(QList<Segment>{}, QRectF(0, 0, 10, 10)).isEmpty());
    QCOMPARE(AvatarGlyphPath::path(AvatarGlyph::person, QRectF(0, 0, 24, 24)).fillRule(), Qt::WindingFill);
  }

  // The glyph's share of the side shrinks as the avatar grows: 0.68 at 24 and 0.62 at 40 for the
  // person, 0.62 and 0.58 for the workspace. The glyph travels through the table as an int and is
  // cast back in glyphSides.
  void glyphSides_data() {
    QTest::addColumn<int>("glyph");
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("expected");
    QTest::newRow("person 24") << int(AvatarGlyph::person) << 24.0 << 16.32;
    QTest::newRow("person 40") << int(AvatarGlyph::person) << 40.0 << 24.8;
    QTest::newRow("workspace 24") << int(AvatarGlyph::workspace) << 24.0 << 14.88;
    QTest::newRow("workspace 40") << int(AvatarGlyph::workspace) << 40.0 << 23.2;
  }
  void glyphSides() {
    QFETCH(int, glyph);
    QFETCH(double, side);
    QFETCH(double, expected);
    QVERIFY(std::abs(AvatarGlyphPath::glyphSide(AvatarGlyph(glyph), side) - expected) < 1e-9);
  }
};

QTEST_APPLESS_MAIN(AvatarGlyphsTest)
#include "tst_avatar_glyphs.moc"
