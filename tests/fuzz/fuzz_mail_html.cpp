// The mail reader's page: any bytes as a message's HTML body (sanitised on its way in), as
// its text body and as its attachments' names, ids and content ids. Nothing executable or
// remote may survive, and the mail's content may never leave its own card.
#include "FuzzRecords.h"

#include "Core/Email/EmailHTML.h"
#include "Core/Email/HtmlSanitizer.h"
#include "Core/Email/HtmlTree.h"

#include <gumbo.h>

namespace {

const QSet<QByteArray>& ourClasses() {
  static const QSet<QByteArray> s{"av",   "who",   "from", "sub", "sub full", "sub snip", "when",
                                  "body", "paper", "atts", "att", "pending",  "err"};
  return s;
}

struct PageCheck {
  const QSet<QString>& images;
  int cards = 0;

  void visit(const GumboNode* n, int level, bool inBody) {
    if (n->type != GUMBO_NODE_ELEMENT)
      return;
    const GumboElement& e = n->v.element;
    const QByteArray name(gumbo_normalized_tagname(e.tag));
    for (const char* banned :
         {"script", "iframe", "frame", "object", "embed", "applet", "form",     "input", "button",   "textarea",
          "select", "base",   "link",  "video",  "audio", "source", "noscript", "math",  "template", "style"})
      FUZZ_CHECK(name != banned || (!inBody && name == "style"));
    if (name == "meta")
      FUZZ_CHECK(!inBody);
    if (name == "details") {
      // Every card is a child of the body: nothing of a mail can open or close one.
      FUZZ_CHECK(n->parent && n->parent->type == GUMBO_NODE_ELEMENT && n->parent->v.element.tag == GUMBO_TAG_BODY);
      ++cards;
    }
    if (name == "svg")
      FUZZ_CHECK(n->parent && n->parent->type == GUMBO_NODE_ELEMENT &&
                 QByteArray(gumbo_normalized_tagname(n->parent->v.element.tag)) == "div");
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      const QByteArray attr(a->name);
      const QString value = QString::fromUtf8(a->value);
      FUZZ_CHECK(!attr.startsWith("on"));
      if (attr == "class")
        FUZZ_CHECK(ourClasses().contains(QByteArray(a->value)));
      if (attr == "href")
        FUZZ_CHECK(HtmlSanitizer::isSafeLink(value) || value.startsWith(QLatin1String("lumora-attachment://")));
      if (attr == "src")
        FUZZ_CHECK(name == "img" && HtmlSanitizer::isSafeImage(value, images));
      FUZZ_CHECK(attr != "srcset" && attr != "background" && attr != "action" && attr != "formaction");
      if (attr == "style")
        FUZZ_CHECK(!value.contains(QLatin1String("url("), Qt::CaseInsensitive) ||
                   value.startsWith(QLatin1String("background:linear-gradient(135deg,")));
    }
    const bool body = inBody || e.tag == GUMBO_TAG_BODY;
    for (unsigned i = 0; i < e.children.length; ++i)
      visit(static_cast<const GumboNode*>(e.children.data[i]), level + 1, body);
  }
};

std::pair<int, qsizetype> treeSize(const GumboNode* n) {
  int deepest = 0;
  qsizetype nodes = 0;
  QList<std::pair<const GumboNode*, int>> pending{{n, 0}};
  while (!pending.isEmpty()) {
    const auto [node, level] = pending.takeLast();
    deepest = std::max(deepest, level);
    ++nodes;
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
      continue;
    for (unsigned i = 0; i < node->v.element.children.length; ++i)
      pending.append({static_cast<const GumboNode*>(node->v.element.children.data[i]), level + 1});
  }
  return {deepest, nodes};
}

} // namespace

VANTIK_FUZZ_TARGET(mail_html) {
  const QString input = QString::fromUtf8(Fuzz::bytesOf(data, size));
  const QSet<QString> images{QStringLiteral("https://cdn.example.com/i.png")};

  // The sanitiser alone: what comes out is safe when parsed again.
  const QString cleaned = HtmlSanitizer::clean(input, images);
  for (const QString& finding : HtmlSanitizer::findings(cleaned, images))
    FUZZ_CHECK(!HtmlSanitizer::isDanger(finding));

  // A tree that is kept is within its bounds, as measured here on its own; what the
  // cleaning writes is within its own.
  const HtmlTree tree(input, HtmlTree::Mode::fragment);
  if (tree.parsed()) {
    const auto [depth, nodes] = treeSize(tree.root());
    FUZZ_CHECK(depth == tree.depth() && depth <= HtmlTree::kMaxDepth);
    FUZZ_CHECK(nodes == tree.nodes() && nodes <= HtmlTree::maxNodes(tree.utf8().size()));
  }
  FUZZ_CHECK(cleaned.toUtf8().size() <= HtmlSanitizer::maxCleanedBytes(input.toUtf8().size()));

  // The page: an HTML message with inline and listed attachments named from the input, and
  // a text message.
  EmailThreadDetail detail;
  EmailMessageView html;
  html.id = QStringLiteral("m1");
  html.htmlBody = input + QStringLiteral("<img src=\"cid:inline\">");
  html.fromAddress = input.left(60);
  html.deliveryError = input.left(20);
  EmailAttachmentView inlined;
  inlined.id = QStringLiteral("a-inline");
  inlined.contentId = QStringLiteral("<inline>");
  inlined.url = QStringLiteral("https://cdn.example.com/i.png");
  EmailAttachmentView listed;
  listed.id = input.left(30);
  listed.filename = input.mid(30, 30);
  listed.contentId = input.left(8);
  listed.url = QStringLiteral("https://cdn.example.com/i.png");
  html.attachments = QList<EmailAttachmentView>{inlined, listed};
  EmailMessageView text;
  text.id = QStringLiteral("m2");
  text.textBody = input;
  text.snippet = input.left(100);
  detail.messages = QList<EmailMessageView>{html, text};

  for (bool dark : {false, true}) {
    const QString page = EmailHTML::page(detail, dark, Strings(Language::en));
    FUZZ_CHECK(page.startsWith(QLatin1String("<!doctype html><html dir=\"ltr\"><head><meta charset=\"utf-8\"><meta "
                                             "http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ")));
    const QByteArray bytes = page.toUtf8();
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    PageCheck check{images};
    check.visit(out->root, 0, false);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    FUZZ_CHECK(check.cards == 2);
  }

  (void)EmailHTML::plainText(input);
  return 0;
}
