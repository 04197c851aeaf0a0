#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct GumboInternalNode;
struct GumboInternalOutput;

// One HTML text parsed by the HTML5 parser (gumbo): a whole document, or a fragment as it
// would be parsed inside a <div>. The parser slows down with the square of the nesting
// depth, so markup that may nest deeper than browsers allow is not parsed at all.
class HtmlTree {
public:
  enum class Mode { fragment, document };
  // The most elements a text may hold open at once before it is refused.
  static constexpr int kMaxOpenElements = 400;

  HtmlTree(const QString& html, Mode mode);
  ~HtmlTree();
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  // False when the text nests too deeply to be parsed.
  bool parsed() const { return output_ != nullptr; }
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
  QByteArray utf8_; // the parse tree points into it
  GumboInternalOutput* output_ = nullptr;
};
