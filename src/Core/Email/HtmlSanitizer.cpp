/*
 * Rewrites message HTML so that it holds only permitted elements, attributes, style declarations
 * and image sources, and collects notes on what it refused. Both entry points that take markup
 * parse it into a tree and run the same walk, which fills a byte buffer with new markup and a list
 * with notes; clean() uses the markup, findings() the notes. When there are neither notes nor
 * parse errors, clean() hands back its input unchanged. A refused parse or an output above the
 * byte budget leads to bare text from clean() and to a single finding from findings().
 */
#include "Core/Email/HtmlSanitizer.h"

#include "Core/Email/HtmlTree.h"

#include <gumbo.h>

#include <QByteArray>

#include <optional>

namespace {

using Names = QSet<QByteArray>;

// Names are in lower case, as gumbo's normalised names are. An element added here that takes no
// end tag must also join the list of such elements in Walker::enter().
const Names& allowedElements() {
  static const Names s{
      "a",          "abbr", "acronym", "address", "article", "aside",      "b",      "bdi",      "bdo",    "big",
      "blockquote", "br",   "caption", "center",  "cite",    "code",       "col",    "colgroup", "dd",     "del",
      "dfn",        "div",  "dl",      "dt",      "em",      "figcaption", "figure", "font",     "footer", "h1",
      "h2",         "h3",   "h4",      "h5",      "h6",      "header",     "hgroup", "hr",       "i",      "img",
      "ins",        "kbd",  "li",      "main",    "mark",    "nav",        "ol",     "p",        "pre",    "q",
      "rp",         "rt",   "ruby",    "s",       "samp",    "section",    "small",  "span",     "strike", "strong",
      "sub",        "sup",  "table",   "tbody",   "td",      "tfoot",      "th",     "thead",    "time",   "tr",
      "tt",         "u",    "ul",      "var",     "wbr"};
  return s;
}

// Gone with everything inside them.
const Names& droppedElements() {
  static const Names s{"script",   "style",  "noscript", "noembed",   "noframes", "template", "iframe", "frame",
                       "frameset", "object", "embed",    "applet",    "param",    "input",    "button", "select",
                       "textarea", "option", "optgroup", "datalist",  "output",   "keygen",   "meta",   "link",
                       "base",     "title",  "head",     "audio",     "video",    "source",   "track",  "canvas",
                       "map",      "area",   "xmp",      "plaintext", "portal",   "math",     "svg"};
  return s;
}

// Accepted on every permitted element with no look at the value. An attribute that holds an
// address must not be added here, as it would bypass the scheme checks; href, src and name have
// branches of their own in Walker::attributes(), and style is caught there before this set is
// asked.
const Names& allowedAttributes() {
  static const Names s{"align", "alt",     "bgcolor", "border", "cellpadding", "cellspacing", "clear",  "color",
                       "cols",  "colspan", "dir",     "face",   "frame",       "headers",     "height", "hspace",
                       "id",    "lang",    "noshade", "nowrap", "reversed",    "rowspan",     "rules",  "scope",
                       "size",  "span",    "start",   "style",  "summary",     "title",       "type",   "valign",
                       "value", "vspace",  "width",   "abbr",   "datetime"};
  return s;
}

// A function missing from this set costs the whole declaration, which is what keeps out url() and
// other functions that load something.
const Names& styleFunctions() {
  static const Names s{"rgb",
                       "rgba",
                       "hsl",
                       "hsla",
                       "hwb",
                       "lab",
                       "lch",
                       "oklab",
                       "oklch",
                       "color",
                       "calc",
                       "min",
                       "max",
                       "clamp",
                       "var",
                       "linear-gradient",
                       "radial-gradient",
                       "repeating-linear-gradient",
                       "repeating-radial-gradient",
                       "conic-gradient"};
  return s;
}

// Empty for a tag gumbo does not know; the notes then use the original tag text or the word
// "foreign".
QByteArray nameOf(const GumboElement& e) { return QByteArray(gumbo_normalized_tagname(e.tag)); }

// How a browser reads a URL attribute: tabs and line breaks dropped, controls and spaces
// trimmed from both ends.
QString normalizedUrl(const QString& value) {
  // The result serves the scheme tests only; the attribute itself is written with its original
  // value.
  QString v;
  v.reserve(value.size());
  for (QChar c : value)
    if (c != u'\t' && c != u'\n' && c != u'\r')
      v.append(c);
  qsizetype b = 0, e = v.size();
  while (b < e && v[b].unicode() <= 0x20)
    ++b;
  while (e > b && v[e - 1].unicode() <= 0x20)
    --e;
  return v.mid(b, e - b);
}

// Quotes are escaped only for attribute values. The text must end in a null byte, which is where
// the loop stops.
void escapeText(QByteArray& out, const char* text, bool attribute) {
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      if (attribute)
        out += "&quot;";
      else
        out += c;
      break;
    default:
      // These two bytes are the no-break space in UTF-8, so the second one is skipped. Looking at
      // p[1] stays inside the string, since at worst it is the terminator.
      if (c == '\xc2' && p[1] == '\xa0') {
        out += "&nbsp;";
        ++p;
      } else {
        out += c;
      }
    }
  }
}

// The state of a single walk. `images` is a reference and must outlive the walker, and both
// callers initialise the first four fields by position, so their order matters.
struct Walker {
  const QSet<QString>& images;
  QByteArray out;
  QStringList found;
  qsizetype budget = 0; // the most bytes written before the walk gives up
  bool overflowed = false;

  void note(const QString& what) { found.append(what); }

  // What entering a node did: whether its children follow, and the end tag after them.
  struct Entered {
    bool descend = false;
    // Null for an unwrapped element, whose children are written without a tag around them.
    // Otherwise it points at gumbo's static name table and needs no freeing.
    const char* close = nullptr;
  };

  // The children of `root`, in order, without recursion: the tree's depth is the parser's.
  void walk(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next;
      const char* close;
    };
    QList<Frame> stack{{root, 0, nullptr}};
    while (!stack.isEmpty()) {
      const GumboNode* node = stack.last().node;
      const GumboVector& kids = node->v.element.children;
      if (stack.last().next == kids.length) {
        // End tags come from the stack and not from the source, so the output is balanced however
        // the mail was nested.
        if (const char* close = stack.last().close) {
          out += "</";
          out += close;
          out += '>';
        }
        stack.removeLast();
        continue;
      }
      const GumboNode* child = static_cast<const GumboNode*>(kids.data[stack.last().next++]);
      const Entered entered = enter(child);
      if (entered.descend)
        stack.append(Frame{child, 0, entered.close});
      // Tested after a child has been written, so the buffer can end above the budget. The walk
      // then stops halfway, and callers must check `overflowed` before they use `out` or `found`.
      if (out.size() > budget) {
        overflowed = true;
        return;
      }
    }
  }

  // Writes what the node itself contributes and tells walk() whether to go on into its children.
  // An empty result stops there, either because the node is finished or because its subtree is
  // dropped.
  Entered enter(const GumboNode* node) {
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
      escapeText(out, node->v.text.text, false);
      return {};
    case GUMBO_NODE_COMMENT:
      return {}; // inert where it stands; not written again
    case GUMBO_NODE_CDATA:
      note(QStringLiteral("character data"));
      return {};
    case GUMBO_NODE_TEMPLATE:
      note(QStringLiteral("element template"));
      return {};
    case GUMBO_NODE_DOCUMENT:
      return {};
    case GUMBO_NODE_ELEMENT:
      break;
    }
    const GumboElement& e = node->v.element;
    const QByteArray name = nameOf(e);
    // The namespace counts as well as the name: an element inside SVG or MathML is refused even if
    // an HTML element of that name is permitted.
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML || droppedElements().contains(name)) {
      note(QStringLiteral("element ") + QString::fromLatin1(name.isEmpty() ? QByteArray("foreign") : name));
      return {};
    }
    if (!allowedElements().contains(name)) {
      // Unknown and structural elements (html, body, form, label, font-like custom tags)
      // give way to what they hold.
      note(QStringLiteral("unwrapped ") +
           (name.isEmpty() ? QString::fromUtf8(e.original_tag.data, int(e.original_tag.length)).left(40)
                           : QString::fromLatin1(name)));
      return {true, nullptr};
    }
    if (name == "img") {
      // A refused source drops the whole image, while an image without a src is written like other
      // elements. attributes() relies on this test and copies src as it stands.
      const GumboAttribute* src = gumbo_get_attribute(&e.attributes, "src");
      if (src && !HtmlSanitizer::isSafeImage(QString::fromUtf8(src->value), images)) {
        note(QStringLiteral("img src ") + QString::fromUtf8(src->value).left(80));
        return {};
      }
    }
    out += '<';
    out += name;
    attributes(e, name);
    out += '>';
    // These elements have neither children nor an end tag.
    if (name == "br" || name == "col" || name == "hr" || name == "img" || name == "wbr")
      return {};
    // If the text still begins with a line feed after parsing, an extra one is written for the
    // next parser to drop; otherwise an empty first line would be lost.
    if (name == "pre" && e.children.length > 0) {
      const GumboNode* first = static_cast<const GumboNode*>(e.children.data[0]);
      if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n')
        out += '\n'; // the parser drops a line feed right after <pre>
    }
    return {true, gumbo_normalized_tagname(e.tag)};
  }

  void attributes(const GumboElement& e, const QByteArray& element) {
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      const QByteArray name(a->name);
      const QString value = QString::fromUtf8(a->value);
      // Starts as the original value. A branch may replace it, reset it so that the attribute is
      // noted and left out below, or write its own note and continue; the empty branches accept
      // the value as it is.
      std::optional<QString> written = value;
      if (a->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) {
        written.reset();
      } else if (name == "href" && element == "a") {
        if (!HtmlSanitizer::isSafeLink(value)) {
          note(QStringLiteral("href ") + value.left(80));
          continue;
        }
      } else if (name == "name" && element == "a") {
      } else if (name == "src" && element == "img") {
      } else if (name == "style") {
        // No result means that all declarations may stay, and the original text is written. An
        // empty result means that none may, and the attribute goes.
        if (const std::optional<QString> kept = HtmlSanitizer::cleanedStyle(value)) {
          note(QStringLiteral("style ") + value.left(80));
          if (kept->isEmpty())
            continue;
          written = kept;
        }
      } else if (!allowedAttributes().contains(name)) {
        written.reset();
      }
      if (!written) {
        note(QStringLiteral("attribute ") + QString::fromUtf8(name).left(40));
        continue;
      }
      out += ' ';
      out += name;
      out += "=\"";
      // The parser has decoded the character references, so the value has to be escaped again
      // before it is put between quotes.
      escapeText(out, written->toUtf8().constData(), true);
      out += '"';
    }
  }
};

bool startsWithFold(const QString& text, QLatin1StringView prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

namespace HtmlSanitizer {

// A list of accepted beginnings, so any other scheme fails without being named here. Relative
// addresses fail too; a fragment within the page passes.
bool isSafeLink(const QString& href) {
  const QString url = normalizedUrl(href);
  return startsWithFold(url, QLatin1StringView("https://")) || startsWithFold(url, QLatin1StringView("http://")) ||
         startsWithFold(url, QLatin1StringView("mailto:")) || url.startsWith(u'#');
}

// An address in `images` passes by exact comparison, before any normalising. Beyond those, only
// cid: references and four embedded bitmap types are accepted, so an https image outside the set
// is refused.
bool isSafeImage(const QString& src, const QSet<QString>& images) {
  if (images.contains(src))
    return true;
  const QString url = normalizedUrl(src);
  if (startsWithFold(url, QLatin1StringView("cid:")))
    return true;
  for (const char* type : {"data:image/png", "data:image/gif", "data:image/jpeg", "data:image/webp"}) {
    const QLatin1StringView prefix(type);
    // The character after the type must end it: "data:image/png;base64," passes,
    // "data:image/pngx," does not.
    if (startsWithFold(url, prefix) && url.size() > prefix.size() &&
        (url[prefix.size()] == u';' || url[prefix.size()] == u','))
      return true;
  }
  return false;
}

// Gives nothing when no declaration had to go, else the remaining ones joined by semicolons,
// possibly an empty text. For "color:red;background:url(a;b)" the semicolon inside the parentheses
// does not split, the second declaration falls because of url, and "color:red" is returned.
std::optional<QString> cleanedStyle(const QString& style) {
  // Declarations split at semicolons outside strings and parentheses.
  QStringList declarations;
  QString current;
  // The mark that opened the current string, null outside one. Within a string, parentheses and
  // semicolons are ordinary text.
  QChar quote;
  int parens = 0;
  for (QChar c : style) {
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++parens;
    } else if (c == u')') {
      // Held at zero, because a negative count would stop later semicolons from splitting.
      parens = std::max(0, parens - 1);
    } else if (c == u';' && parens == 0) {
      declarations.append(current);
      current.clear();
      continue;
    }
    current.append(c);
  }
  declarations.append(current);
  // With a string or parenthesis left open, the split points mean nothing, so every declaration of
  // the attribute is refused.
  const bool unbalanced = !quote.isNull() || parens != 0;

  QStringList kept;
  bool changed = false;
  for (const QString& d : declarations) {
    const QString trimmed = d.trimmed();
    if (trimmed.isEmpty())
      continue;
    // A CSS escape could spell a name in a way the text comparisons below do not recognise, so a
    // backslash anywhere refuses the declaration.
    bool safe = !unbalanced && !trimmed.contains(u'\\') && !trimmed.contains(u'@') && trimmed.contains(u':');
    // Without a colon this is -1 and the slices below are meaningless, but the declaration has
    // already been refused.
    const qsizetype colon = trimmed.indexOf(u':');
    const QString property = trimmed.left(colon).trimmed().toLower();
    const QString value = trimmed.mid(colon + 1).toLower();
    // A property is a plain name; anything else is no declaration a browser would keep.
    for (QChar c : property)
      if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
        safe = false;
    // These values could lift content out of its place in the message and lay it over other parts
    // of the page.
    if (safe && property == QLatin1String("position"))
      safe = !value.contains(QLatin1String("fixed")) && !value.contains(QLatin1String("absolute")) &&
             !value.contains(QLatin1String("sticky"));
    // Properties through which older browsers attached script to an element; the looser second
    // test also catches the prefixed "-moz-binding".
    if (safe && (property.startsWith(QLatin1String("behavior")) || property.contains(QLatin1String("binding"))))
      safe = false;
    // Every function must be one that only computes a colour, a length or a gradient.
    const QString whole = trimmed.toLower();
    for (qsizetype i = 0; safe && i < whole.size(); ++i) {
      if (whole[i] != u'(')
        continue;
      // Steps back from the parenthesis over the function's name: in "width:calc(1px + 2px)" it
      // stops after the colon and finds "calc". A vendor prefix counts as part of the name, and a
      // parenthesis with no name before it only groups and passes.
      qsizetype b = i;
      while (b > 0 && (whole[b - 1].isLetterOrNumber() || whole[b - 1] == u'-' || whole[b - 1] == u'_'))
        --b;
      if (b < i && !styleFunctions().contains(whole.mid(b, i - b).toLatin1()))
        safe = false;
    }
    if (safe)
      kept.append(d);
    else
      changed = true;
  }
  if (!changed)
    return std::nullopt;
  return kept.join(u';');
}

QStringList findings(const QString& html, const QSet<QString>& images) {
  const HtmlTree tree(html, HtmlTree::Mode::fragment);
  if (!tree.parsed())
    return {tree.refusal() == HtmlTree::Refusal::nesting ? QStringLiteral("nesting") : QStringLiteral("tree size")};
  Walker walker{images, {}, {}, maxCleanedBytes(tree.utf8().size())};
  walker.walk(tree.root());
  // The notes so far cover only part of the tree, so one finding stands in for them all.
  if (walker.overflowed)
    return {QStringLiteral("size")};
  if (tree.hadErrors())
    walker.found.prepend(QStringLiteral("parse error"));
  return walker.found;
}

// Works on the exact wording of the notes, so rewording them changes the answer. Parse errors and
// unwrapped tags do not count; other findings do, "size" and "nesting" included.
bool isDanger(const QString& finding) {
  return finding != QLatin1String("parse error") && !finding.startsWith(QLatin1String("unwrapped "));
}

QString clean(const QString& html, const QSet<QString>& images) {
  const HtmlTree tree(html, HtmlTree::Mode::fragment);
  if (!tree.parsed())
    return HtmlTree::textBetweenTags(html);
  Walker walker{images, {}, {}, maxCleanedBytes(tree.utf8().size())};
  walker.out.reserve(tree.utf8().size() + 64);
  walker.walk(tree.root());
  // A walk that was cut short leaves incomplete markup, so it is discarded in favour of the bare
  // text.
  if (walker.overflowed)
    return HtmlTree::textBetweenTags(html);
  // With nothing noted the input itself is returned, comments included. After a parse error the
  // rewritten form is used even if nothing was refused, so that the browser reads the tree that
  // was examined and not its own repair of the source.
  if (walker.found.isEmpty() && !tree.hadErrors())
    return html;
  return QString::fromUtf8(walker.out);
}

} // namespace HtmlSanitizer
