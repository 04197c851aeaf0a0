/*
 * Matches the members of JSON objects to the fields of C++ records and reports what did not fit. A
 * KeyTable is built once from the field names; locate() then walks an object a single time and
 * notes the best value for each field, trying the raw key first and its convertKey() form after.
 * Decoding steps signal trouble by returning false through a Failure, which holds only codes and
 * path segments. The readable text is put together when error() turns that into a DecodingError.
 */
#include "Core/Api/JSON.h"
#include "Core/Api/ShortBytes.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <cstring>

namespace JSON {

// description() reads the other three members while what_ is being initialised, so the class must
// declare what_ after kind_, path_ and detail_.
DecodingError::DecodingError(Kind kind, QString path, QString detail)
    : kind_(kind), path_(std::move(path)), detail_(std::move(detail)), what_(description().toUtf8()) {}

QString DecodingError::description() const {
  QString out = decodingKindName(kind_);
  if (!path_.isEmpty())
    out += QStringLiteral(" at ") + path_;
  if (!detail_.isEmpty())
    out += QStringLiteral(": ") + detail_;
  return out;
}

QString decodingKindName(DecodingError::Kind kind) {
  switch (kind) {
  case DecodingError::Kind::keyNotFound:
    return QStringLiteral("keyNotFound");
  case DecodingError::Kind::valueNotFound:
    return QStringLiteral("valueNotFound");
  case DecodingError::Kind::typeMismatch:
    return QStringLiteral("typeMismatch");
  case DecodingError::Kind::dataCorrupted:
    return QStringLiteral("dataCorrupted");
  }
  return {};
}

namespace {
bool isAscii(QStringView s) {
  for (QChar c : s)
    if (c.unicode() >= 0x80)
      return false;
  return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

char16_t unit(QChar c) { return c.unicode(); }
// Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into an
// unrelated code unit.
char16_t unit(char c) { return char16_t(static_cast<unsigned char>(c)); }

// convertKey for ASCII keys (a QStringView or the bytes of a plain key), without building a QString.
template <class Key, class Out> void convertAscii(Key key, Out& out) {
  // Outer underscores are kept and inner ones mark the pieces: "_foo_bar_" has lead 1 and trail 8,
  // and becomes "_fooBar_".
  const qsizetype n = key.size();
  qsizetype lead = 0;
  while (lead < n && unit(key[lead]) == u'_')
    ++lead;
  if (lead == n) { // empty or underscores only
    for (qsizetype i = 0; i < n; ++i)
      out.append(char(unit(key[i])));
    return;
  }
  qsizetype trail = n;
  while (trail > lead && unit(key[trail - 1]) == u'_')
    --trail;
  for (qsizetype i = 0; i < lead; ++i)
    out.append('_');
  // Without an inner underscore the key is copied with its case untouched, so "createdAt" stays as
  // it is, while "Created_At" is recased piece by piece to "createdAt".
  bool inner = false;
  for (qsizetype i = lead; i < trail; ++i)
    if (unit(key[i]) == u'_') {
      inner = true;
      break;
    }
  if (!inner) {
    for (qsizetype i = lead; i < trail; ++i)
      out.append(char(unit(key[i])));
  } else {
    bool first = true;
    bool pieceStart = true;
    for (qsizetype i = lead; i < trail; ++i) {
      const char c = char(unit(key[i]));
      if (c == '_') {
        if (!pieceStart)
          first = false;
        // Further underscores in a run just leave this set, so "a__b" gives "aB" like "a_b".
        pieceStart = true;
        continue;
      }
      out.append(!first && pieceStart ? upperAscii(c) : lowerAscii(c));
      pieceStart = false;
    }
  }
  for (qsizetype i = trail; i < n; ++i)
    out.append('_');
}

QString expectName(detail::Expect e) {
  switch (e) {
  case detail::Expect::text:
    return QStringLiteral("a text");
  case detail::Expect::flag:
    return QStringLiteral("a flag");
  case detail::Expect::number:
    return QStringLiteral("a number");
  case detail::Expect::integer:
    return QStringLiteral("an integer");
  case detail::Expect::date:
    return QStringLiteral("a date (number or text)");
  case detail::Expect::list:
    return QStringLiteral("a list");
  case detail::Expect::object:
    return QStringLiteral("an object");
  case detail::Expect::json:
    return QStringLiteral("a JSON value");
  }
  return {};
}

QString foundName(Node::Type t) {
  switch (t) {
  case Node::Type::null:
    return QStringLiteral("null");
  case Node::Type::boolean:
    return QStringLiteral("a flag");
  case Node::Type::number:
    return QStringLiteral("a number");
  case Node::Type::string:
    return QStringLiteral("a text");
  case Node::Type::array:
    return QStringLiteral("a list");
  case Node::Type::object:
    return QStringLiteral("an object");
  case Node::Type::undefined:
    break;
  }
  return QStringLiteral("nothing");
}

using JSON::detail::sameBytes;

// The length and the first and last eight bytes: record keys differ there, and a clash only
// costs a probe.
size_t spellingHash(QByteArrayView s) {
  const size_t n = size_t(s.size());
  quint64 a = 0, b = 0;
  if (n >= 8) {
    // For 8 to 15 bytes the two reads overlap, which is harmless in a hash; memcpy allows any
    // alignment.
    memcpy(&a, s.data(), 8);
    memcpy(&b, s.data() + n - 8, 8);
  } else if (n >= 4) {
    quint32 x, y;
    memcpy(&x, s.data(), 4);
    memcpy(&y, s.data() + n - 4, 4);
    a = (quint64(x) << 32) | y;
  } else {
    for (size_t i = 0; i < n; ++i)
      a = (a << 8) | static_cast<unsigned char>(s[qsizetype(i)]);
  }
  // Multiplying b first matters for spellings of exactly eight bytes, where a equals b and a plain
  // xor would cancel both. The shift below brings high bits down, because the table masks off all
  // but the low ones.
  quint64 h = (a ^ (b * 0x9E3779B97F4A7C15ULL) ^ n) * 0xFF51AFD7ED558CCDULL;
  return size_t(h ^ (h >> 31));
}
} // namespace

QString convertKey(QStringView key) {
  if (isAscii(key)) {
    QByteArray out;
    out.reserve(key.size());
    convertAscii(key, out);
    return QString::fromLatin1(out);
  }
  // The same rules as convertAscii, but with Unicode case mapping, which can change the length of
  // a piece. The core starts with a character other than an underscore, so `pieces` is not empty.
  const qsizetype n = key.size();
  qsizetype lead = 0;
  while (lead < n && key[lead] == u'_')
    ++lead;
  if (lead == n)
    return key.toString();
  qsizetype trail = n;
  while (trail > lead && key[trail - 1] == u'_')
    --trail;
  const QStringView core = key.sliced(lead, trail - lead);
  const QList<QStringView> pieces = core.split(u'_', Qt::SkipEmptyParts);
  QString result;
  if (pieces.size() == 1) {
    result = core.toString();
  } else {
    result = pieces.front().toString().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
      const QStringView piece = pieces[i];
      // A character outside the basic plane takes two code units, which must be upper-cased
      // together.
      const qsizetype firstLength = piece.front().isHighSurrogate() && piece.size() > 1 ? 2 : 1;
      result += piece.first(firstLength).toString().toUpper();
      result += piece.sliced(firstLength).toString().toLower();
    }
  }
  return key.first(lead).toString() + result + key.sliced(trail).toString();
}

namespace detail {

// Folds h into a running hash; the shifted copies of the seed make the result depend on the order
// of the parts.
size_t mix(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// Returns false, as the other recorders do, so that a decoder can record and fail in one return
// statement. The path is emptied because a Failure may be reused and error() would otherwise show
// old segments.
bool Failure::wrongKind(Expect e, Node v) {
  kind = v.isNull() ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch;
  expected = e;
  found = v.type();
  note = nullptr;
  path.clear();
  return false;
}

bool Failure::missingKey() {
  kind = DecodingError::Kind::keyNotFound;
  note = nullptr;
  path.clear();
  return false;
}

// Only the pointer `why` is stored, so its text must live until error() has run; a string literal
// does.
bool Failure::corrupted(const char* why, QString text) {
  kind = DecodingError::Kind::dataCorrupted;
  note = why;
  quoted = std::move(text);
  path.clear();
  return false;
}

DecodingError Failure::error(QStringView root) const {
  QString p = root.toString();
  // Segments are stored innermost first, hence the backward walk: "id", index 2, "items" reads
  // "items[2].id". An index of 0 or more marks a list element, anything else a key.
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    const PathSegment& s = path[i];
    if (s.index >= 0) {
      p += u'[' + QString::number(s.index) + u']';
    } else {
      if (!p.isEmpty())
        p += u'.';
      p += s.key ? QString::fromLatin1(s.key) : s.name;
    }
  }
  QString detail;
  switch (kind) {
  case DecodingError::Kind::keyNotFound:
    detail = QStringLiteral("no value for a required key");
    break;
  case DecodingError::Kind::valueNotFound:
    detail = QStringLiteral("expected ") + expectName(expected) + QStringLiteral(" but found null");
    break;
  case DecodingError::Kind::typeMismatch:
    detail = QStringLiteral("expected ") + expectName(expected) + QStringLiteral(" but found ") + foundName(found);
    break;
  case DecodingError::Kind::dataCorrupted:
    detail = (note ? QString::fromLatin1(note) : QString()) + quoted;
    break;
  }
  return DecodingError(kind, p, detail);
}

bool Codec<qint64>::decode(Node v, qint64& out, Failure& f) {
  if (!v.isNumber())
    return f.wrongKind(Expect::integer, v);
  const double d = v.number();
  // These tests must precede the cast, which is undefined for values out of range. The upper bound
  // is exclusive because 2^63 itself does not fit, and the largest qint64 has no exact double. 3.0
  // passes; 3.5 is refused.
  if (!v.numberFits() || d != std::trunc(d) || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    return f.corrupted("number does not fit the integer field");
  out = qint64(d);
  return true;
}

// Each key enters under its exact spelling with quality 0 and, where possible, its snake_case one
// with quality 1: "createdAt" also gets "created_at". "URL" would give "_u_r_l", which converts
// back to "_uRL", so it gets no second entry.
KeyTable::KeyTable(std::initializer_list<const char*> keys) {
  QList<Slot> entries;
  for (const char* key : keys) {
    const QByteArray k(key);
    const qint16 field = qint16(keys_.size());
    keys_.append(k);
    entries.append(Slot{k, field, 0});
    QByteArray snake;
    for (char c : k) {
      if (c >= 'A' && c <= 'Z') {
        snake += '_';
        snake += char(c + 32);
      } else {
        snake += c;
      }
    }
    // Only a spelling that converts back to the key may stand for it.
    if (snake != k && convertKey(QString::fromLatin1(snake)) == QLatin1StringView(k))
      entries.append(Slot{snake, field, 1});
  }
  // A power of two lets mask_ replace a modulo, and at least three slots per entry guarantee the
  // empty slot that ends each probe in find(): 10 entries get 32 slots.
  size_t capacity = 8;
  while (capacity < size_t(entries.size()) * 3)
    capacity *= 2;
  mask_ = capacity - 1;
  slots_.resize(qsizetype(capacity));
  for (const Slot& e : entries) {
    size_t i = spellingHash(e.spelling) & mask_;
    // Equal spellings of different fields both stay in the table, and the one entered first is met
    // first.
    while (slots_[qsizetype(i)].field >= 0)
      i = (i + 1) & mask_;
    slots_[qsizetype(i)] = e;
  }
  // Past the hash slots, two per field in field order: its exact and its snake_case spelling,
  // each only when no other slot shares it, so that trying them first finds what the table
  // would (see locate).
  const qsizetype guesses = slots_.size();
  // find() must already work here and still sees just the hash slots, since mask_ is unchanged.
  slots_.resize(guesses + 2 * keys_.size());
  for (const Slot& e : entries) {
    int q = 0;
    // With keys "aB" and "a_b", the spelling "a_b" finds field 0, so field 1 gets no guess slot
    // for it; a guess would otherwise pick a different field than find().
    if (find(e.spelling, false, &q) == e.field && q == e.quality)
      slots_[guesses + 2 * e.field + e.quality] = e;
  }
}

namespace {
// The field a key names when it is one of the spellings of the expected field, else -1.
template <class Slots>
int guessed(const Slots& table, qsizetype guesses, qsizetype field, QByteArrayView spelling, int* quality) {
  const qsizetype at = guesses + 2 * field;
  // After the last field, `expected` equals the number of keys and points just past the table.
  if (at >= table.size())
    return -1;
  const size_t n = size_t(spelling.size());
  for (qsizetype i = at; i < at + 2; ++i) {
    const auto& s = table[i];
    if (s.field >= 0 && size_t(s.spelling.size()) == n && sameBytes(s.spelling.constData(), spelling.data(), n)) {
      *quality = s.quality;
      return s.field;
    }
  }
  return -1;
}
} // namespace

int KeyTable::find(QByteArrayView spelling, bool exactOnly, int* quality) const {
  size_t i = spellingHash(spelling) & mask_;
  for (;;) {
    const Slot& s = slots_[qsizetype(i)];
    if (s.field < 0)
      return -1;
    // With exactOnly, a snake_case entry is passed over and probing goes on, as an exact entry of
    // the same spelling may follow.
    if (s.spelling.size() == spelling.size() &&
        sameBytes(s.spelling.constData(), spelling.data(), size_t(spelling.size())) && (!exactOnly || s.quality == 0)) {
      *quality = s.quality;
      return s.field;
    }
    i = (i + 1) & mask_;
  }
}

// `at` must have room for one Node per key; fields without a member are left as a default Node.
// Keys and values alternate in the walk, so next() of a key is its value and next() of a value is
// the following key.
void KeyTable::locate(Node object, Node* at) const {
  const qsizetype n = keys_.size();
  // Lower is better: 0 exact, 1 snake_case, 2 converted, and 127 for nothing found yet.
  QVarLengthArray<qint8, 32> quality(n, qint8(127));
  for (qsizetype i = 0; i < n; ++i)
    at[i] = Node();
  Node key = object.first();
  qsizetype expected = 0;
  for (qsizetype m = 0; m < object.size(); ++m) {
    const Node value = key.next();
    int q = 0;
    int field = -1;
    if (key.isPlainAscii()) {
      const QByteArrayView raw = key.rawString();
      field = guessed(slots_, qsizetype(mask_ + 1), expected, raw, &q);
      if (field < 0)
        field = find(raw, false, &q);
      if (field < 0) {
        // Other spellings (WORKSPACE_ID, Created_At...) and unknown keys.
        QVarLengthArray<char, 64> converted;
        convertAscii(raw, converted);
        field = find(QByteArrayView(converted.data(), converted.size()), true, &q);
        q = 2;
      }
    } else {
      const QString converted = convertKey(key.string());
      if (isAscii(converted)) {
        const QByteArray latin = converted.toLatin1();
        field = find(latin, true, &q);
        // A key that conversion leaves unchanged was already the exact spelling and ranks as such,
        // even though it took the slower way.
        q = converted == key.string() ? 0 : 2;
      }
    }
    if (field >= 0) {
      // Members that arrive in field order are then found by the guess without hashing; an unknown
      // key leaves the expectation where it was.
      expected = field + 1;
      // Strictly better only, so the first of equal spellings wins. For "createdAt", a
      // "created_at" member is replaced by a later "createdAt", but not the other way round.
      if (q < quality[field]) {
        quality[field] = qint8(q);
        at[field] = value;
      }
    }
    key = value.next();
  }
}

DecodingError invalidJson(const QString& parserMessage) {
  return DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                       QStringLiteral("the data is not valid JSON (") + parserMessage + u')');
}

// Throws a DecodingError of kind dataCorrupted, with an empty path, when the text does not parse.
Document parseDocument(const QByteArray& json) {
  QString error;
  std::optional<Document> doc = Document::parse(json, &error);
  if (!doc)
    throw invalidJson(error);
  return std::move(*doc);
}

QByteArray serialize(const QJsonValue& value) {
  // A QJsonDocument holds only an array or an object at the top, so the value is wrapped in a
  // list; the brackets stay in the result, and 5 becomes "[5]".
  return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

} // namespace detail
} // namespace JSON
