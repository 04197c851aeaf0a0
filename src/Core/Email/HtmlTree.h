#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct GumboInternalNode;
struct GumboInternalOutput;

// One HTML text parsed by the HTML5 parser (gumbo): a whole document, or a fragment as it
// would be parsed inside a <div>. The parser slows down with the square of the nesting
// depth, so markup that may nest deeper than browsers allow is not parsed at all. The
// parser also clones misnested formatting elements, so the tree it builds can be far
// deeper and larger than the tags of the text: the tree itself is measured, and one past
// its bounds is refused as well.
class HtmlTree {
public:
  enum class Mode { fragment, document };
  // The most elements a text may hold open at once before it is refused unparsed.
  static constexpr int kMaxOpenElements = 400;
  // The deepest tree that is kept (the root is at depth 0).
  static constexpr int kMaxDepth = 1024;
  // The most nodes a tree parsed from `utf8Bytes` of text may have: about one for each
  // byte, which no markup reaches without the parser's cloning.
  static constexpr qsizetype maxNodes(qsizetype utf8Bytes) { return 4096 + utf8Bytes; }
  // The most memory the parser may take for `utf8Bytes` of text, counted as it allocates:
  // mail mostly takes under 25 bytes a byte, markup as dense as it gets (nothing but empty
  // paragraphs or line breaks) some 50 to 80; the parser's time follows its memory. Past it
  // the parse is abandoned.
  static constexpr qsizetype maxParseBytes(qsizetype utf8Bytes) { return (qsizetype(16) << 20) + 48 * utf8Bytes; }

  // Where the parser's memory comes from.
  struct Arena;

  HtmlTree(const QString& html, Mode mode);
  ~HtmlTree();
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  // False when the text nests too deeply to be parsed, or its tree is past the bounds.
  bool parsed() const { return output_ != nullptr; }
  // Why it was not: the open elements of the text, or what the parser made of it.
  enum class Refusal { none, nesting, size };
  Refusal refusal() const { return refusal_; }
  // The parsed tree's depth and node count (the root counts as one, at depth 0).
  int depth() const { return depth_; }
  qsizetype nodes() const { return nodes_; }
  // The text as parsed: the tree's source positions and original strings point into it.
  const QByteArray& utf8() const { return utf8_; }
  // The <html> element: in fragment mode its children are the fragment's nodes.
  const GumboInternalNode* root() const;
  // The parser reported at least one parse error (stray or unclosed tags, bad attributes...).
  bool hadErrors() const;

  // A conservative bound on how many elements the parser may hold open for `html`; the
  // reading stops as soon as it passes `stopAbove`.
  static int openElementBound(QByteArrayView html, int stopAbove = kMaxOpenElements * 4);
  // The text between the tags, as HTML text: tags and comments dropped, "<" and ">" that
  // start no tag escaped, character references left as written. For markup not parsed.
  static QString textBetweenTags(const QString& html);

private:
  QByteArray utf8_;              // the parse tree points into it
  std::unique_ptr<Arena> arena_; // holds every allocation of the parse
  GumboInternalOutput* output_ = nullptr;
  Refusal refusal_ = Refusal::none;
  int depth_ = 0;
  qsizetype nodes_ = 0;
};
