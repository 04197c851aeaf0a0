/*
 * Runs HtmlSanitizer and HtmlTree against small HTML samples and compares the exact text that
 * comes back. Most cases are tables: Qt Test calls the slot ending in _data to fill the rows, then
 * runs the slot of the same name once per row, where QFETCH reads the columns by name. Cleaned
 * output is also fed back through the sanitizer's own findings, so an output that parses
 * differently from the tree it came from is caught. The later cases turn to cost: how deep a text
 * may nest, and how much the parser may build from it.
 */
#include "Core/Email/HtmlSanitizer.h"
#include "Core/Email/HtmlTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// A count of zero or less gives an empty string.
QString repeated(const char* piece, int times) {
  QString out;
  for (int i = 0; i < times; ++i)
    out += QString::fromUtf8(piece);
  return out;
}

// Keeps just the findings that isDanger picks out. The image addresses must be the ones the text
// was cleaned with, or an image allowed there would be judged by a different set here.
QStringList dangers(const QString& html, const QSet<QString>& images = {}) {
  QStringList out;
  for (const QString& f : HtmlSanitizer::findings(html, images))
    if (HtmlSanitizer::isDanger(f))
      out.append(f);
  return out;
}
} // namespace

class HtmlSanitizerTest : public QObject {
  Q_OBJECT

private slots:
  // Equal texts in both columns mean that clean must hand the input back unchanged, quoting and
  // unclosed tags included. Where the texts differ, the expected one is what the writer makes of
  // the parsed tree.
  void clean_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* html, const char* expected) {
      QTest::newRow(name) << QString::fromUtf8(html) << QString::fromUtf8(expected);
    };
    // Needs nothing: comes back byte for byte.
    row("formatting", "<p style='color: #333'>Hi <b>there</b>,<br/>see <a href=\"https://x.com/a?b=1&amp;c\">this</a>",
        "<p style='color: #333'>Hi <b>there</b>,<br/>see <a href=\"https://x.com/a?b=1&amp;c\">this</a>");
    row("table with implied body", "<table width=600><tr><td align=center>x</td></tr></table>",
        "<table width=600><tr><td align=center>x</td></tr></table>");
    // HTML lets p and li go without end tags, so this is no parse error and nothing is rewritten.
    // An unclosed div, further down, is one.
    row("open paragraph and list items", "<p>one<p>two<ul><li>a<li>b</ul>", "<p>one<p>two<ul><li>a<li>b</ul>");
    row("inline and embedded images", "<img src=\"cid:logo\" alt=L><img src=\"data:image/png;base64,AAAA\">",
        "<img src=\"cid:logo\" alt=L><img src=\"data:image/png;base64,AAAA\">");
    row("comments stay where nothing else changes", "<!--[if mso]>x<![endif]--><p>a</p>",
        "<!--[if mso]>x<![endif]--><p>a</p>");
    // The scheme is compared without regard to case, yet the address keeps its capitals because
    // the text is not rewritten.
    row("in-page and mail links", "<a href=\"#top\" name=n>up</a> <a href=\"MAILTO:a@x\">m</a>",
        "<a href=\"#top\" name=n>up</a> <a href=\"MAILTO:a@x\">m</a>");
    // Cleaned: written again from the parsed tree.
    row("event attributes", "<p onclick=\"steal()\" ONMOUSEOVER=x>a</p>", "<p>a</p>");
    row("scripts with their text", "<script>alert(1)</script><p>a</p><script src=x></script>", "<p>a</p>");
    // Just the href goes; the element and its text stay.
    row("javascript links", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>");
    // The parser turns the reference into a tab, and browsers drop tabs inside an address and
    // spaces before it. The scheme therefore has to be judged on the decoded value with those
    // removed.
    row("javascript hidden by case, tabs and references", "<a href=\" JaVa&#x09;ScRiPt:alert(1)\">x</a>", "<a>x</a>");
    // A data address is refused as a link even though a png one is accepted as an image source
    // above.
    row("other link schemes", "<a href=\"file:///etc/passwd\">f</a><a href=\"data:text/html,x\">d</a>",
        "<a>f</a><a>d</a>");
    row("link attributes beyond the target", "<a href=\"https://x.com\" target=_blank ping=\"https://t\">x</a>",
        "<a href=\"https://x.com\">x</a>");
    // The whole element is removed, not just its src, so the texts on both sides join into "ab".
    row("remote images go whole", "<p>a<img src=\"https://t.example/p.gif\" width=1 height=1>b</p>", "<p>ab</p>");
    // The image type inside the data address decides: png stays, svg goes.
    row("svg data images", "<img src=\"data:image/svg+xml;base64,PHN2Zz4=\">", "");
    // A browser may prefer a srcset candidate to src, so an accepted src does not excuse the
    // attribute.
    row("srcset", "<img src=\"cid:a\" srcset=\"https://t.example/2x.png 2x\">", "<img src=\"cid:a\">");
    // Styles are cut by declaration: the one with url( goes and its neighbour stays.
    row("styles that load", "<div style=\"color:red; background:url(https://t.example/b.png)\">a</div>",
        "<div style=\"color:red\">a</div>");
    // The parentheses and commas of rgb() must not be mistaken for a reason to drop the colour,
    // nor for the end of its declaration.
    row("styles that overlay", "<div style=\"position:fixed;top:0;color:rgb(1,2,3)\">a</div>",
        "<div style=\"top:0;color:rgb(1,2,3)\">a</div>");
    // In CSS the escape \72 is the letter r, so this spells "color". A style with a backslash is
    // dropped whole, not decoded, which costs harmless ones too.
    row("escaped styles go whole", "<div style=\"colo\\72:red\">a</div>", "<div>a</div>");
    // When no declaration is left, the attribute disappears instead of staying behind empty.
    row("image functions", "<p style=\"background:image-set('https://t/x' 1x)\">a</p>", "<p>a</p>");
    // The form is unwrapped, so its paragraph survives, while the button goes together with its
    // text "Go".
    row("forms give way to their text",
        "<form action=\"https://phish\"><p>Password <input name=pw></p><button>Go</button></form>", "<p>Password </p>");
    row("frames, objects, embeds, meta, link, base",
        "<iframe src=x></iframe><object data=x></object><embed src=x><meta http-equiv=refresh content=0>"
        "<link rel=stylesheet href=x><base href=x>ok",
        "ok");
    // The texts "s" and "x" inside svg and math go with their elements; cleaning resumes at
    // "after".
    row("foreign content",
        "<svg><script>alert(1)</script><a xlink:href=\"javascript:x\">s</a></svg>"
        "<math><mi>x</mi></math>after",
        "after");
    row("classes that would borrow the page's styles", "<div class=\"att\">fake</div>", "<div>fake</div>");
    row("styles", "<style>body{display:none}</style>visible", "visible");
    // Unlike script or style, an unknown element loses its tags but keeps its text.
    row("unknown elements give way", "<o:p>Outlook</o:p><custom-tag x=1>c</custom-tag>", "Outlookc");
    // The parser ignores end tags that match no open element, so the tree holds nothing to write
    // for them.
    row("a stray end tag cannot close the page's card", "</div></details><p>x</p>", "<p>x</p>");
    row("unclosed elements are closed", "<div><b>bold", "<div><b>bold</b></div>");
    // The title goes with its text, while body is unwrapped and its bgcolor is lost.
    row("whole documents lose their frame", "<html><head><title>T</title></head><body bgcolor=red>b</body></html>",
        "b");
    // The unclosed div at the end is there to force a rewrite; without it the text would come back
    // as given and the escaping would not run. The U+00A0 character goes in raw and comes out as a
    // reference.
    row("text and attribute values escaped", "<p title=\"a &quot; &lt; b\">1 &lt; 2 &amp; 3 &gt; 0\u00a0</p><div>",
        "<p title=\"a &quot; &lt; b\">1 &lt; 2 &amp; 3 &gt; 0&nbsp;</p><div></div>");
    // The parser swallows one line feed directly after pre. Two go in, the tree holds one, and the
    // writer has to add one back, or each pass would lose a line. The trailing div again forces
    // the rewrite.
    row("a line feed after pre survives", "<pre>\n\nx</pre><div>", "<pre>\n\nx</pre><div></div>");
    // With scripting on, a browser reads noscript content as raw text that ends at the first
    // matching end tag, here inside the title value, which would set the img free. With scripting
    // off it is an ordinary attribute. Dropping the element whole avoids both readings.
    row("noscript confusion", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>", "");
  }

  // The second comparison parses the output afresh, so it fails if escaping or nesting lets
  // something refused reappear.
  void clean() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    const QString out = HtmlSanitizer::clean(html);
    QCOMPARE(out, expected);
    QCOMPARE(dangers(out), QStringList());
  }

  // The full address has to match: another picture on the same host is still removed.
  void imagesFromTheGivenAddressesOnly() {
    const QSet<QString> images{QStringLiteral("https://cdn.shop.com/logo.png")};
    const QString html =
        QStringLiteral("<img src=\"https://cdn.shop.com/logo.png\"><img src=\"https://cdn.shop.com/x.png\">");
    QCOMPARE(HtmlSanitizer::clean(html, images), QStringLiteral("<img src=\"https://cdn.shop.com/logo.png\">"));
  }

  void hostileDemoMails() {
    // The build has to define VANTIK_SOURCE_DIR as a string literal, since it is joined to the
    // path at compile time.
    QFile f(QStringLiteral(VANTIK_SOURCE_DIR "/tools/backend-sim/data/email_threads.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    int bodies = 0;
    for (const QJsonValue& t : QJsonDocument::fromJson(f.readAll()).array())
      for (const QJsonValue& m : t.toObject().value(QStringLiteral("messages")).toArray()) {
        const QString html = m.toObject().value(QStringLiteral("html_body")).toString();
        if (html.isEmpty())
          continue;
        ++bodies;
        const QString out = HtmlSanitizer::clean(html);
        QCOMPARE(dangers(out), QStringList());
        // The search covers the whole output, visible text included, so a demo mail whose readable
        // text mentions one of these words would fail as well.
        for (const char* gone : {"<script", "<iframe", "<form",  "<input", "<object",        "<embed",      "<meta",
                                 "<link",   "<base",   "<video", "<audio", "<style",         "javascript:", "onerror",
                                 "onload",  "url(",    "pixel.", "phish.", "position:fixed", "srcset",      "ping="})
          QVERIFY2(!out.contains(QLatin1String(gone), Qt::CaseInsensitive), gone);
      }
    // Unreadable JSON or a renamed key would leave the loops with nothing to do and the checks
    // above unrun; this count makes that a failure.
    QVERIFY(bodies >= 3);
  }

  // The remote picture forces a rewrite, which shows what rewriting does to ordinary formatting:
  // attributes and styles come back the same, and the table gains the tbody that the parser
  // inserts.
  void benignFormattingSurvives() {
    const QString newsletter = QStringLiteral(
        "<table width=\"100%\" cellpadding=\"8\" style=\"border-collapse:collapse\"><tr><td align=\"center\" "
        "bgcolor=\"#f4efe6\"><h1 style=\"color:#3a2e1f;font-family:Georgia,serif\">Spring</h1><p>New <b>linen</b> and "
        "<i>cotton</i>, <span style=\"color:#b3541e\">20% off</span>.</p><p><a "
        "href=\"https://brand.example/spring\">Shop</a></p><ul><li>Free returns</li></ul></td></tr></table>"
        "<div style=\"font-family:Arial\"><img src=\"https://pixel.example/open.gif\"></div>");
    const QString out = HtmlSanitizer::clean(newsletter);
    QVERIFY(out != newsletter); // the tracker went
    // The expected text is derived from the input by three replacements: the picture removed,
    // tbody opened, tbody closed. The div around the picture stays, now empty.
    QCOMPARE(
        out,
        QString(newsletter)
            .replace(QStringLiteral("<img src=\"https://pixel.example/open.gif\">"), QString())
            .replace(QStringLiteral("<table width=\"100%\" cellpadding=\"8\" style=\"border-collapse:collapse\"><tr>"),
                     QStringLiteral(
                         "<table width=\"100%\" cellpadding=\"8\" style=\"border-collapse:collapse\"><tbody><tr>"))
            .replace(QStringLiteral("</tr></table>"), QStringLiteral("</tr></tbody></table>")));
  }

  // Fixes the wording of findings: the kind, then the name, and for a link its address. The last
  // check compares the whole list, so an unclosed div yields a parse error and nothing else.
  void findingsNameWhatIsRefused() {
    const QStringList found =
        HtmlSanitizer::findings(QStringLiteral("<p onclick=x>a</p><script></script><a href=\"javascript:y\">z</a>"));
    QVERIFY(found.contains(QStringLiteral("attribute onclick")));
    QVERIFY(found.contains(QStringLiteral("element script")));
    QVERIFY(found.contains(QStringLiteral("href javascript:y")));
    QVERIFY(HtmlSanitizer::findings(QStringLiteral("<p>fine</p>")).isEmpty());
    QCOMPARE(HtmlSanitizer::findings(QStringLiteral("<div>x")), QStringList{QStringLiteral("parse error")});
  }

  void links_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("safe");
    QTest::newRow("https") << "https://x.com" << true;
    QTest::newRow("http with spaces around") << "  http://x.com  " << true;
    QTest::newRow("mail") << "mailto:a@x.com" << true;
    QTest::newRow("anchor") << "#part" << true;
    // Browsers remove line breaks inside an address, so this one would run as a script link.
    QTest::newRow("javascript split by a line break") << "java\nscript:alert(1)" << false;
    // Leading control characters are stripped by browsers too, so trimming spaces alone would not
    // be enough.
    QTest::newRow("javascript after a control character") << QString(QChar(1)) + "javascript:x" << false;
    // An address without a scheme is refused; a fragment such as "#part" is the exception.
    QTest::newRow("relative") << "page.html" << false;
    QTest::newRow("attachment scheme") << "lumora-attachment://x" << false;
    QTest::newRow("vbscript") << "vbscript:x" << false;
  }

  void links() {
    QFETCH(QString, href);
    QFETCH(bool, safe);
    QCOMPARE(HtmlSanitizer::isSafeLink(href), safe);
  }

  void styles_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("kept"); // "=" when nothing changes
    // The semicolon inside the quotes belongs to the font name and must not end the declaration.
    QTest::newRow("plain") << "color:red; font: 12px 'A;B'"
                           << "=";
    QTest::newRow("gradient") << "background:linear-gradient(#fff, rgba(0,0,0,.5))"
                              << "=";
    // In CSS a name forms a function only when the parenthesis follows it directly. Compare the
    // next row, where removing that one space gets the declaration dropped.
    QTest::newRow("a name and a parenthesis apart are no function") << "color:red;background : URL ( x )"
                                                                    << "=";
    QTest::newRow("url") << "color:red;background : URL( x )"
                         << "color:red";
    QTest::newRow("expression") << "width:expression(alert(1));color:blue"
                                << "color:blue";
    QTest::newRow("import") << "@import 'x';color:red"
                            << "color:red";
    // Both declarations go, which gives an empty string; that is a different answer from "nothing
    // changed".
    QTest::newRow("binding") << "-moz-binding:x;behavior:y"
                             << "";
    // The quote never closes, so color:red is part of the string and cannot be kept as a
    // declaration.
    QTest::newRow("unbalanced quote") << "font-family:'Arial;color:red"
                                      << "";
    QTest::newRow("sticky") << "position: STICKY"
                            << "";
    QTest::newRow("relative position") << "position:relative"
                                       << "=";
    // The search for functions covers the text before the colon as well as the value.
    QTest::newRow("a function in what should be the property") << "background-image8url('x') y:z;color:red"
                                                               << "color:red";
  }

  void styles() {
    QFETCH(QString, style);
    QFETCH(QString, kept);
    const std::optional<QString> out = HtmlSanitizer::cleanedStyle(style);
    if (kept == QLatin1String("="))
      QVERIFY(!out);
    else
      QCOMPARE(out.value_or(QStringLiteral("<unchanged>")), kept);
  }

  // The estimate is given a range: too low would let deep nesting through, too high would refuse
  // ordinary mail.
  void nestingBound_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("atMost");
    QTest::newRow("nested divs") << repeated("<div>", 10) << 10 << 10;
    QTest::newRow("closed divs") << repeated("<div>x</div>", 500) << 1 << 1;
    QTest::newRow("open paragraphs and items") << repeated("<p>a<li>b<li>c", 300) << 1 << 3;
    // Four is table, tbody, tr and td; each new row or cell implicitly ends the one before it, so
    // 300 repeats add no depth.
    QTest::newRow("rows without end tags") << "<table>" + repeated("<tr><td>a<td>b", 300) + "</table>" << 4 << 6;
    QTest::newRow("end tags inside attributes close nothing") << repeated("<div title=\"</div>\">", 50) << 50 << 50;
    QTest::newRow("end tags inside comments close nothing") << repeated("<div><!--</div>-->", 50) << 50 << 50;
    QTest::newRow("end tags inside styles close nothing") << repeated("<div><style></div></style>", 50) << 50 << 51;
    // The end tag of b does not close the div opened inside it, so 50 repeats leave at least 50
    // blocks open.
    QTest::newRow("misnested formatting keeps blocks open") << repeated("<b><div></b>", 50) << 50 << 200;
    // Closing the div leaves b on the parser's list of formatting elements, and the x after it
    // opens b again. The ids differ because HTML parsing keeps at most three identical elements on
    // that list.
    QTest::newRow("reopened formatting counts") << [] {
      QString s;
      for (int i = 0; i < 50; ++i)
        s += QStringLiteral("<div><b id=%1></div>x").arg(i);
      return s;
    }() << 50 << 200;
  }

  void nestingBound() {
    QFETCH(QString, html);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);
    const int bound = HtmlTree::openElementBound(html.toUtf8());
    QVERIFY2(bound >= atLeast && bound <= atMost, qPrintable(QString::number(bound)));
  }

  // The parser copies misnested formatting elements into every block after them: what it
  // builds, and what is written from it, are bounded by the text given, whatever the
  // open elements promise.
  void whatTheParserMakesIsBounded_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("finding");
    // With 150 distinct b elements open, each of the 3000 paragraphs gets its own copies: about
    // 450,000 elements from some 13 KB of text.
    QString everyParagraph = QStringLiteral("<p>");
    for (int i = 0; i < 150; ++i)
      everyParagraph += QStringLiteral("<b id=%1>").arg(i);
    everyParagraph += repeated("<p>x", 3000);
    QTest::newRow("distinct elements copied into every paragraph") << everyParagraph << "tree size";
    // Here the tree stays small, with one copied element per paragraph, but each copy writes over
    // a hundred characters of style for some twenty of text. The limit on written size has to stop
    // it, not the one on the tree.
    const QString style = QStringLiteral("color:#123456;font-family:Georgia,serif;line-height:1.5;"
                                         "letter-spacing:0.5px;margin:0 0 4px 0;padding:0 0 0 2px");
    QTest::newRow("one long element copied into every paragraph")
        << QStringLiteral("<p><b style=\"%1\">").arg(style) + repeated("<p>xxxxxxxxxxxxxxxxxxxx", 20000) << "size";
  }
  void whatTheParserMakesIsBounded() {
    QFETCH(QString, html);
    QFETCH(QString, finding);
    // Few open elements: the text passes the first bound.
    QVERIFY(HtmlTree::openElementBound(html.toUtf8()) <= HtmlTree::kMaxOpenElements);
    QCOMPARE(HtmlSanitizer::findings(html), QStringList{finding});
    const QString out = HtmlSanitizer::clean(html);
    // When a limit is hit, clean falls back to the bare text between the tags, which must itself
    // respect the size limit.
    QCOMPARE(out, HtmlTree::textBetweenTags(html));
    QVERIFY(out.toUtf8().size() <= HtmlSanitizer::maxCleanedBytes(html.toUtf8().size()));
  }

  // Deeper than the open elements promise: the tree is measured, and walked without
  // recursion.
  void aTreeDeeperThanItsTags() {
    QFile f(QStringLiteral(VANTIK_SOURCE_DIR "/tests/fuzz/regressions/mail_html/"
                                             "misnested-formatting-clones-deepen-the-tree.html"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    const int bound = HtmlTree::openElementBound(html.toUtf8());
    const HtmlTree tree(html, HtmlTree::Mode::fragment);
    QVERIFY(tree.parsed());
    // If the stored sample stopped producing a tree much deeper than the estimate, this fails
    // instead of letting the case pass on ordinary nesting.
    QVERIFY2(tree.depth() > 3 * bound + 8, qPrintable(QStringLiteral("%1 %2").arg(tree.depth()).arg(bound)));
    QVERIFY(tree.depth() <= HtmlTree::kMaxDepth);
    QVERIFY(dangers(HtmlSanitizer::clean(html)).isEmpty());
  }

  // The 50,000 open blocks make clean give up on the tree and return text alone. That path must
  // still leave out the script's content: the input's one x sits there.
  void deepNestingIsRefusedQuickly() {
    const QString deep = repeated("<b><div></b>", 50000) + QStringLiteral("<script>x</script>end");
    const QString out = HtmlSanitizer::clean(deep);
    QVERIFY(!out.contains(u'<'));
    QVERIFY(out.endsWith(QStringLiteral("end")));
    QVERIFY(!out.contains(QStringLiteral("x")));
  }
};

// Runs the slots under a core application, without a display. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(HtmlSanitizerTest)
#include "tst_html_sanitizer.moc"
