/*
 * Reads date texts and numbers into UTC milliseconds and writes them back in the cache's form. A
 * text is trimmed, repaired in place and then read strictly; the strict reader tolerates no
 * variants, so each accepted deviation has to be handled by the trim or the repair. Plain ASCII
 * runs on bytes, and other text runs through the same repair template on grapheme clusters, so
 * that positions count characters in both. Numbers skip the text path, and dates outside years
 * 0000 to 9999 are encoded as numbers chosen to survive that reading.
 */
#include "Core/Api/JSON.h"
#include "Services/Text.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr qint64 msPerDay = 86400000;

// Days from 1970-01-01 in the Gregorian calendar. Counting years from March puts the leap day
// last, so month lengths need no leap case. For 2024-05-01 the era is 5, the year of era 24, the
// day of year 61 and the day of era 8827, giving 730485 + 8827 - 719468 = 19844.
constexpr qint64 daysFromCivil(qint64 y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down. January of
  // year 0 already needs this, because it counts as year -1 here, and minMs is computed from it.
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based year; January and February are moved
// back into the next civil year at the end.
void civilFromDays(qint64 z, qint64& y, int& m, int& d) {
  z += 719468;
  const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
  const qint64 doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. The last term is 1 only on the final day of a
  // 400-year era, where it keeps the result at 399 instead of 400.
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// Dates the cache's text form can write: years 0000 to 9999.
constexpr qint64 minMs = daysFromCivil(0, 1, 1) * msPerDay;
// The last millisecond of year 9999; both limits are inclusive.
constexpr qint64 maxMs = daysFromCivil(10000, 1, 1) * msPerDay - 1;
// The farthest instants a date holds (about 292 million years either way): whole
// milliseconds that a double carries exactly, so a date written as a number reads back
// unchanged.
constexpr double farthestMs = 9223372036854774784.0; // 2^63 - 1024

// The millisecond a date number stands for: seconds, or milliseconds above 1e10.
qint64 msOfNumber(double x) { return std::llround(std::clamp(x > 1e10 ? x : x * 1000, -farthestMs, farthestMs)); }

// A date outside the text form, as a number that reads back as the same millisecond.
// Later dates go as milliseconds; earlier ones are negative and so go as seconds, and
// the nearest double to those seconds may read back a little off: one of its close
// neighbours does not.
double dateNumber(qint64 ms) {
  // Positive values arriving from encodeDate lie beyond maxMs, far above 1e10, so msOfNumber takes
  // them as milliseconds.
  if (ms > 0)
    return double(ms);
  double up = double(ms) / 1000.0;
  double down = up;
  // Tries the quotient itself first, then steps one representable double at a time toward zero and
  // away from it, checking each candidate with the reader's own conversion.
  for (int step = 0; step < 16; ++step) {
    if (msOfNumber(up) == ms)
      return up;
    if (msOfNumber(down) == ms)
      return down;
    up = std::nextafter(up, 0.0);
    down = std::nextafter(down, -farthestMs);
  }
  return double(ms) / 1000.0;
}

// The month must already be 1 to 12, since it indexes the table; readDay tests it first.
int daysInMonth(qint64 y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// Checks its own range and writes the result only on success. Signs and blanks are refused.
bool digits(std::string_view s, size_t at, size_t count, int& out) {
  if (at + count > s.size())
    return false;
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// The separators are indexed without a length check, so callers must pass at least ten characters.
bool readDay(std::string_view s, qint64& days) {
  int y, mo, d;
  if (!digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo))
    return false;
  days = daysFromCivil(y, mo, d);
  return true;
}

// The internet date-time form, with or without a fraction of seconds:
// yyyy-MM-ddTHH:mm:ss[.fff](Z|+hh:mm|-hh:mm). Fractions beyond milliseconds are cut.
std::optional<qint64> readInternet(std::string_view s) {
  // Nineteen characters up to the seconds plus at least a Z; this also makes the fixed indexes
  // below valid.
  if (s.size() < 20)
    return std::nullopt;
  qint64 days;
  int h, mi, sec;
  if (!readDay(s, days) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
      s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  if (h > 23 || mi > 59 || sec > 59)
    return std::nullopt;
  size_t i = 19;
  int ms = 0;
  if (s[i] == '.') {
    ++i;
    const size_t start = i;
    // The scale runs 100, 10, 1, 0, so ".5" gives 500 and the fourth digit onward adds nothing.
    int scale = 100;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ms += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start)
      return std::nullopt;
  }
  qint64 offsetMinutes = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59)
      return std::nullopt;
    offsetMinutes = (s[i] == '+' ? 1 : -1) * (oh * 60 + om);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size())
    return std::nullopt;
  // The offset is subtracted to reach UTC: 09:00+02:00 becomes 07:00Z.
  return ((days * 24 + h) * 60 + mi - offsetMinutes) * 60000 + qint64(sec) * 1000 + ms;
}

// One user-perceived character: an ASCII byte on the fast path, a grapheme cluster
// otherwise.
bool isChar(char c, char want) { return c == want; }
// A cluster of several code units never matches, so a character carrying a combining mark is not
// taken for the bare one.
bool isChar(const QString& c, char want) { return c.size() == 1 && c[0] == QLatin1Char(want); }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }
// A regular-expression \d: one decimal digit, in any script.
bool isDigitChar(const QString& c) { return c.size() == 1 && c[0].isDigit(); }
bool isNumericChar(char c) { return c >= '0' && c <= '9'; }
// Wider than a decimal digit: it takes any Unicode number, judged by the cluster's first code
// point, joining a surrogate pair when needed.
bool isNumericChar(const QString& c) {
  return !c.isEmpty() &&
         QChar::isNumber(c.front().isHighSurrogate() && c.size() > 1 ? QChar::surrogateToUcs4(c[0], c[1])
                                                                     : char32_t(c[0].unicode()));
}
// The second argument only selects the overload for the container's character type.
char makeChar(char c, char) { return c; }
QString makeChar(char c, const QString&) { return QString(QLatin1Char(c)); }

// Declared early because parseAsciiMs hands some texts over to it.
std::optional<qint64> parseDateMs(QStringView input);

template <class Chars> bool endsWithZone(const Chars& t) {
  const size_t n = t.size();
  if (n >= 1 && isChar(t[n - 1], 'Z'))
    return true;
  return n >= 6 && (isChar(t[n - 6], '+') || isChar(t[n - 6], '-')) && isDigitChar(t[n - 5]) && isDigitChar(t[n - 4]) &&
         isChar(t[n - 3], ':') && isDigitChar(t[n - 2]) && isDigitChar(t[n - 1]);
}

// The steps depend on their order: a short zone is completed before the length and zone tests
// decide whether a Z is missing, and the fraction is cut last, when a zone can follow it.
template <class Chars> void repair(Chars& t) {
  const typename Chars::value_type sample{};
  if (t.size() > 10 && isChar(t[10], ' '))
    t[10] = makeChar('T', sample);
  // The length test spares a bare date: the "-01" ending "2024-05-01" would otherwise pass for a
  // zone.
  if (t.size() > 10) {
    const size_t n = t.size();
    if ((isChar(t[n - 3], '+') || isChar(t[n - 3], '-')) && isDigitChar(t[n - 2]) && isDigitChar(t[n - 1])) {
      t.push_back(makeChar(':', sample));
      t.push_back(makeChar('0', sample));
      t.push_back(makeChar('0', sample));
    }
  }
  size_t dot = t.size();
  for (size_t i = 0; i < t.size(); ++i)
    if (isChar(t[i], '.')) {
      dot = i;
      break;
    }
  const bool hasDot = dot < t.size();
  // Nineteen characters is exactly a date-time without fraction or zone, such as
  // "2024-05-01T07:00:00".
  if (t.size() == 19)
    t.push_back(makeChar('Z', sample));
  else if (hasDot && !endsWithZone(t) && t.size() >= 20)
    t.push_back(makeChar('Z', sample));
  if (hasDot) {
    size_t i = dot + 1;
    while (i < t.size() && (isNumericChar(t[i]) || isChar(t[i], '.')))
      ++i;
    // Keeps the dot and three places: ".123456Z" becomes ".123Z". Further dots count as part of
    // the run, so ".123.456Z" ends up the same.
    if (i < t.size() && i - (dot + 1) >= 4)
      t.erase(t.begin() + dot + 4, t.begin() + i);
  }
}

std::optional<qint64> readRepaired(std::string_view s, size_t characters) {
  if (auto ms = readInternet(s))
    return ms;
  // Both counts must be ten, so a cluster holding more than one byte cannot pass as part of a bare
  // date.
  if (characters == 10) {
    qint64 days;
    if (s.size() == 10 && readDay(s, days))
      return days * msPerDay;
  }
  return std::nullopt;
}

// The bytes of a date text, on the stack for any usual length.
class AsciiChars {
public:
  using value_type = char;
  AsciiChars() = default;
  AsciiChars(const char* b, const char* e) : a_(b, e) {}
  size_t size() const { return size_t(a_.size()); }
  char& operator[](size_t i) { return a_[qsizetype(i)]; }
  char operator[](size_t i) const { return a_[qsizetype(i)]; }
  void push_back(char c) { a_.append(c); }
  void reserve(qsizetype n) { a_.reserve(n); }
  char* begin() { return a_.data(); }
  void erase(const char* from, const char* to) { a_.erase(from, to); }
  const char* data() const { return a_.constData(); }

private:
  QVarLengthArray<char, 64> a_;
};

std::optional<qint64> parseAsciiChars(AsciiChars& t) {
  repair(t);
  return readRepaired(std::string_view(t.data(), t.size()), t.size());
}

// Plain ASCII bytes straight from the parsed document: only space and tab are blanks.
std::optional<qint64> parseAsciiMs(QByteArrayView raw) {
  const char* b = raw.data();
  const char* e = b + raw.size();
  while (b < e && (*b == ' ' || *b == '\t'))
    ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t'))
    --e;
  if (b == e)
    return std::nullopt;
  // CR LF is one grapheme cluster but two bytes, which would shift the positions repair relies on,
  // so such text takes the cluster path.
  if (std::memchr(b, '\r', size_t(e - b)))
    return parseDateMs(QString::fromLatin1(b, e - b));
  AsciiChars t(b, e);
  return parseAsciiChars(t);
}

std::optional<qint64> parseDateMs(QStringView input) {
  const QStringView text = Text::trimBlanks(input);
  if (text.isEmpty())
    return std::nullopt;
  bool ascii = true;
  for (QChar c : text)
    if (c.unicode() >= 0x80 || c == u'\r') { // CR LF is one character
      ascii = false;
      break;
    }
  if (ascii) {
    AsciiChars t;
    // Repair adds at most four characters: ":00" and a Z.
    t.reserve(text.size() + 4);
    for (QChar c : text)
      t.push_back(char(c.unicode()));
    return parseAsciiChars(t);
  }
  std::vector<QString> t;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
  qsizetype from = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype to = finder.position();
    t.push_back(text.sliced(from, to - from).toString());
    from = to;
  }
  // Runs before the ASCII check below, so non-ASCII numerals past the third fraction place may
  // already have been cut.
  repair(t);
  std::string s;
  for (const QString& c : t)
    for (QChar ch : c) {
      if (ch.unicode() >= 0x80)
        return std::nullopt; // no non-ASCII character belongs to a readable date
      s.push_back(char(ch.unicode()));
    }
  return readRepaired(s, t.size());
}
} // namespace

namespace JSON {

std::optional<QDateTime> parseDate(QStringView text) {
  const std::optional<qint64> ms = parseDateMs(text);
  if (!ms)
    return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

QString formatDate(const QDateTime& date) {
  const qint64 ms = date.toMSecsSinceEpoch();
  qint64 days = ms / msPerDay;
  qint64 rest = ms % msPerDay;
  // Rounds down for instants before 1970: -1 ms becomes day -1 with 86399999 ms left, written as
  // 1969-12-31T23:59:59.999Z.
  if (rest < 0) {
    rest += msPerDay;
    --days;
  }
  qint64 y;
  int m, d;
  civilFromDays(days, y, m, d);
  char buffer[32];
  const int h = int(rest / 3600000), mi = int(rest / 60000 % 60), s = int(rest / 1000 % 60), f = int(rest % 1000);
  const int n =
      std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ", (long long)y, m, d, h, mi, s, f);
  return QString::fromLatin1(buffer, n);
}

namespace detail {

bool decodeDate(Node v, QDateTime& out, Failure& f) {
  // Both 1714546800 and 1714546800000 give 2024-05-01T07:00:00Z, the first as seconds and the
  // second as milliseconds.
  if (v.isNumber()) {
    // Every number is a date.
    out = QDateTime::fromMSecsSinceEpoch(msOfNumber(v.number()), Qt::UTC);
    return true;
  }
  if (!v.isString())
    return f.wrongKind(Expect::date, v);
  // Plain ASCII is read from the document's bytes without building a QString.
  const std::optional<qint64> ms = v.isPlainAscii() ? parseAsciiMs(v.rawString()) : parseDateMs(v.string());
  if (!ms)
    return f.corrupted("Unreadable date ", v.string());
  out = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
  return true;
}

QJsonValue encodeDate(const QDateTime& d) {
  const qint64 ms = d.toMSecsSinceEpoch();
  // The text reader takes exactly four year digits, so years outside that width must go as
  // numbers.
  if (ms < minMs || ms > maxMs)
    return dateNumber(ms);
  return formatDate(d);
}

} // namespace detail
} // namespace JSON
