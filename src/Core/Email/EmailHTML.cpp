/*
 * Turns an email thread into a single HTML page, and an HTML body into plain text. Messages are
 * sorted, each is written as a collapsible block into one buffer, and the image addresses the
 * blocks put in are gathered in a shared set; only then is the page head written, because its
 * policy has to list those addresses. Within a block, content-id references are swapped for
 * attachment addresses before sanitising, and the sanitiser is handed the same addresses so that
 * it keeps those images. The plain text path parses the markup and walks the tree with an explicit
 * stack.
 */
#include "Core/Email/EmailHTML.h"

#include "Core/Api/ApiClient.h"
#include "Core/Email/HtmlSanitizer.h"
#include "Core/Email/HtmlTree.h"
#include "Core/Inbox/AvatarArt.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Services/Text.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// CSS fragments pasted into the style sheet unescaped, so they have to stay constants of this
// code. The shadow is the alpha of a black rgba(), and paperPadding is a whole declaration or
// nothing.
struct Palette {
  const char* background;
  const char* text;
  const char* muted;
  const char* border;
  const char* card;
  const char* chip;
  const char* shadow;
  const char* link;
  const char* scheme;
  const char* paperPadding;
};

constexpr Palette kDark{"#0f1218", "#e8ecf4", "#98a2b3", "#2a303d", "#171b24", "#1d222d", "0.3", "#7fb0ff", "dark", ""};
// The light card is as white as the mail's sheet, so the sheet needs no padding of its own: this
// declaration lands after the 14px 16px one in .paper and overrides it.
constexpr Palette kLight{"#f5f7fa", "#0f1729", "#5b6577", "#e3e7ee", "#ffffff",
                         "#f1f4f9", "0.04",    "#2f6ae0", "light",   "padding:0;"};

// Fits element content and double-quoted attributes. The single quote is left alone, so attributes
// built from this text must use double quotes.
QString escape(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (QChar c : text) {
    switch (c.unicode()) {
    case '&':
      out += QLatin1String("&amp;");
      break;
    case '<':
      out += QLatin1String("&lt;");
      break;
    case '>':
      out += QLatin1String("&gt;");
      break;
    case '"':
      out += QLatin1String("&quot;");
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Channels are expected in 0 ... 1 and are cut, not rounded: 0.5 gives 127, written 7F. The buffer
// has room for exactly seven characters and the terminator.
QString hex(const Hsl& colour) {
  const Hsl::Rgb rgb = colour.rgb();
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", int(rgb.r * 255), int(rgb.g * 255), int(rgb.b * 255));
  return QString::fromLatin1(buf);
}

bool isSpaceOrBreak(QChar c) { return c.isSpace(); }

// True for an empty text as well, so an HTML body of nothing but white space makes messageBlock()
// fall back to the text body.
bool blank(const QString& text) { return std::all_of(text.begin(), text.end(), isSpaceOrBreak); }

// A name of the header, escaped, its direction controls gone and isolated, so it can neither
// reorder the text around it nor be read reversed ("Eve\u202Egnp.exe").
QString isolatedName(const QString& name) {
  return QLatin1String("<bdi>") + escape(Text::withoutBidiControls(name)) + QLatin1String("</bdi>");
}

// The addresses' names, each one isolated, as markup.
QString joinedDisplays(const QList<EmailAddress>& addresses) {
  QStringList out;
  out.reserve(addresses.size());
  for (const EmailAddress& a : addresses)
    out.append(isolatedName(a.display()));
  return out.join(QStringLiteral(", "));
}

// Earliest first; undated messages count as the distant past and keep the server's order.
QList<EmailMessageView> ordered(const EmailThreadDetail& detail) {
  QList<EmailMessageView> messages = detail.messages.value_or(QList<EmailMessageView>{});
  std::stable_sort(messages.begin(), messages.end(), [](const EmailMessageView& a, const EmailMessageView& b) {
    // An undated message sorts before a dated one and two undated ones compare equal, which keeps
    // this a strict weak ordering, as std::stable_sort requires.
    if (!a.sentAt || !b.sentAt)
      return !a.sentAt && b.sentAt;
    return a.sentAt->toMSecsSinceEpoch() < b.sentAt->toMSecsSinceEpoch();
  });
  return messages;
}

// Expects text that has been through escape(): a raw quote in a match would end the href early,
// while an escaped ampersand is right both in the attribute and in the visible text.
QString linkedText(const QString& escaped) {
  static const QRegularExpression link(QStringLiteral("(https?://[^\\s<]+)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  if (!link.isValid())
    return escaped;
  QString out = escaped;
  return out.replace(link, QStringLiteral("<a href=\"\\1\">\\1</a>"));
}

// Writes a chip for each attachment the body does not already show. The wrapper is opened by the
// first chip, so a message whose attachments are all in `placed` gets no empty box.
void attachmentLinks(QString& out, const QList<EmailAttachmentView>& attachments, const QSet<QString>& placed,
                     const Strings& strings) {
  bool any = false;
  for (const EmailAttachmentView& a : attachments) {
    if (placed.contains(a.id))
      continue;
    if (!any)
      out += QLatin1String("<div class=\"atts\">");
    any = true;
    // The id is percent-encoded: a hostile one cannot close the attribute or the tag.
    out += QLatin1String("<a class=\"att\" href=\"lumora-attachment://");
    out += ApiClient::percentEncode(a.id);
    out += QLatin1String("\" title=\"");
    out += escape(a.filename.value_or(QString()));
    out += QStringLiteral("\">📎 <b>");
    out += escape(a.filename ? *a.filename : strings.get(QStringLiteral("file")));
    out += QLatin1String("</b> <span>");
    out += escape(a.sizeBytes ? Display::fileSize(*a.sizeBytes, strings) : QString());
    out += QLatin1String("</span></a>");
  }
  if (any)
    out += QLatin1String("</div>");
}

// Appends one message to `out` and adds the image addresses it put in to `images`, which collects
// them across the whole thread for the page's policy.
void messageBlock(QString& out, const EmailMessageView& m, bool open, const Strings& strings, QSet<QString>& images) {
  const Language language = strings.language();
  const EmailAddress sender = m.from();
  const AvatarArt art =
      AvatarArt::make(sender.name ? sender.name : std::optional<QString>(sender.email), sender.email, std::nullopt);
  QString recipients = escape(strings.get(QStringLiteral("emailTo"))) + QStringLiteral(": ") +
                       joinedDisplays(EmailAddress::list(m.toRaw));
  const QString cc = joinedDisplays(EmailAddress::list(m.ccRaw));
  if (!cc.isEmpty())
    recipients += QStringLiteral(" · Cc: ") + cc;
  // The collapsed line prefers the snippet and falls back on the text body; the card's body below
  // takes the two in the opposite order.
  const QString snippet = Text::withoutBidiControls(Display::oneLine(m.snippet    ? m.snippet
                                                                     : m.textBody ? m.textBody
                                                                                  : QString()));
  const QString time = m.sentAt ? Display::shortDate(*m.sentAt, language) + QLatin1Char(' ') +
                                      Digits::localize(Display::clock(*m.sentAt), language)
                                : QString();

  out += QLatin1String("<details");
  if (open)
    out += QLatin1String(" open");
  out += QLatin1String("><summary><div class=\"av\" style=\"background:linear-gradient(135deg,");
  out += hex(art.from);
  out += QLatin1Char(',');
  out += hex(art.to);
  out += QLatin1String(
      ")\"><svg width=\"16\" height=\"16\" viewBox=\"0 0 24 24\" fill=\"#fff\" aria-hidden=\"true\"><circle cx=\"12\" "
      "cy=\"8\" r=\"4.2\"/><path d=\"M3.6 20.4c0-4.1 3.8-6.9 8.4-6.9s8.4 2.8 8.4 6.9c0 .6-.4 1-1 1H4.6c-.6 "
      "0-1-.4-1-1z\"/></svg></div><div class=\"who\"><div class=\"from\" dir=\"auto\">");
  out += isolatedName(sender.display());
  if (sender.name) {
    // An address reads left to right even on a right-to-left page, hence the explicit direction.
    out += QLatin1String(" <span class=\"sub\" dir=\"ltr\">&lt;");
    out += escape(Text::withoutBidiControls(sender.email));
    out += QLatin1String("&gt;</span>");
  }
  // Recipients and snippet are both written; the style sheet shows the first on an open card and
  // the second on a closed one, so toggling needs no script.
  out += QLatin1String("</div><div class=\"sub full\" dir=\"auto\">");
  out += recipients;
  out += QLatin1String("</div><div class=\"sub snip\" dir=\"auto\">");
  out += escape(snippet);
  out += QLatin1String("</div></div><div class=\"when\">");
  out += escape(time);
  out += QLatin1String("</div></summary><div class=\"body\" dir=\"auto\">");

  const QList<EmailAttachmentView> attachments = m.attachments.value_or(QList<EmailAttachmentView>{});
  QSet<QString> placed;
  if (m.htmlBody && !blank(*m.htmlBody)) {
    // Placing has to come before sanitising, and the addresses go along with the markup: the
    // sanitiser accepts an https image only when it is in that set.
    const EmailHTML::Inlined inlined = EmailHTML::inlineImages(*m.htmlBody, attachments);
    placed = inlined.placed;
    images.unite(inlined.images);
    out += QLatin1String("<div class=\"paper\">");
    out += HtmlSanitizer::clean(inlined.html, inlined.images);
    out += QLatin1String("</div>");
  } else {
    out += QLatin1String("<pre dir=\"auto\">");
    out += linkedText(escape(m.textBody ? *m.textBody : m.snippet ? *m.snippet : QString()));
    out += QLatin1String("</pre>");
  }
  out += QLatin1String("</div>");
  attachmentLinks(out, attachments, placed, strings);
  if (m.deliveryStatus == QLatin1String("queued")) {
    out += QStringLiteral("<div class=\"pending\">⏳ ");
    out += escape(strings.get(QStringLiteral("emailSending")));
    out += QLatin1String("</div>");
  }
  // The error is shown whatever the status says, so a queued message can carry both lines.
  if (m.deliveryError && !m.deliveryError->isEmpty()) {
    out += QStringLiteral("<div class=\"err\">⚠︎ ");
    out += escape(*m.deliveryError);
    out += QLatin1String("</div>");
  }
  out += QLatin1String("</details>");
}

// No script, no frame, no form target, no base; styles only inline; images only the inline
// attachments named here and embedded data.
QString securityPolicy(const QSet<QString>& images) {
  QStringList sources;
  // An address without a source form adds nothing here and would be blocked by the policy;
  // inlineImages() does not put such an address in.
  for (const QString& url : images)
    if (const std::optional<QString> source = EmailHTML::policySource(url))
      sources.append(*source);
  // A QSet has no fixed order, so sorting is what keeps the page identical from one run to the
  // next. Duplicates arise because two addresses that differ only in their query share one source.
  sources.sort();
  sources.removeDuplicates();
  QString img = QStringLiteral("img-src data:");
  for (const QString& s : sources)
    img += QLatin1Char(' ') + s;
  return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ") + img +
         QStringLiteral("; style-src 'unsafe-inline'; form-action 'none'; base-uri 'none'\">");
}

// Writes everything up to the opening body tag; page() adds the blocks and the closing tags. The
// policy goes ahead of the style and the body because a policy in a meta element does not cover
// what precedes it.
void frame(QString& out, const Palette& p, bool rtl, const QString& policy) {
  // Reads the bytes as Latin-1, so the pieces passed to it must stay ASCII; text with symbols, as
  // in messageBlock(), needs QStringLiteral.
  const auto l = [](const char* s) { return QLatin1String(s); };
  out += l("<!doctype html><html dir=\"");
  out += l(rtl ? "rtl" : "ltr");
  out += l("\"><head><meta charset=\"utf-8\">");
  out += policy;
  out += l("\n<meta name=\"color-scheme\" content=\"");
  out += l(p.scheme);
  out += l("\">\n<style>\nhtml,body{margin:0;padding:0;background:");
  out += l(p.background);
  out += l("}\nbody{padding:14px 18px 28px;font:14px/1.55 -apple-system,\"SF Pro Text\",\"Geeza "
           "Pro\",sans-serif;color:");
  out += l(p.text);
  out += l(";-webkit-font-smoothing:antialiased}\ndetails{background:");
  out += l(p.card);
  out += l(";border:1px solid ");
  out += l(p.border);
  out += l(";border-radius:14px;margin:0 0 10px;overflow:hidden;box-shadow:0 1px 2px rgba(0,0,0,");
  out += l(p.shadow);
  out += l(")}\nsummary{list-style:none;cursor:pointer;padding:12px "
           "16px;display:flex;gap:12px;align-items:center}\nsummary::-webkit-details-marker{display:none}\n.av{flex:"
           "none;width:34px;height:34px;border-radius:50%;color:#fff;font-weight:600;font-size:13px;display:flex;"
           "align-items:center;justify-content:center}\n.who{flex:1;min-width:0;text-align:");
  out += l(rtl ? "right" : "left");
  out += l("}\n.from{font-weight:600;font-size:13.5px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}\n."
           "sub{color:");
  out += l(p.muted);
  out += l(";font-size:12px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}\ndetails[open] "
           ".snip{display:none}\ndetails:not([open]) .full{display:none}\n.when{flex:none;color:");
  out += l(p.muted);
  out += l(";font-size:12px}\n.body{padding:4px 16px "
           "16px;overflow-wrap:anywhere}\n.paper{background:#fff;color:#111;border-radius:10px;padding:14px 16px;");
  out += l(p.paperPadding);
  out += l("overflow-x:auto}\n.paper img{max-width:100%;height:auto}\npre{white-space:pre-wrap;font:inherit;margin:"
           "0}\na{color:");
  out += l(p.link);
  out += l("}\n.atts{display:flex;flex-wrap:wrap;gap:8px;padding:0 16px "
           "14px}\n.att{display:flex;gap:8px;align-items:center;text-decoration:none;color:");
  out += l(p.text);
  out += l(";background:");
  out += l(p.chip);
  out += l(";border:1px solid ");
  out += l(p.border);
  out += l(";border-radius:10px;padding:7px 11px;font-size:12.5px;max-width:260px}\n.att "
           "b{font-weight:600;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}\n.att span{color:");
  out += l(p.muted);
  out += l(";white-space:nowrap}\n.err{margin:0 16px 12px;color:#e5484d;font-size:12.5px}\n.pending{margin:0 16px "
           "12px;color:");
  out += l(p.muted);
  // The bar is set on the inline start, so it moves to the right edge in right-to-left text.
  out += l(";font-size:12px}\nblockquote{margin:0 0 0 .6em;padding-inline-start:.8em;border-inline-start:3px solid ");
  out += l(p.border);
  out += l(";color:");
  out += l(p.muted);
  out += l("}\n</style></head><body>");
}

// Plain text of a parsed tree: block elements on lines of their own, cells apart by tabs.
struct TextWriter {
  // The end of this text doubles as state: whether a space, a tab or a line feed is due is decided
  // by looking at its last character.
  QString out;
  // Set inside a pre element at any depth, where white space is copied as it stands; visit() puts
  // the old value back on the way out.
  bool inPre = false;

  // The cells td and th are not in the set: their row is a block, and visit() sets them apart with
  // tabs.
  static bool isBlock(const QByteArray& n) {
    static const QSet<QByteArray> blocks{
        "address", "article", "aside",    "blockquote", "center",  "dd",     "details", "dialog", "dir",     "div",
        "dl",      "dt",      "fieldset", "figcaption", "figure",  "footer", "form",    "h1",     "h2",      "h3",
        "h4",      "h5",      "h6",       "header",     "hgroup",  "hr",     "li",      "main",   "menu",    "nav",
        "ol",      "p",       "pre",      "section",    "summary", "table",  "tr",      "ul",     "caption", "legend"};
    return blocks.contains(n);
  }
  // Elements left out together with all they hold; head is among them, so a document's title and
  // styles do not reach the text.
  static bool skipped(const QByteArray& n) {
    static const QSet<QByteArray> s{"script", "style", "head", "title", "template", "noscript", "textarea", "select"};
    return s.contains(n);
  }

  // Ends a line only when one has been started, so nested blocks that close together share one
  // line feed: a paragraph "a" inside a div gives "a" and a single line feed.
  void breakLine() {
    if (!out.isEmpty() && !out.endsWith(u'\n'))
      out += u'\n';
  }

  void text(const char* utf8) {
    const QString t = QString::fromUtf8(utf8);
    if (inPre) {
      out += t;
      return;
    }
    // Outside pre a run of white space becomes one space, and none is written at the start or
    // after a space, tab or line feed: "a", two spaces, a line feed and "b" give "a b".
    for (QChar c : t) {
      // QChar::isSpace() counts the no-break space, which HTML does not collapse, so it is
      // exempted.
      if (c.isSpace() && c != QChar(0x00A0)) {
        if (!out.isEmpty() && !out.endsWith(u' ') && !out.endsWith(u'\n') && !out.endsWith(u'\t'))
          out += u' ';
      } else {
        out += c;
      }
    }
  }

  // Without recursion: the tree's depth is the parser's.
  void visit(const GumboNode* root) {
    // An element whose children are being visited: `next` is the index of the child to enter next,
    // and `wasPre` is the value of inPre to restore when they are done.
    struct Frame {
      const GumboNode* node;
      unsigned next;
      bool block;
      bool wasPre;
    };
    QList<Frame> stack;
    // Writes text and line breaks at once and pushes an element on the stack for the loop below.
    // Other node types are ignored, so the root must be an element for anything beneath it to be
    // read.
    const auto enter = [&](const GumboNode* node) {
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        text(node->v.text.text);
        return;
      }
      if (node->type != GUMBO_NODE_ELEMENT)
        return;
      const QByteArray name(gumbo_normalized_tagname(node->v.element.tag));
      if (skipped(name))
        return;
      // Bypasses breakLine(), so two of these in a row leave an empty line.
      if (name == "br") {
        out += u'\n';
        return;
      }
      const bool block = isBlock(name);
      if (block)
        breakLine();
      // The tab goes before a cell unless the cell starts the line: cells a, b and c with no space
      // between them read a, tab, b, tab, c.
      if ((name == "td" || name == "th") && !out.isEmpty() && !out.endsWith(u'\n'))
        out += u'\t';
      // The frame must record inPre before the next line turns it on, or leaving the element would
      // not turn it off again.
      stack.append(Frame{node, 0, block, inPre});
      inPre = inPre || name == "pre";
    };
    enter(root);
    while (!stack.isEmpty()) {
      const GumboNode* node = stack.last().node;
      const GumboVector& kids = node->v.element.children;
      if (stack.last().next == kids.length) {
        inPre = stack.last().wasPre;
        if (stack.last().block)
          breakLine();
        stack.removeLast();
        continue;
      }
      // The index moves on before enter() runs, because enter() may append to the stack and so
      // relocate its frames; no reference to a frame is used after the call.
      enter(static_cast<const GumboNode*>(kids.data[stack.last().next++]));
    }
  }
};

// The source span of every image's src attribute whose value is `key`, last first.
QList<std::pair<qsizetype, qsizetype>> imageSources(const HtmlTree& tree, const QString& key) {
  QList<std::pair<qsizetype, qsizetype>> spans;
  // Spans are byte offsets into the UTF-8 text the parser read, not positions in a QString; the
  // two differ as soon as the mail holds a non-ASCII character.
  const char* base = tree.utf8().constData();
  QList<const GumboNode*> pending{tree.root()};
  while (!pending.isEmpty()) {
    const GumboNode* n = pending.takeLast();
    if (n->type != GUMBO_NODE_ELEMENT)
      continue;
    const GumboElement& e = n->v.element;
    if (e.tag == GUMBO_TAG_IMG && e.tag_namespace == GUMBO_NAMESPACE_HTML) {
      const GumboAttribute* src = gumbo_get_attribute(&e.attributes, "src");
      // Copies the parser makes share their source: each span counts once.
      if (src && src->original_value.data && QString::fromUtf8(src->value).trimmed() == key) {
        // Gumbo's original value includes the quotes around it, if there were any, so the span
        // covers them too.
        const std::pair<qsizetype, qsizetype> span{src->original_value.data - base,
                                                   qsizetype(src->original_value.length)};
        if (span.first >= 0 && span.first + span.second <= tree.utf8().size() && !spans.contains(span))
          spans.append(span);
      }
    }
    for (unsigned i = 0; i < e.children.length; ++i)
      pending.append(static_cast<const GumboNode*>(e.children.data[i]));
  }
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  return spans;
}

} // namespace

namespace EmailHTML {

// Assembles the source from the host in its ASCII form, an explicit port and the encoded path;
// query and fragment are left out. An address with user information is refused, as is one without
// a host.
std::optional<QString> policySource(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty() || !u.userInfo().isEmpty())
    return std::nullopt;
  QString source = QStringLiteral("https://") + QString::fromLatin1(QUrl::toAce(u.host()));
  // QUrl gives -1 when the address names no port.
  if (u.port() >= 0)
    source += QLatin1Char(':') + QString::number(u.port());
  QString path = QString::fromLatin1(u.path(QUrl::FullyEncoded).toLatin1());
  // In a policy a semicolon ends the directive and a comma separates policies, so neither may
  // appear raw: the path "/a;b,c" becomes "/a%3Bb%2Cc".
  path.replace(u';', QLatin1String("%3B")).replace(u',', QLatin1String("%2C")).replace(u'\'', QLatin1String("%27"));
  source += path.isEmpty() ? QStringLiteral("/") : path;
  // The source stands in a space-separated list inside a double-quoted attribute. One that still
  // holds a space, a control, a quote, an angle bracket or a non-ASCII character is refused rather
  // than repaired.
  for (QChar c : source)
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'"' || c == u'<' || c == u'>')
      return std::nullopt;
  return source;
}

Inlined inlineImages(const QString& html, const QList<EmailAttachmentView>& attachments) {
  Inlined result{html, {}, {}};
  for (const EmailAttachmentView& a : attachments) {
    // Without a policy source the image would be blocked on the page, so such an attachment is
    // passed over and keeps its chip.
    if (!a.contentId || !a.url || !a.url->startsWith(QLatin1String("https://")) || !policySource(*a.url))
      continue;
    // Content ids may come wrapped in angle brackets, while a reference in the body has none; both
    // forms must lead to the same key.
    QStringView id(*a.contentId);
    while (!id.isEmpty() && (id.front() == u'<' || id.front() == u'>' || id.front() == u' '))
      id = id.mid(1);
    while (!id.isEmpty() && (id.back() == u'<' || id.back() == u'>' || id.back() == u' '))
      id.chop(1);
    if (id.isEmpty())
      continue;
    // Only an image's source is a reference; the same text anywhere else is the mail's.
    const QString key = QStringLiteral("cid:") + id.toString();
    if (!result.html.contains(key))
      continue;
    // Parsed again for each attachment, since the previous replacement has moved the offsets. The
    // text search above spares the parse when the key does not occur at all.
    const HtmlTree tree(result.html, HtmlTree::Mode::fragment);
    if (!tree.parsed())
      continue;
    const QList<std::pair<qsizetype, qsizetype>> spans = imageSources(tree, key);
    // The key occurs, but not as an image's source: the attachment is not marked as placed, so it
    // is still offered as a chip.
    if (spans.isEmpty())
      continue;
    QString value = *a.url;
    value.replace(u'&', QLatin1String("&amp;")).replace(u'"', QLatin1String("&quot;"));
    // The value brings its own quotes, because the span takes in the old ones and an unquoted
    // value had none.
    const QByteArray quoted = '"' + value.toUtf8() + '"';
    QByteArray utf8 = tree.utf8();
    // Spans run from last to first, so with spans at 40 and 10 a longer value at 40 does not shift
    // the one at 10.
    for (const auto& [at, length] : spans)
      utf8.replace(at, length, quoted);
    result.html = QString::fromUtf8(utf8);
    result.placed.insert(a.id);
    // The plain address is recorded, not the escaped one: the sanitiser compares it with the
    // attribute value after the parser has decoded it.
    result.images.insert(*a.url);
  }
  return result;
}

QString page(const EmailThreadDetail& detail, bool dark, const Strings& strings) {
  const QList<EmailMessageView> messages = ordered(detail);
  QString blocks;
  QSet<QString> images;
  for (qsizetype i = 0; i < messages.size(); ++i) {
    const EmailMessageView& m = messages[i];
    // The last message starts open, and so does each failed one, so that its error shows without a
    // click.
    messageBlock(blocks, m, i == messages.size() - 1 || m.deliveryStatus == QLatin1String("failed"), strings, images);
  }
  QString out;
  out.reserve(blocks.size() + 3000);
  frame(out, dark ? kDark : kLight, strings.language().isRightToLeft(), securityPolicy(images));
  out += blocks;
  out += QLatin1String("</body></html>");
  return out;
}

QString plainText(const QString& html) {
  const HtmlTree tree(html, HtmlTree::Mode::document);
  // Without a tree the raw markup goes to textBetweenTags(), so the quoted block is not simply
  // left empty.
  if (!tree.parsed())
    return HtmlTree::textBetweenTags(html);
  TextWriter writer;
  writer.visit(tree.root());
  // Not trimmed: a body that ends in a block element ends in a line feed.
  return writer.out;
}

} // namespace EmailHTML
