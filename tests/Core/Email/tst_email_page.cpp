/*
 * Checks the HTML that EmailHTML::page builds for a mail thread against markup assembled by hand.
 * A case starts as JSON, detailOf decodes it, page renders it in a theme and language, and the
 * result is compared whole or by a slice. The expected side comes from frame for everything up to
 * the body tag and from summary for a card's head, so a change to the page's stylesheet or card
 * markup has to be repeated in those two helpers. The time zone set in initTestCase has to be in
 * place before any dated message is rendered. The last two tests need no thread: they feed bare
 * strings to plainText and policySource.
 */
#include "EmailPageTest.h"

#include "Core/Api/JSON.h"
#include "Core/Email/EmailHTML.h"
#include "Core/Email/HtmlSanitizer.h"
#include "Core/Inbox/AvatarArt.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"

#include <QTest>

#include <cstdio>
#include <ctime>

namespace {

// The document frame, piece by piece, with the security policy after the charset.
QString frame(bool dark, bool rtl, const QString& imageSources = {}) {
  // The theme swaps colours and shadow strength, with one layout exception in paper below. Both
  // variants are spelled out here rather than read from the renderer, so a changed colour there
  // shows up as a mismatch.
  const char* bg = dark ? "#0f1218" : "#f5f7fa";
  const char* text = dark ? "#e8ecf4" : "#0f1729";
  const char* muted = dark ? "#98a2b3" : "#5b6577";
  const char* border = dark ? "#2a303d" : "#e3e7ee";
  const char* card = dark ? "#171b24" : "#ffffff";
  const char* chip = dark ? "#1d222d" : "#f1f4f9";
  const char* shadow = dark ? "0.3" : "0.04";
  const char* link = dark ? "#7fb0ff" : "#2f6ae0";
  const char* scheme = dark ? "dark" : "light";
  // In light mode this lands after the .paper rule's own padding of 14px 16px and, as the later
  // declaration, overrides it to zero. Dark mode adds nothing, so the white sheet keeps its inner
  // margin against the dark card.
  const char* paper = dark ? "" : "padding:0;";
  const QStringList pieces{
      "<!doctype html><html dir=\"",
      rtl ? "rtl" : "ltr",
      "\"><head><meta charset=\"utf-8\">",
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:" + imageSources +
          "; style-src 'unsafe-inline'; form-action 'none'; base-uri 'none'\">",
      "\n<meta name=\"color-scheme\" content=\"",
      scheme,
      "\">\n<style>\nhtml,body{margin:0;padding:0;background:",
      bg,
      "}\nbody{padding:14px 18px 28px;font:14px/1.55 -apple-system,\"SF Pro Text\",\"Geeza Pro\",sans-serif;color:",
      text,
      ";-webkit-font-smoothing:antialiased}\ndetails{background:",
      card,
      ";border:1px solid ",
      border,
      ";border-radius:14px;margin:0 0 10px;overflow:hidden;box-shadow:0 1px 2px rgba(0,0,0,",
      shadow,
      ")}\nsummary{list-style:none;cursor:pointer;padding:12px 16px;display:flex;gap:12px;align-items:center}\nsummary:"
      ":-webkit-details-marker{display:none}\n.av{flex:none;width:34px;height:34px;border-radius:50%;color:#fff;font-"
      "weight:600;font-size:13px;display:flex;align-items:center;justify-content:center}\n.who{flex:1;min-width:0;text-"
      "align:",
      rtl ? "right" : "left",
      "}\n.from{font-weight:600;font-size:13.5px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}\n.sub{"
      "color:",
      muted,
      ";font-size:12px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}\ndetails[open] "
      ".snip{display:none}\ndetails:not([open]) .full{display:none}\n.when{flex:none;color:",
      muted,
      ";font-size:12px}\n.body{padding:4px 16px "
      "16px;overflow-wrap:anywhere}\n.paper{background:#fff;color:#111;border-radius:10px;padding:14px 16px;",
      paper,
      "overflow-x:auto}\n.paper img{max-width:100%;height:auto}\npre{white-space:pre-wrap;font:inherit;margin:0}\na{"
      "color:",
      link,
      "}\n.atts{display:flex;flex-wrap:wrap;gap:8px;padding:0 16px "
      "14px}\n.att{display:flex;gap:8px;align-items:center;text-decoration:none;color:",
      text,
      ";background:",
      chip,
      ";border:1px solid ",
      border,
      ";border-radius:10px;padding:7px 11px;font-size:12.5px;max-width:260px}\n.att "
      "b{font-weight:600;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}\n.att span{color:",
      muted,
      ";white-space:nowrap}\n.err{margin:0 16px 12px;color:#e5484d;font-size:12.5px}\n.pending{margin:0 16px "
      "12px;color:",
      muted,
      ";font-size:12px}\nblockquote{margin:0 0 0 .6em;padding-inline-start:.8em;border-inline-start:3px solid ",
      border,
      ";color:",
      muted,
      "}\n</style></head><body>"};
  // Joined with no separator, so each line break of the page has to be written inside the pieces.
  return pieces.join(QString());
}

// Two upper-case digits per channel, with the fraction cut off rather than rounded: 0.5 gives
// 127.5, then 127, then 7F. The buffer holds exactly '#', six digits and the closing zero, which
// fits as long as the channels stay within 0 to 1.
QString hex(const Hsl& c) {
  const Hsl::Rgb rgb = c.rgb();
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", int(rgb.r * 255), int(rgb.g * 255), int(rgb.b * 255));
  return QString::fromLatin1(buf);
}

// The same figure stands in every avatar, so cards differ by their gradient alone. Being
// decoration, it is hidden from screen readers.
const QString kGlyph = QStringLiteral(
    "<svg width=\"16\" height=\"16\" viewBox=\"0 0 24 24\" fill=\"#fff\" aria-hidden=\"true\"><circle cx=\"12\" "
    "cy=\"8\" r=\"4.2\"/><path d=\"M3.6 20.4c0-4.1 3.8-6.9 8.4-6.9s8.4 2.8 8.4 6.9c0 .6-.4 1-1 1H4.6c-.6 "
    "0-1-.4-1-1z\"/></svg>");

// The summary of one card: avatar, sender, recipients, snippet and time.
QString summary(bool open, const QString& name, const std::optional<QString>& address, const QString& avatarSeed,
                const QString& email, const QString& recipients, const QString& snippet, const QString& time) {
  // The seed and the e-mail go in raw, unlike the other arguments, which callers pass already
  // escaped because they are pasted into the markup unchanged. Just the two derived colours reach
  // the page from here.
  const AvatarArt art = AvatarArt::make(avatarSeed, email, std::nullopt);
  QString out = QStringLiteral("<details") + (open ? QStringLiteral(" open") : QString()) +
                QStringLiteral("><summary><div class=\"av\" style=\"background:linear-gradient(135deg,") +
                hex(art.from) + u',' + hex(art.to) + QStringLiteral(")\">") + kGlyph +
                QStringLiteral("</div><div class=\"who\"><div class=\"from\" dir=\"auto\"><bdi>") + name +
                QStringLiteral("</bdi>");
  // No address means no span at all, not an empty pair of brackets. The address is fixed left to
  // right so that it reads correctly on a right-to-left page too.
  if (address)
    out += QStringLiteral(" <span class=\"sub\" dir=\"ltr\">&lt;") + *address + QStringLiteral("&gt;</span>");
  // Recipients and snippet are both written whatever the state of the card; the stylesheet hides
  // .snip while it is open and .full while it is closed. That lets the reader toggle a card
  // without a new page.
  out += QStringLiteral("</div><div class=\"sub full\" dir=\"auto\">") + recipients +
         QStringLiteral("</div><div class=\"sub snip\" dir=\"auto\">") + snippet +
         QStringLiteral("</div></div><div class=\"when\">") + time +
         QStringLiteral("</div></summary><div class=\"body\" dir=\"auto\">");
  // The body div and the details element are left open: the caller appends the message body and
  // the closing tags, or compares just this prefix.
  return out;
}

// Threads come from JSON rather than from fields set by hand, so the cases also cover how missing
// keys and mixed address forms are decoded.
EmailThreadDetail detailOf(const char* json) { return JSON::decode<EmailThreadDetail>(QByteArray(json)); }

// The time as a card shows it: short date, space, clock, with the clock's digits put into the
// language's own. The parse result is dereferenced unchecked, so the argument must be a valid
// date.
QString timeOf(const char* iso, Language language) {
  const QDateTime at = *JSON::parseDate(QString::fromLatin1(iso));
  return Display::shortDate(at, language) + u' ' + Digits::localize(Display::clock(at), language);
}

// The 6 is the length of "<body>" and the 14 that of "</body></html>", so what remains is the
// cards alone. Both numbers must follow any change to those tags.
QString bodyOf(const QString& page) {
  const qsizetype start = page.indexOf(QStringLiteral("<body>")) + 6;
  return page.mid(start, page.size() - start - 14);
}

} // namespace

// Qt Test runs this before the other slots. The tzset call makes the C library take up the new TZ
// value, and the fixed clock in persian(), 08:12 for a message sent at 08:12Z, holds only in UTC.
void EmailPageTest::initTestCase() {
  qputenv("TZ", "UTC");
  tzset();
}

void EmailPageTest::emptyThreads_data() {
  // Qt Test stores a bare string literal as a QString, so rows for a QByteArray column must wrap
  // theirs explicitly or the types would not match.
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<bool>("dark");
  QTest::addColumn<bool>("persian");
  QTest::newRow("no messages key, light") << QByteArray("{}") << false << false;
  QTest::newRow("empty list, dark") << QByteArray(R"({"messages":[]})") << true << false;
  QTest::newRow("persian, light") << QByteArray("{}") << false << true;
  QTest::newRow("persian, dark") << QByteArray(R"({"messages":[]})") << true << true;
}

// A missing message list and an empty one must both give the bare frame with nothing in the body,
// not even a placeholder.
void EmailPageTest::emptyThreads() {
  QFETCH(QByteArray, json);
  QFETCH(bool, dark);
  QFETCH(bool, persian);
  const QString page = EmailHTML::page(detailOf(json), dark, persian ? fa : en);
  QCOMPARE(page, frame(dark, persian) + QStringLiteral("</body></html>"));
}

void EmailPageTest::oneTextMessageWhole() {
  // The addresses come in several shapes on purpose: a quoted name with an address, a list mixing
  // a plain string with an object, and a single string where a list could stand. The bcc entry is
  // there to show that it stays off the page.
  const EmailThreadDetail d = detailOf(R"({"messages":[{"id":"m1","from_address":"\"Nadia\" <n@x.com>",
    "to_addresses":["box@shop.com",{"email":"o@x.com","name":"Omid"}],"cc_addresses":"c@x.com",
    "bcc_addresses":["secret@x.com"],"text_body":"Hi & <hello>\nsee https://x.com/a?b=1&c=2 or <https://y.com/z>",
    "snippet":"  Hi\n there ","sent_at":"2026-01-05T08:12:00Z"}]})");
  // Omid's name replaces his address, while the box without a name shows its address. The snippet
  // "  Hi\n there " is trimmed and its inner whitespace collapsed to "Hi there", whereas the line
  // break in the text body survives inside pre. The ampersand of the first link is escaped in both
  // the href and the visible text.
  const QString expected =
      frame(false, false) +
      summary(true, "Nadia", QStringLiteral("n@x.com"), "Nadia", "n@x.com",
              "To: <bdi>box@shop.com</bdi>, <bdi>Omid</bdi> · Cc: <bdi>c@x.com</bdi>", "Hi there",
              timeOf("2026-01-05T08:12:00Z", Language::en)) +
      "<pre dir=\"auto\">Hi &amp; &lt;hello&gt;\nsee <a "
      "href=\"https://x.com/a?b=1&amp;c=2\">https://x.com/a?b=1&amp;c=2</a> "
      "or &lt;<a href=\"https://y.com/z&gt;\">https://y.com/z&gt;</a></pre></div></details></body></html>";
  QCOMPARE(EmailHTML::page(d, false, en), expected);
}

void EmailPageTest::order_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<QString>("expected");
  // Each card as "<sender>:<open>".
  QTest::newRow("undated first, then by date; last open")
      << QByteArray(R"({"messages":[{"id":"1","from_address":"a@x","sent_at":"2026-01-03T00:00:00Z"},
                       {"id":"2","from_address":"b@x","sent_at":"2026-01-01T00:00:00Z"},
                       {"id":"3","from_address":"c@x"}]})")
      << "c@x:0 b@x:0 a@x:1";
  // The status is matched by case: "failed" opens card b, "Failed" leaves c closed. Card d is open
  // merely because it is last.
  QTest::newRow("failed opens, Failed does not")
      << QByteArray(R"({"messages":[{"id":"1","from_address":"a@x","sent_at":"2026-01-01T00:00:00Z"},
                       {"id":"2","from_address":"b@x","sent_at":"2026-01-02T00:00:00Z","delivery_status":"failed"},
                       {"id":"3","from_address":"c@x","sent_at":"2026-01-03T00:00:00Z","delivery_status":"Failed"},
                       {"id":"4","from_address":"d@x","sent_at":"2026-01-04T00:00:00Z"}]})")
      << "a@x:0 b@x:1 c@x:0 d@x:1";
  // Sender b comes before a, so a sort that fell back on the address, or one that was not stable,
  // would change the result.
  QTest::newRow("equal dates keep the server's order")
      << QByteArray(R"({"messages":[{"id":"1","from_address":"b@x","sent_at":"2026-01-01T00:00:00Z"},
                       {"id":"2","from_address":"a@x","sent_at":"2026-01-01T00:00:00Z"}]})")
      << "b@x:0 a@x:1";
}

// Boils the page down to one "sender:open" word per card, in page order, so that a row checks
// sorting and open state together without depending on the rest of the markup.
void EmailPageTest::order() {
  QFETCH(QByteArray, json);
  QFETCH(QString, expected);
  const QString page = EmailHTML::page(detailOf(json), false, en);
  QStringList cards;
  qsizetype at = 0;
  while ((at = page.indexOf(QStringLiteral("<details"), at)) >= 0) {
    // Thirteen characters are "<details open"; a closed card has '>' right after "<details" and so
    // differs at the ninth.
    const bool open = page.mid(at, 13) == QLatin1String("<details open");
    // The first isolated name after the card's start is the sender, since recipients come later in
    // the summary. The 16 skips the marker itself, and the name then runs to the next tag.
    const qsizetype from = page.indexOf(QStringLiteral("dir=\"auto\"><bdi>"), at) + 16;
    cards.append(page.mid(from, page.indexOf(u'<', from) - from) + (open ? ":1" : ":0"));
    // Steps past the "<details" just found; otherwise the search would hit the same card forever.
    at += 8;
  }
  QCOMPARE(cards.join(u' '), expected);
}

void EmailPageTest::sendingState_data() {
  QTest::addColumn<QByteArray>("message");
  QTest::addColumn<QString>("tail");
  QTest::newRow("queued with an error: pending line, then error line")
      << QByteArray(R"({"id":"1","delivery_status":"queued","delivery_error":"Mailbox <full>"})")
      << QStringLiteral(
             "<div class=\"pending\">⏳ Sending…</div><div class=\"err\">⚠︎ Mailbox &lt;full&gt;</div>");
  // The result holds two spaces: one that separates the sign from the message and one that is the
  // message. Errors are therefore tested for emptiness without trimming.
  QTest::newRow("an error of one space still shows")
      << QByteArray(R"({"id":"1","delivery_error":" "})") << QStringLiteral("<div class=\"err\">⚠︎  </div>");
  // A failed status alone adds no text of its own; it takes an error message to produce the line.
  QTest::newRow("failed without an error writes no line")
      << QByteArray(R"({"id":"1","delivery_status":"failed","delivery_error":""})") << QString();
}

void EmailPageTest::sendingState() {
  QFETCH(QByteArray, message);
  QFETCH(QString, tail);
  const QString page = EmailHTML::page(detailOf(QByteArray("{\"messages\":[" + message + "]}")), false, en);
  // These messages have no body, which gives the empty pre. The state lines belong after the body
  // div and before the card closes. Anchoring at the end of the page is what makes the empty tail
  // meaningful: any extra line would break the match. On failure the last 200 characters are
  // printed.
  QVERIFY2(page.endsWith(QStringLiteral("<pre dir=\"auto\"></pre></div>") + tail +
                         QStringLiteral("</details></body></html>")),
           qPrintable(page.right(200)));
}

void EmailPageTest::bodyForms_data() {
  QTest::addColumn<QByteArray>("message");
  QTest::addColumn<QString>("body");
  // HTML made up of whitespace counts as absent, so the reader gets the text and not an empty
  // sheet.
  QTest::newRow("blank html falls back to the text")
      << QByteArray(R"({"id":"1","html_body":" \n\t ","text_body":"plain"})")
      << QStringLiteral("<pre dir=\"auto\">plain</pre>");
  QTest::newRow("neither body: the snippet") << QByteArray(R"({"id":"1","snippet":"only <snippet>"})")
                                             << QStringLiteral("<pre dir=\"auto\">only &lt;snippet&gt;</pre>");
  // The link runs on to the next space and takes the quotes along; written as &quot; they cannot
  // end the href early.
  QTest::newRow("upper-case scheme is not linked, quote stays inside")
      << QByteArray(R"({"id":"1","text_body":"HTTPS://a.com and https://b.com/\"x\" y"})")
      << QStringLiteral("<pre dir=\"auto\">HTTPS://a.com and <a href=\"https://b.com/&quot;x&quot;\">"
                        "https://b.com/&quot;x&quot;</a> y</pre>");
  // Single-quoted attributes, the existing &amp; and the final line break must come through
  // unchanged, which rules out parsing and rewriting the markup. The text body is ignored once
  // there is usable HTML.
  QTest::newRow("a clean html body stays exactly as it is")
      << QByteArray(
             R"({"id":"1","html_body":"<p>Hello <b>world</b> &amp; <a href='https://x.com'>you</a></p>\n","text_body":"t"})")
      << QStringLiteral("<div class=\"paper\"><p>Hello <b>world</b> &amp; <a href='https://x.com'>you</a></p>\n</div>");
}

void EmailPageTest::bodyForms() {
  QFETCH(QByteArray, message);
  QFETCH(QString, body);
  const QString page = EmailHTML::page(detailOf(QByteArray("{\"messages\":[" + message + "]}")), false, en);
  // The 29 is the length of the marker. The slice ends at the last "</div></details>", so it works
  // for a single card without attachments or state lines; the sheet's own closing div stays in the
  // slice.
  const qsizetype from = page.indexOf(QStringLiteral("<div class=\"body\" dir=\"auto\">")) + 29;
  QCOMPARE(page.mid(from, page.lastIndexOf(QStringLiteral("</div></details>")) - from), body);
}

// Three attachments, three outcomes: one referenced and on https, one referenced but on plain
// http, and one that the HTML does not mention. The first is referenced twice yet must appear once
// in the policy.
void EmailPageTest::inlineImages() {
  const EmailThreadDetail d = detailOf(R"({"messages":[{"id":"1",
    "html_body":"<p><img src=\"cid:logo\" alt=\"L\"><img src=\"cid:logo\"><img src=\"cid:plain\"></p>",
    "attachments":[{"id":"a-logo","filename":"logo.png","content_id":"<logo>",
                    "url":"https://cdn.shop.com/i/logo.png?sig=1;2","size_bytes":2048},
                   {"id":"a-plain","filename":"plain.png","content_id":"plain","url":"http://cdn.shop.com/p.png"},
                   {"id":"a-other","content_id":"unused","url":"https://cdn.shop.com/o.png"}]}]})");
  const QString page = EmailHTML::page(d, false, en);
  // The https image is placed and named in the policy (path only); the http one is not.
  QVERIFY(page.startsWith(frame(false, false, QStringLiteral(" https://cdn.shop.com/i/logo.png"))));
  // The content id "<logo>" matches cid:logo without its angle brackets. The query stays in the
  // image address but is left out of the policy, where its ';' would end the img-src directive.
  QVERIFY(page.contains(QStringLiteral(
      "<div class=\"paper\"><p><img src=\"https://cdn.shop.com/i/logo.png?sig=1;2\" "
      "alt=\"L\"><img src=\"https://cdn.shop.com/i/logo.png?sig=1;2\"><img src=\"cid:plain\"></p></div>")));
  // An image shown in the body is not offered again as an attachment.
  QVERIFY(!page.contains(QStringLiteral("lumora-attachment://a-logo")));
  // The image that could not be placed stays reachable as a listed attachment. An attachment
  // without a filename gets an empty title and the label "File", and one without a size gets an
  // empty span.
  QVERIFY(page.contains(QStringLiteral(
      "<div class=\"atts\"><a class=\"att\" href=\"lumora-attachment://a-plain\" title=\"plain.png\">📎 "
      "<b>plain.png</b> <span></span></a><a class=\"att\" href=\"lumora-attachment://a-other\" title=\"\">📎 "
      "<b>File</b> <span></span></a></div>")));
  // cid:plain could not be placed and stays a reference (images with it load nothing).
  QVERIFY(page.contains(QStringLiteral("cid:plain")));
}

// The same "cid:logo" stands in a title, in text, in an alt, in a link and in an image source, and
// just the last may change. A plain search and replace would fail here. The unquoted source also
// gains quotes, and the '&' of the new address is escaped.
void EmailPageTest::onlyImageSourcesAreReferences() {
  const EmailThreadDetail d = detailOf(R"({"messages":[{"id":"1",
    "html_body":"<p title=\"cid:logo\">Write cid:logo in the subject<img alt=\"cid:logo\" src=cid:logo></p><a href=\"#cid:logo\">cid:logo</a>",
    "attachments":[{"id":"a-logo","content_id":"<logo>","url":"https://cdn.shop.com/logo.png?a=1&b=2"}]}]})");
  const QString page = EmailHTML::page(d, false, en);
  QVERIFY(page.contains(QStringLiteral(
      "<div class=\"paper\"><p title=\"cid:logo\">Write cid:logo in the subject<img alt=\"cid:logo\" "
      "src=\"https://cdn.shop.com/logo.png?a=1&amp;b=2\"></p><a href=\"#cid:logo\">cid:logo</a></div>")));
  QVERIFY(!page.contains(QStringLiteral("lumora-attachment://a-logo")));
  // A reference that is only text places nothing: the attachment is listed.
  const EmailThreadDetail text = detailOf(R"({"messages":[{"id":"1","html_body":"<p>See cid:logo</p>",
    "attachments":[{"id":"a-logo","content_id":"logo","url":"https://cdn.shop.com/logo.png"}]}]})");
  const QString textPage = EmailHTML::page(text, false, en);
  QVERIFY(textPage.contains(QStringLiteral("<div class=\"paper\"><p>See cid:logo</p></div>")));
  QVERIFY(textPage.contains(QStringLiteral("lumora-attachment://a-logo")));
}

// The id goes into an href and is percent-encoded, while the filename goes into a title and into
// text and is HTML-escaped. The expected size comes from Display::fileSize, so its wording is not
// pinned here.
void EmailPageTest::attachmentIdsAreEncoded() {
  const EmailThreadDetail d = detailOf(R"({"messages":[{"id":"1","text_body":"t",
    "attachments":[{"id":"x\" onmouseover=\"alert(1)\"><b>boom</b>","filename":"<script>.pdf","size_bytes":1536},
                   {"id":"5f0c6a8e-2f4b-4d8e-9a51-3c1d7e2b9a10","filename":"a.pdf","size_bytes":3}]}]})");
  const QString page = EmailHTML::page(d, false, en);
  QVERIFY(page.contains(
      QStringLiteral("<a class=\"att\" "
                     "href=\"lumora-attachment://x%22%20onmouseover%3D%22alert%281%29%22%3E%3Cb%3Eboom%3C%2Fb%3E\" "
                     "title=\"&lt;script&gt;.pdf\">📎 <b>&lt;script&gt;.pdf</b> <span>") +
      Display::fileSize(1536, en) + QStringLiteral("</span></a>")));
  // Letters, digits and hyphens need no encoding, so an ordinary id stays readable in the link.
  QVERIFY(page.contains(QStringLiteral("href=\"lumora-attachment://5f0c6a8e-2f4b-4d8e-9a51-3c1d7e2b9a10\"")));
  // The '=' matters in this check: the word itself is still there, followed by %3D, and just the
  // form that would make it an attribute must be absent.
  QVERIFY(!page.contains(QStringLiteral("onmouseover=")));
}

void EmailPageTest::senders_data() {
  QTest::addColumn<QByteArray>("message");
  QTest::addColumn<QString>("expected");
  // The address takes the place of the name and is not repeated in brackets. With no recipients,
  // snippet or date, the "To: " label and the empty elements still remain.
  QTest::newRow("no name: the address alone")
      << QByteArray(R"({"id":"1","from_address":"a@x.com"})")
      << summary(true, "a@x.com", std::nullopt, "a@x.com", "a@x.com", "To: ", "", "");
  // The displayed name is escaped but the avatar seed is the raw one, so the colours do not depend
  // on how a name is written into HTML. The direction row below does the same with its control
  // characters.
  QTest::newRow("single quote stays, double quote escaped")
      << QByteArray(R"({"id":"1","from_address":"O'Brien \"Jr\" <o@x.com>","to_addresses":["t@x.com"]})")
      << summary(true, "O'Brien &quot;Jr", QStringLiteral("o@x.com"), "O'Brien \"Jr", "o@x.com",
                 "To: <bdi>t@x.com</bdi>", "", "");
  // Direction controls in the header's names and snippet would draw "Eve\u202Egnp.exe" as
  // "Eveexe.png": they are dropped and each name is isolated from the text around it.
  QTest::newRow("direction controls neutralised")
      << QByteArray(R"({"id":"1","from_address":"Eve\u202Egnp.exe <e\u202Bve@x.com>",)"
                    R"("to_addresses":["\u2067Omid\u2069 <o@x.com>","\u202Ax@y.com"],)"
                    R"("cc_addresses":["\u2066Cc\u202C <c@x.com>"],"snippet":"see \u202Eatt\u2068ached"})")
      << summary(true, "Evegnp.exe", QStringLiteral("eve@x.com"), "Eve\u202Egnp.exe", "e\u202Bve@x.com",
                 "To: <bdi>Omid</bdi>, <bdi>x@y.com</bdi> · Cc: <bdi>Cc</bdi>", "see attached", "");
}

void EmailPageTest::senders() {
  QFETCH(QByteArray, message);
  QFETCH(QString, expected);
  const QString page = EmailHTML::page(detailOf(QByteArray("{\"messages\":[" + message + "]}")), false, en);
  // Compares the start of the card alone, because summary stops where the message body begins.
  QCOMPARE(bodyOf(page).left(expected.size()), expected);
}

void EmailPageTest::persian() {
  const EmailThreadDetail d = detailOf(
      R"({"messages":[{"id":"1","from_address":"a@x.com","sent_at":"2026-01-05T08:12:00Z","text_body":"x"}]})");
  const QString page = EmailHTML::page(d, true, fa);
  QVERIFY(page.startsWith(frame(true, true)));
  // The digits change but the calendar does not: 5 January 2026 stays a Gregorian date. The
  // literal is written out instead of using timeOf, so it also pins the order of the parts.
  QVERIFY(page.contains(QStringLiteral("<div class=\"when\">۲۰۲۶/۰۱/۰۵ ۰۸:۱۲</div>")));
  QVERIFY(page.contains(QStringLiteral("به: ")));
}

void EmailPageTest::darkAndLightDifferOnlyInThePalette() {
  const EmailThreadDetail d = detailOf(R"({"messages":[{"id":"1","from_address":"a@x.com","text_body":"x"}]})");
  const QString light = EmailHTML::page(d, false, en);
  const QString dark = EmailHTML::page(d, true, en);
  // Each page is cut at the length of its own frame, since the two differ in length, for instance
  // by the light theme's extra padding rule. What is left, the cards, must be identical.
  QCOMPARE(light.mid(frame(false, false).size()), dark.mid(frame(true, false).size()));
  QCOMPARE(EmailHTML::page(d, false, en), light); // deterministic
}

void EmailPageTest::plainText_data() {
  QTest::addColumn<QString>("html");
  QTest::addColumn<QString>("text");
  // A closing paragraph and a br each give one line break, so the text ends with one as well.
  QTest::newRow("blocks on their own lines, references decoded")
      << "<p>Hello &amp; <b>welcome</b></p><p>Second<br>line</p>"
      << "Hello & welcome\nSecond\nline\n";
  // Text outside any block gets no line break at its end.
  QTest::newRow("scripts and styles leave nothing") << "<style>p{}</style><script>alert(1)</script>Just text"
                                                    << "Just text";
  // The tab stands between cells and not after the last one, and the closing row and table
  // together give one line break, not two.
  QTest::newRow("cells apart by tabs") << "<table><tr><td>a</td><td>b</td></tr></table>"
                                       << "a\tb\n";
  QTest::newRow("pre keeps its spaces") << "<pre>a  b\n c</pre>"
                                        << "a  b\n c\n";
}

void EmailPageTest::plainText() {
  QFETCH(QString, html);
  QFETCH(QString, text);
  QCOMPARE(EmailHTML::plainText(html), text);
}

void EmailPageTest::policySources_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("source");
  QTest::newRow("query dropped") << "https://cdn.x.com/a/b.png?s=1"
                                 << "https://cdn.x.com/a/b.png";
  // Semicolons and commas separate parts of a policy, so inside a path they have to be encoded or
  // the source would be cut there.
  QTest::newRow("port kept, separators encoded") << "https://cdn.x.com:8443/a;b,c.png"
                                                 << "https://cdn.x.com:8443/a%3Bb%2Cc.png";
  // This row and the two after it expect no source at all, which the test writes as an empty
  // string.
  QTest::newRow("a quote is not an address") << "https://x.com/a\"b"
                                             << "";
  QTest::newRow("plain http") << "http://x.com/a.png"
                              << "";
  QTest::newRow("credentials") << "https://u:p@x.com/a.png"
                               << "";
}

void EmailPageTest::policySources() {
  QFETCH(QString, url);
  QFETCH(QString, source);
  // A refused address comes back without a value and is turned into a null QString, which Qt
  // treats as equal to the empty text in the rows.
  QCOMPARE(EmailHTML::policySource(url).value_or(QString()), source);
}

// The main function is created without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(EmailPageTest)
