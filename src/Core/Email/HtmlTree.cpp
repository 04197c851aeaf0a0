#include "Core/Email/HtmlTree.h"

#include <gumbo.h>

#include <QHash>
#include <QList>
#include <QSet>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

// The nesting bound follows the HTML tokenizer's tag, comment and raw-text states exactly,
// and the tree builder's closing rules only where it is sure to close at least as much as
// the parser does, so that the bound is never below the parser's real depth.
namespace {

// A clamped slice (Qt 6.4's view has no mid()).
QByteArrayView sub(QByteArrayView s, qsizetype pos, qsizetype len = -1) {
  if (pos >= s.size())
    return {};
  if (len < 0 || pos + len > s.size())
    len = s.size() - pos;
  return s.sliced(pos, len);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

const QSet<QByteArray>& voids() {
  static const QSet<QByteArray> s{"area",  "base",  "basefont", "bgsound", "br",    "col",    "embed",
                                  "frame", "hr",    "image",    "img",     "input", "keygen", "link",
                                  "meta",  "param", "source",   "track",   "wbr"};
  return s;
}
const QSet<QByteArray>& formatting() {
  static const QSet<QByteArray> s{"a",    "b", "big",   "code",   "em",     "font", "i",
                                  "nobr", "s", "small", "strike", "strong", "tt",   "u"};
  return s;
}
// The parser's "special" elements (HTML namespace).
const QSet<QByteArray>& special() {
  static const QSet<QByteArray> s{
      "address",  "applet",  "area",     "article", "aside",  "base",      "basefont",   "bgsound",  "blockquote",
      "body",     "br",      "button",   "caption", "center", "col",       "colgroup",   "dd",       "details",
      "dir",      "div",     "dl",       "dt",      "embed",  "fieldset",  "figcaption", "figure",   "footer",
      "form",     "frame",   "frameset", "h1",      "h2",     "h3",        "h4",         "h5",       "h6",
      "head",     "header",  "hgroup",   "hr",      "html",   "iframe",    "img",        "input",    "li",
      "link",     "listing", "main",     "marquee", "menu",   "meta",      "nav",        "noembed",  "noframes",
      "noscript", "object",  "ol",       "p",       "param",  "plaintext", "pre",        "script",   "section",
      "select",   "source",  "style",    "summary", "table",  "tbody",     "td",         "template", "textarea",
      "tfoot",    "th",      "thead",    "title",   "tr",     "track",     "ul",         "wbr",      "xmp",
      "svg",      "math"};
  return s;
}
// Closed by the end tag of an enclosing block (the parser's implied end tags).
const QSet<QByteArray>& implied() {
  static const QSet<QByteArray> s{"p", "li", "dd", "dt", "option", "optgroup", "rb", "rp", "rt", "rtc"};
  return s;
}
// Start tags that close an open <p> first.
const QSet<QByteArray>& closesP() {
  static const QSet<QByteArray> s{
      "address",  "article",    "aside",   "blockquote", "center", "details", "dialog", "dir",  "div", "dl",
      "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",  "main",   "menu", "nav", "ol",
      "p",        "section",    "summary", "ul",         "h1",     "h2",      "h3",     "h4",   "h5",  "h6",
      "pre",      "listing",    "form",    "hr",         "xmp",    "li",      "dd",     "dt"};
  return s;
}
const QSet<QByteArray>& buttonScope() {
  static const QSet<QByteArray> s{"applet",  "caption", "html",     "table",  "td",  "th",
                                  "marquee", "object",  "template", "button", "svg", "math"};
  return s;
}

struct Open {
  QByteArray name;
  int weight = 1;
};

class Bound {
public:
  int peak() const { return peak_; }

  void start(const QByteArray& name, QByteArrayView attributes) {
    if (name == "li")
      closeSibling({"li"}, true); // through div, address and p
    else if (name == "dd" || name == "dt")
      closeSibling({"dd", "dt"}, true);
    else if (name == "tr")
      closeWithin({"tr"}, {"table", "tbody", "thead", "tfoot"});
    else if (name == "td" || name == "th")
      closeWithin({"td", "th"}, {"tr", "table", "tbody", "thead", "tfoot"});
    else if (name == "tbody" || name == "thead" || name == "tfoot")
      closeWithin({"tbody", "thead", "tfoot"}, {"table"});
    else if (name == "option" && top() == "option")
      pop(1);
    if (closesP().contains(name))
      closeWithin({"p"}, buttonScope());
    if (voids().contains(name))
      return;
    // A table may open an implied body, row and column group under it.
    push(name, name == "table" ? 4 : 1);
    if (formatting().contains(name))
      formattingKeys_.append(name + ' ' + attributes.toByteArray());
  }

  void end(const QByteArray& name) {
    const bool specialEnd = special().contains(name);
    const bool tableEnd = name == "table" || name == "tbody" || name == "thead" || name == "tfoot" || name == "tr";
    for (qsizetype i = stack_.size() - 1; i >= 0; --i) {
      const QByteArray& n = stack_[i].name;
      if (n == name) {
        popTo(i);
        return;
      }
      if (tableEnd && (n == "td" || n == "th" || n == "tr" || n == "tbody" || n == "thead" || n == "tfoot" ||
                       n == "caption" || n == "colgroup"))
        continue;
      if (specialEnd && implied().contains(n))
        continue;
      if (special().contains(n))
        return; // the parser may keep everything open here
    }
  }

private:
  QByteArray top() const { return stack_.isEmpty() ? QByteArray() : stack_.last().name; }

  void push(const QByteArray& name, int weight) {
    stack_.append(Open{name, weight});
    depth_ += weight;
    peak_ = std::max(peak_, depth_ + ghosts_);
  }

  void pop(qsizetype count) {
    while (count-- > 0 && !stack_.isEmpty())
      drop(stack_.takeLast(), false);
  }

  // Pops down to and including stack_[i].
  void popTo(qsizetype i) {
    const QByteArray closing = stack_[i].name;
    while (stack_.size() > i) {
      const Open o = stack_.takeLast();
      drop(o, stack_.size() == i && o.name == closing);
    }
  }

  // A formatting element closed by anything but its own end tag stays in the parser's list
  // and may be reopened later: up to three of the same kind.
  void drop(const Open& o, bool ownEnd) {
    depth_ -= o.weight;
    if (!formatting().contains(o.name))
      return;
    const QByteArray prefix = o.name + ' ';
    for (qsizetype k = formattingKeys_.size() - 1; k >= 0; --k) {
      if (!formattingKeys_[k].startsWith(prefix))
        continue;
      const QByteArray key = formattingKeys_.takeAt(k);
      if (!ownEnd && ghostCount_[key] < 3) {
        ++ghostCount_[key];
        ++ghosts_;
      }
      break;
    }
  }

  void closeSibling(std::initializer_list<const char*> names, bool throughBlocks) {
    for (qsizetype i = stack_.size() - 1; i >= 0; --i) {
      const QByteArray& n = stack_[i].name;
      for (const char* want : names)
        if (n == want) {
          popTo(i);
          return;
        }
      if (special().contains(n) && !(throughBlocks && (n == "address" || n == "div" || n == "p")))
        return;
    }
  }

  void closeWithin(std::initializer_list<const char*> names, const QSet<QByteArray>& stops) {
    for (qsizetype i = stack_.size() - 1; i >= 0; --i) {
      const QByteArray& n = stack_[i].name;
      for (const char* want : names)
        if (n == want) {
          popTo(i);
          return;
        }
      if (stops.contains(n))
        return;
    }
  }
  void closeWithin(std::initializer_list<const char*> names, std::initializer_list<const char*> stops) {
    QSet<QByteArray> s;
    for (const char* n : stops)
      s.insert(n);
    closeWithin(names, s);
  }

  QList<Open> stack_;
  QList<QByteArray> formattingKeys_;
  QHash<QByteArray, int> ghostCount_;
  int depth_ = 0;
  int ghosts_ = 0;
  int peak_ = 0;
};

// Finds the end of a tag whose name ends at `i`, following the tokenizer's attribute states;
// returns the index after '>' (or the size at the end of the text) and the attribute text.
qsizetype skipAttributes(QByteArrayView s, qsizetype i, QByteArrayView* attributes) {
  const qsizetype n = s.size();
  const qsizetype from = i;
  enum { beforeName, name, afterName, beforeValue, quoted, unquoted, afterQuoted } state = beforeName;
  char quote = 0;
  for (; i < n; ++i) {
    const char c = s[i];
    switch (state) {
    case beforeName:
      if (isSpace(c) || c == '/')
        break;
      if (c == '>')
        goto done;
      state = name;
      break;
    case name:
      if (isSpace(c) || c == '/')
        state = isSpace(c) ? afterName : beforeName;
      else if (c == '>')
        goto done;
      else if (c == '=')
        state = beforeValue;
      break;
    case afterName:
      if (isSpace(c))
        break;
      if (c == '/')
        state = beforeName;
      else if (c == '=')
        state = beforeValue;
      else if (c == '>')
        goto done;
      else
        state = name;
      break;
    case beforeValue:
      if (isSpace(c))
        break;
      if (c == '"' || c == '\'') {
        quote = c;
        state = quoted;
      } else if (c == '>') {
        goto done;
      } else {
        state = unquoted;
      }
      break;
    case quoted:
      if (c == quote)
        state = afterQuoted;
      break;
    case unquoted:
      if (isSpace(c))
        state = beforeName;
      else if (c == '>')
        goto done;
      break;
    case afterQuoted:
      if (c == '>')
        goto done;
      state = beforeName;
      if (c != '/' && !isSpace(c))
        state = name;
      break;
    }
  }
  if (attributes)
    *attributes = sub(s, from);
  return n;
done:
  if (attributes)
    *attributes = sub(s, from, i - from);
  return i + 1;
}

qsizetype findFrom(QByteArrayView s, qsizetype from, const char* needle) {
  const qsizetype at = s.indexOf(QByteArrayView(needle), from);
  return at < 0 ? s.size() : at;
}

// The index after the markup declaration or bogus comment that starts at s[i] == '<'.
qsizetype skipDeclaration(QByteArrayView s, qsizetype i) {
  if (sub(s, i, 4) == "<!--") {
    qsizetype j = i + 4;
    if (sub(s, j, 1) == ">")
      return j + 1;
    if (sub(s, j, 2) == "->")
      return j + 2;
    const qsizetype a = findFrom(s, j, "-->");
    const qsizetype b = findFrom(s, j, "--!>");
    return a <= b ? std::min(s.size(), a + 3) : std::min(s.size(), b + 4);
  }
  const qsizetype close = findFrom(s, i + 1, ">");
  return std::min(s.size(), close + 1);
}

QByteArray tagName(QByteArrayView s, qsizetype& i) {
  QByteArray name;
  while (i < s.size() && !isSpace(s[i]) && s[i] != '/' && s[i] != '>')
    name.append(lower(s[i++]));
  return name;
}

bool endsRawText(QByteArrayView s, qsizetype i, const QByteArray& name) {
  if (sub(s, i, 2) != "</" || i + 2 + name.size() > s.size())
    return false;
  for (qsizetype k = 0; k < name.size(); ++k)
    if (lower(s[i + 2 + k]) != name[k])
      return false;
  const qsizetype after = i + 2 + name.size();
  return after == s.size() || isSpace(s[after]) || s[after] == '/' || s[after] == '>';
}

const QSet<QByteArray>& rawText() {
  static const QSet<QByteArray> s{"style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"};
  return s;
}

} // namespace

int HtmlTree::openElementBound(QByteArrayView s, int stopAbove) {
  Bound bound;
  // Inside raw text, after a script (whose escapes can hide its end) and inside what may be
  // character data, the text is read carefully: start tags still count, but end tags close
  // nothing and neither comments nor quoted attribute values are skipped.
  QByteArray rawEnd;
  bool afterScript = false;
  qsizetype cdataUntil = -1;
  for (qsizetype i = 0; i < s.size() && bound.peak() <= stopAbove;) {
    if (s[i] != '<') {
      const void* lt = std::memchr(s.data() + i, '<', size_t(s.size() - i));
      if (!lt)
        break;
      i = static_cast<const char*>(lt) - s.data();
    }
    if (cdataUntil >= 0 && i >= cdataUntil)
      cdataUntil = -1;
    if (!rawEnd.isEmpty() && endsRawText(s, i, rawEnd)) {
      i += 2;
      tagName(s, i);
      i = skipAttributes(s, i, nullptr);
      if (!afterScript && cdataUntil < 0)
        bound.end(rawEnd);
      rawEnd.clear();
      continue;
    }
    const bool careful = !rawEnd.isEmpty() || afterScript || cdataUntil >= 0;
    const char next = i + 1 < s.size() ? s[i + 1] : 0;
    if (sub(s, i, 9) == "<![CDATA[") {
      const qsizetype close = s.indexOf("]]>", i);
      cdataUntil = close < 0 ? s.size() : close + 3;
      i += 9;
      continue;
    }
    if (next == '!' || next == '?') {
      i = careful ? i + 1 : skipDeclaration(s, i);
      continue;
    }
    if (next == '/') {
      if (careful) {
        i += 2;
        continue;
      }
      i += 2;
      if (i < s.size() && isAlpha(s[i])) {
        const QByteArray name = tagName(s, i);
        i = skipAttributes(s, i, nullptr);
        bound.end(name);
      } else if (i < s.size() && s[i] == '>') {
        ++i;
      } else {
        i = skipDeclaration(s, i - 2);
      }
      continue;
    }
    if (!isAlpha(next)) {
      ++i;
      continue;
    }
    ++i;
    const QByteArray name = tagName(s, i);
    QByteArrayView attributes;
    if (!careful)
      i = skipAttributes(s, i, &attributes);
    bound.start(name, attributes);
    if (name == "plaintext")
      break;
    if (name == "script")
      afterScript = true;
    else if (rawText().contains(name) && rawEnd.isEmpty())
      rawEnd = name;
  }
  return bound.peak();
}

// The parser's memory: carved from large chunks, freed all at once with the tree (the
// parser makes a great many small allocations, and frees them only with the tree or soon
// after making them). Everything asked for counts against the budget, freed or not.
struct HtmlTree::Arena {
  struct alignas(std::max_align_t) Chunk {
    Chunk* next;
    size_t size;
  };
  static constexpr size_t kAlign = alignof(std::max_align_t);
  static constexpr size_t kFirstChunk = 64 * 1024;
  static constexpr size_t kLargestChunk = 4 * 1024 * 1024;

  Chunk* chunks = nullptr;
  char* free = nullptr; // the unused part of the newest chunk
  size_t left = 0;
  size_t nextChunk = kFirstChunk;
  qsizetype spent = 0;
  qsizetype budget = 0;
  std::jmp_buf* abandon = nullptr;

  ~Arena() {
    while (chunks) {
      Chunk* c = chunks;
      chunks = c->next;
      std::free(c);
    }
  }

  static void* allocate(void* self, size_t size) {
    auto* a = static_cast<Arena*>(self);
    size = (std::max<size_t>(size, 1) + kAlign - 1) & ~(kAlign - 1);
    a->spent += qsizetype(size);
    if (a->spent > a->budget)
      std::longjmp(*a->abandon, 1); // only C frames of the parser lie between
    if (size > a->left) {
      const size_t chunkSize = std::max(size, a->nextChunk);
      auto* c = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + chunkSize));
      if (!c)
        std::longjmp(*a->abandon, 1);
      c->next = a->chunks;
      c->size = chunkSize;
      a->chunks = c;
      a->free = reinterpret_cast<char*>(c + 1);
      a->left = chunkSize;
      a->nextChunk = std::min(a->nextChunk * 2, kLargestChunk);
    }
    void* out = a->free;
    a->free += size;
    a->left -= size;
    return out;
  }

  // Given back with the whole arena.
  static void release(void*, void*) {}
};

namespace {
// Nothing with a destructor may live in this frame: the arena may jump back into it.
GumboOutput* parseWithin(HtmlTree::Arena& arena, const GumboOptions* options, const char* data, size_t size) {
  std::jmp_buf abandon;
  arena.abandon = &abandon;
  if (setjmp(abandon) != 0)
    return nullptr;
  return gumbo_parse_with_options(options, data, size);
}
} // namespace

HtmlTree::HtmlTree(const QString& html, Mode mode) : utf8_(html.toUtf8()) {
  if (openElementBound(utf8_, kMaxOpenElements) > kMaxOpenElements) {
    refusal_ = Refusal::nesting;
    return;
  }
  arena_ = std::make_unique<Arena>();
  arena_->budget = maxParseBytes(utf8_.size());
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 1; // only whether there was one matters
  options.allocator = &Arena::allocate;
  options.deallocator = &Arena::release;
  options.userdata = arena_.get();
  if (mode == Mode::fragment)
    options.fragment_context = GUMBO_TAG_DIV;
  output_ = parseWithin(*arena_, &options, utf8_.constData(), size_t(utf8_.size()));
  if (!output_) {
    refusal_ = Refusal::size;
    arena_.reset();
    return;
  }
  // Measured without recursion, and given up as soon as a bound is passed.
  const qsizetype nodeLimit = maxNodes(utf8_.size());
  QList<std::pair<const GumboNode*, int>> pending{{output_->root, 0}};
  while (!pending.isEmpty()) {
    const auto [node, level] = pending.takeLast();
    ++nodes_;
    depth_ = std::max(depth_, level);
    if (depth_ > kMaxDepth || nodes_ > nodeLimit) {
      refusal_ = depth_ > kMaxDepth ? Refusal::nesting : Refusal::size;
      output_ = nullptr;
      arena_.reset();
      return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
      continue;
    const GumboVector& kids = node->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i)
      pending.append({static_cast<const GumboNode*>(kids.data[i]), level + 1});
  }
}

// The arena frees the whole tree at once.
HtmlTree::~HtmlTree() = default;

const GumboInternalNode* HtmlTree::root() const { return output_ ? output_->root : nullptr; }

bool HtmlTree::hadErrors() const { return output_ && output_->errors.length > 0; }

QString HtmlTree::textBetweenTags(const QString& html) {
  const QByteArray utf8 = html.toUtf8();
  const QByteArrayView s(utf8);
  QByteArray out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '>') {
      out += "&gt;";
      ++i;
      continue;
    }
    if (c != '<') {
      out += c;
      ++i;
      continue;
    }
    const char next = i + 1 < s.size() ? s[i + 1] : 0;
    if (next == '!' || next == '?' || (next == '/' && !(i + 2 < s.size() && isAlpha(s[i + 2])))) {
      i = skipDeclaration(s, i);
      continue;
    }
    if (next == '/' || isAlpha(next)) {
      qsizetype j = i + (next == '/' ? 2 : 1);
      const QByteArray name = tagName(s, j);
      i = skipAttributes(s, j, nullptr);
      if (next != '/' && (name == "script" || name == "style")) {
        while (i < s.size() && !endsRawText(s, i, name))
          ++i;
      }
      continue;
    }
    out += "&lt;";
    ++i;
  }
  return QString::fromUtf8(out);
}
