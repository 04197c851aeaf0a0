/*
 * Parses a JSON text in one recursive pass into a flat vector of entries, the tape, where a
 * container's entry stands directly before its contents and records where they end. Nodes are
 * indexes into that tape and walk it by position, so no tree is built. Strings stay as raw byte
 * ranges with flags set while parsing, and those flags later choose how the bytes are decoded.
 * Conversion to QJsonValue hands a container's bytes to Qt's reader when a scan of the tape allows
 * it, and otherwise builds the value from the tape.
 */
#include "Core/Api/JSONDocument.h"
#include "Core/Api/ShortBytes.h"

#include <cstring>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSysInfo>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace JSON {

namespace {
constexpr quint8 escaped = Document::escaped, nonAscii = Document::nonAscii, outOfRange = Document::outOfRange,
                 integerText = Document::integerText;
// Bounds the recursion of value(), object() and array(), so that deep nesting fails instead of
// exhausting the stack. The root is depth 0: 512 nested containers parse and a 513th is refused.
constexpr int maxDepth = 512;

// Made on the first call and kept for the life of the process, so that strtod_l reads a dot as the
// decimal point whatever locale the program has set.
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return c;
}

// Gives -1 for a byte that is no hex digit. string() refuses such an escape, which is why
// unescape() can add up its first four digits unchecked.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

void appendUtf8(QByteArray& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The escapes were checked while parsing.
QString unescape(const char* p, qsizetype n) {
  QByteArray out;
  out.reserve(n);
  const char* end = p + n;
  while (p < end) {
    if (*p != '\\') {
      out += *p++;
      continue;
    }
    ++p;
    const char c = *p++;
    switch (c) {
    case 'b':
      out += '\b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'u': {
      char32_t cp = 0;
      for (int i = 0; i < 4; ++i)
        cp = cp * 16 + hexValue(*p++);
      // Parsing checked each escape alone, not that a high surrogate has a partner, so the next
      // six bytes are tested here before they are read.
      if (cp >= 0xD800 && cp <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        char32_t low = 0;
        bool ok = true;
        for (int i = 2; i < 6; ++i) {
          const int h = hexValue(p[i]);
          ok = ok && h >= 0;
          low = low * 16 + (h < 0 ? 0 : h);
        }
        if (ok && low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
      }
      if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = 0xFFFD; // a lone surrogate
      appendUtf8(out, cp);
      break;
    }
    default: // " \ /
      out += c;
    }
  }
  return QString::fromUtf8(out);
}
constexpr quint32 kRecentLength = 32;
constexpr size_t kRecentSlots = 256;

using JSON::detail::sameBytes;

// The escaped flag is tested first because a string may carry both flags, and unescape() handles
// raw UTF-8 bytes as well. With neither flag the bytes are ASCII, where Latin-1 gives the same
// text without UTF-8 decoding.
QString readString(const char* p, qsizetype n, quint8 flags) {
  if (flags & escaped)
    return unescape(p, n);
  if (!(flags & nonAscii))
    return QString::fromLatin1(p, n);
  return QString::fromUtf8(p, n);
}

// Short strings read lately on this thread, by a hash of their bytes as written: a text that
// repeats from record to record (a status, a channel, a sender's name) is shared rather than
// allocated anew. The same bytes always read as the same text.
struct Recent {
  // Zero marks a slot not filled yet; string() passes at least one byte, so such a slot never
  // matches.
  quint32 size = 0;
  bool readAgain = false; // a text that repeats is not pushed out by one that comes once
  char bytes[kRecentLength];
  QString text;
};
thread_local std::vector<Recent> recentStrings;

// Takes 1 to kRecentLength bytes, as string() ensures; more would overrun Recent::bytes.
QString recentString(const char* p, quint32 n, quint8 flags) {
  if (recentStrings.empty())
    recentStrings.resize(kRecentSlots);
  quint64 a = 0, b = 0;
  // Only the length and the two ends are hashed, and the ends overlap below 16 bytes. Texts that
  // differ only in the middle share a slot, which the full comparison below sorts out. Multiplying
  // b keeps an 8-byte text, where a equals b, from cancelling to zero.
  if (n >= 8) {
    memcpy(&a, p, 8);
    memcpy(&b, p + n - 8, 8);
  } else {
    memcpy(&a, p, n);
  }
  const quint64 h = (a ^ (b * 0x9E3779B97F4A7C15ULL) ^ n) * 0xFF51AFD7ED558CCDULL;
  Recent& slot = recentStrings[size_t(h >> 56) % kRecentSlots];
  if (slot.size == n && sameBytes(slot.bytes, p, n)) {
    slot.readAgain = true;
    return slot.text;
  }
  // A slot that was hit survives one miss: the newcomer is read without being stored and the mark
  // is cleared. A second miss with no hit in between replaces the text.
  if (slot.readAgain) {
    slot.readAgain = false;
    return readString(p, n, flags);
  }
  slot.size = n;
  memcpy(slot.bytes, p, n);
  slot.text = readString(p, n, flags);
  return slot.text;
}
} // namespace

// Recursive descent over the bytes. Each reading method starts with p_ on its value's first byte
// and, on success, leaves it just past the last one; white space around a value is the caller's
// work. The pointers lead into doc.bytes_, which must be set before construction and stay
// unchanged during the run.
class Parser {
public:
  Parser(Document& doc) : doc_(doc) {
    begin_ = doc.bytes_.constData();
    p_ = begin_;
    end_ = begin_ + doc.bytes_.size();
  }

  bool run() {
    ws();
    if (!value(0))
      return false;
    ws();
    // One value must fill the whole text: "1 2" fails at byte 2.
    return p_ == end_ || fail();
  }
  // Meaningful only after run() has returned false, since errorAt_ is null until then.
  qsizetype offset() const { return errorAt_ - begin_; }

private:
  using Entry = Document::Entry;

  // Keeps the first position only, so callers may call fail() again on the way out without moving
  // the error away from where it was found.
  bool fail() {
    if (!errorAt_)
      errorAt_ = p_;
    return false;
  }
  void ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
      ++p_;
  }
  // Opens a container before its contents are known; size, end and after are filled in when it
  // closes. An index is returned, not a reference, because pushing the contents may reallocate the
  // tape.
  quint32 push(Node::Type type) {
    Entry e;
    e.type = type;
    e.flags = 0;
    e.size = 0;
    e.after = 0;
    e.end = 0;
    e.offset = quint32(p_ - begin_);
    doc_.tape_.push_back(e);
    return quint32(doc_.tape_.size() - 1);
  }
  // Call once all contents are on the tape. For [1,[2],3] the entries are array, 1, array, 2, 3,
  // so the inner array at index 2 gets after = 4, the index of the 3.
  void close(quint32 at) { doc_.tape_[at].after = quint32(doc_.tape_.size()); }
  // A value without elements, written whole: the entry after it is the next one.
  Entry& pushLeaf(Node::Type type, quint8 flags, quint32 size, quint32 end) {
    // The caller sets the union member that fits the type, offset or number, and must do so before
    // the next push, which may invalidate the reference.
    Entry& e = doc_.tape_.emplace_back();
    e.type = type;
    e.flags = flags;
    e.size = size;
    e.after = quint32(doc_.tape_.size());
    e.end = end;
    return e;
  }

  bool literal(const char* word, qsizetype n, Node::Type type, quint8 flags) {
    // What follows the word is not looked at here: in "truex" the word matches and the caller then
    // refuses the x.
    if (end_ - p_ < n || memcmp(p_, word, n) != 0)
      return fail();
    p_ += n;
    pushLeaf(type, flags, 0, 0).offset = quint32(p_ - begin_);
    return true;
  }

  bool value(int depth) {
    if (p_ == end_)
      return fail();
    switch (*p_) {
    case '{':
      return object(depth);
    case '[':
      return array(depth);
    case '"':
      return string();
    case 't':
      return literal("true", 4, Node::Type::boolean, 1);
    case 'f':
      return literal("false", 5, Node::Type::boolean, 0);
    case 'n':
      return literal("null", 4, Node::Type::null, 0);
    default:
      return number();
    }
  }

  // Keys and values alternate on the tape after the object's own entry, while size counts members:
  // {"a":1,"b":2} takes five entries and has size 2. Repeated keys are all kept.
  bool object(int depth) {
    if (depth >= maxDepth)
      return fail();
    const quint32 at = push(Node::Type::object);
    ++p_;
    ws();
    quint32 count = 0;
    if (p_ < end_ && *p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        // Also reached after a comma, so a trailing comma fails here for want of a quote.
        if (p_ == end_ || *p_ != '"' || !string())
          return fail();
        ws();
        if (p_ == end_ || *p_ != ':')
          return fail();
        ++p_;
        ws();
        if (!value(depth + 1))
          return false;
        ++count;
        ws();
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          ws();
          continue;
        }
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          break;
        }
        return fail();
      }
    }
    doc_.tape_[at].size = count;
    // One past the closing bracket, so that end - offset spans the container's text with both
    // brackets.
    doc_.tape_[at].end = quint32(p_ - begin_);
    close(at);
    return true;
  }

  // Elements follow the array's entry directly. In [1,] the closing bracket after the comma goes
  // to value(), falls through to number() and is refused there.
  bool array(int depth) {
    if (depth >= maxDepth)
      return fail();
    const quint32 at = push(Node::Type::array);
    ++p_;
    ws();
    quint32 count = 0;
    if (p_ < end_ && *p_ == ']') {
      ++p_;
    } else {
      for (;;) {
        if (!value(depth + 1))
          return false;
        ++count;
        ws();
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          ws();
          continue;
        }
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          break;
        }
        return fail();
      }
    }
    doc_.tape_[at].size = count;
    doc_.tape_[at].end = quint32(p_ - begin_);
    close(at);
    return true;
  }

  // Eight bytes at a time: the offset of the first byte that needs a look (a quote, a backslash,
  // a control byte, or a first non-ASCII one), or 8. Borrows only flag bytes after a real hit.
  static int plainBytes(quint64 w, bool seenNonAscii) {
    static_assert(QSysInfo::ByteOrder == QSysInfo::LittleEndian, "the first byte in memory is the lowest");
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto zeroByte = [](quint64 x) { return (x - ones) & ~x & highs; };
    // XOR turns a sought byte into zero, which zeroByte marks in its high bit. The last term marks
    // bytes that go below zero when 0x20 is taken off, and ~w leaves out non-ASCII ones.
    quint64 stop = zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\\')) | ((w - ones * 0x20) & ~w & highs);
    if (!seenNonAscii)
      stop |= w & highs;
    // The lowest mark is the first hit in memory: with a quote in byte 3 the lowest set bit is 31,
    // and 31 / 8 = 3.
    return stop ? __builtin_ctzll(stop) / 8 : 8;
  }

  // Checks and measures the string without decoding it. UTF-8 validity is not tested; bytes from
  // 0x80 up only set a flag.
  bool string() {
    ++p_; // opening quote
    const char* start = p_;
    quint8 flags = 0;
    for (;;) {
      // Skips plain runs eight bytes at a time; the code below handles the byte that stopped it,
      // or the last few bytes one by one. Once nonAscii is set, further such bytes no longer stop
      // the scan.
      while (end_ - p_ >= 8) {
        quint64 w;
        memcpy(&w, p_, 8);
        const int plain = plainBytes(w, flags & nonAscii);
        p_ += plain;
        if (plain < 8)
          break;
      }
      if (p_ == end_)
        return fail();
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"')
        break;
      if (c < 0x20)
        return fail();
      if (c >= 0x80) {
        flags |= nonAscii;
        ++p_;
        continue;
      }
      if (c == '\\') {
        flags |= escaped;
        ++p_;
        if (p_ == end_)
          return fail();
        const char e = *p_;
        if (e == 'u') {
          // p_ is on the "u", so it and four digits need five bytes.
          if (end_ - p_ < 5)
            return fail();
          for (int i = 1; i <= 4; ++i)
            if (hexValue(p_[i]) < 0)
              return fail();
          p_ += 5;
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
          return fail();
      }
      // Steps over a plain byte or the letter of a short escape, so the quote in \" does not end
      // the string.
      ++p_;
    }
    pushLeaf(Node::Type::string, flags, quint32(p_ - start), 0).offset = quint32(start - begin_);
    ++p_; // closing quote
    return true;
  }

  // The grammar is checked by hand because from_chars also takes forms JSON forbids, such as "inf"
  // or "01". After a leading zero the digits stop, so in "01" the 1 is left for the caller to
  // refuse.
  bool number() {
    const char* start = p_;
    bool integral = true; // digits only, no fraction or exponent
    if (p_ < end_ && *p_ == '-')
      ++p_;
    if (p_ == end_)
      return fail();
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
        ++p_;
    } else {
      return fail();
    }
    if (p_ < end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9')
        return fail();
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
        ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
        ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9')
        return fail();
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
        ++p_;
    }
    double d = 0;
    quint8 flags = 0;
    const auto r = std::from_chars(start, p_, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Overflow or underflow: strtod tells them apart (infinity or a tiny value).
      const std::string text(start, p_);
      d = strtod_l(text.c_str(), nullptr, cLocale());
      // 1e999 becomes infinity and is flagged, yet parsing goes on; 1e-999 is finite and counts as
      // held.
      if (!std::isfinite(d))
        flags = outOfRange;
    } else if (r.ec != std::errc() || r.ptr != p_) {
      return fail();
    }
    // A number's text: from `end`, `size` bytes.
    pushLeaf(Node::Type::number, quint8(flags | (integral ? integerText : 0)), quint32(p_ - start),
             quint32(start - begin_))
        .number = d;
    return true;
  }

  Document& doc_;
  const char* begin_;
  const char* p_;
  const char* end_;
  const char* errorAt_ = nullptr;
};

std::optional<Document> Document::parse(const QByteArray& bytes, QString* error) {
  Document doc;
  // Must come before the Parser is made, which takes its pointers from bytes_.
  doc.bytes_ = bytes;
  doc.tape_.reserve(size_t(bytes.size() / 8 + 4));
  Parser parser(doc);
  if (!parser.run()) {
    if (error)
      *error = QStringLiteral("at byte ") + QString::number(parser.offset());
    return std::nullopt;
  }
  return doc;
}

QString Node::string() const {
  if (!isString())
    return {};
  const auto& e = doc_->tape_[index_];
  const char* p = doc_->bytes_.constData() + e.offset;
  if (e.size > 0 && e.size <= kRecentLength)
    return recentString(p, e.size, e.flags);
  return readString(p, e.size, e.flags);
}

// A number inside a container as Qt's reader keeps it: a whole number within the 64-bit
// range is an integer (exact from its digits when written as digits only), else a double.
QJsonValue Node::containedNumber() const {
  const auto& e = doc_->tape_[index_];
  // Digits are reread because the double may have rounded them: 9007199254740993 stays exact here
  // but is 9007199254740992 as a double. Digits beyond the 64-bit range fall through to the
  // double.
  if (e.flags & integerText) {
    const char* p = doc_->bytes_.constData() + e.end;
    qint64 whole = 0;
    const auto r = std::from_chars(p, p + e.size, whole);
    if (r.ec == std::errc() && r.ptr == p + e.size)
      return QJsonValue(whole);
  }
  const double d = e.number;
  // Makes 1e3 the integer 1000. The upper bound is strict because 2^63 itself does not fit a
  // qint64.
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
    return QJsonValue(qint64(d));
  return QJsonValue(d);
}

// Whether Qt's reader may read this container: no number a double cannot hold, and no
// surrogate escape (backslash, "u", then D800 to DFFF), which Qt's reader keeps as a lone
// surrogate where our own reading replaces it, so that every string is read one way.
bool Node::qtReadable() const {
  // Contents lie between the container's entry and after, so one flat loop covers every depth. The
  // node must exist, as doc_ is not tested here.
  const quint32 after = doc_->tape_[index_].after;
  for (quint32 i = index_; i < after; ++i) {
    const auto& e = doc_->tape_[i];
    if (e.type == Type::number && (e.flags & outOfRange))
      return false;
    if (e.type != Type::string || !(e.flags & escaped))
      continue;
    const QByteArrayView raw(doc_->bytes_.constData() + e.offset, e.size);
    // A valid surrogate pair matches too and merely takes the slower route. The zero test is
    // needed because strchr would find the terminator of its own list.
    for (qsizetype j = 0; j + 3 < raw.size(); ++j)
      if (raw[j] == '\\' && raw[j + 1] == 'u' && (raw[j + 2] == 'd' || raw[j + 2] == 'D') && raw[j + 3] != '\0' &&
          std::strchr("89abcdefABCDEF", raw[j + 3]))
        return false;
  }
  return true;
}

bool Node::numbersFit() const {
  if (!doc_)
    return true;
  const quint32 after = doc_->tape_[index_].after;
  for (quint32 i = index_; i < after; ++i)
    if (doc_->tape_[i].type == Type::number && (doc_->tape_[i].flags & outOfRange))
      return false;
  return true;
}

bool Node::toJsonValue(QJsonValue& out) const {
  const Type t = type();
  if ((t == Type::array || t == Type::object) && qtReadable()) {
    // Qt's reader fills a container in one go, far faster than inserting member by member.
    const auto& e = doc_->tape_[index_];
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(doc_->bytes_.constData() + e.offset, e.end - e.offset), &error);
    if (error.error == QJsonParseError::NoError) {
      out = t == Type::array ? QJsonValue(doc.array()) : QJsonValue(doc.object());
      return true;
    }
  }
  return toJsonValue(out, false);
}

// Built from the tape, for what Qt's reader refuses (invalid UTF-8, a lone surrogate escape, a
// number a double cannot hold): the same kinds of values Qt's reader gives, with our own
// reading of the strings.
bool Node::toJsonValue(QJsonValue& out, bool contained) const {
  switch (type()) {
  case Type::undefined:
  case Type::null:
    out = QJsonValue(QJsonValue::Null);
    return true;
  case Type::boolean:
    out = boolValue();
    return true;
  case Type::number:
    if (!numberFits()) {
      out = number();
      return false;
    }
    out = contained ? containedNumber() : QJsonValue(number());
    return true;
  case Type::string:
    if (isPlainAscii()) {
      const QByteArrayView raw = rawString();
      out = QJsonValue(QLatin1StringView(raw.data(), raw.size()));
    } else {
      out = string();
    }
    return true;
  case Type::array: {
    QJsonArray a;
    Node e = first();
    QJsonValue v;
    // The count ends the loop, not the node: next() on the last element may give whatever follows
    // this array.
    for (qsizetype i = 0; i < size(); ++i, e = e.next()) {
      if (!e.toJsonValue(v, true))
        return false;
      a.append(v);
    }
    out = a;
    return true;
  }
  case Type::object: {
    QJsonObject o;
    Node k = first();
    QJsonValue value;
    // next() on a key gives its value, and next() on that value skips its whole subtree to reach
    // the next key. Inserting a repeated key replaces the earlier member, so the last one wins.
    for (qsizetype i = 0; i < size(); ++i) {
      const Node v = k.next();
      if (!v.toJsonValue(value, true))
        return false;
      if (k.isPlainAscii()) {
        const QByteArrayView raw = k.rawString();
        o.insert(QLatin1StringView(raw.data(), raw.size()), value);
      } else {
        o.insert(k.string(), value);
      }
      k = v.next();
    }
    out = o;
    return true;
  }
  }
  return false;
}

} // namespace JSON
