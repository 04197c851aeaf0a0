// Building the reader's page of a 50-message thread carrying 1 MB of HTML, beside parsing
// the same HTML once with the HTML5 parser. Mails that need no cleaning are checked and
// kept as they are; mails that do are written again from the parse tree.

#include "Core/Email/EmailHTML.h"
#include "Core/Email/HtmlTree.h"

#include <benchmark/benchmark.h>

namespace {

// About 20 KB of newsletter markup: nested tables, inline styles, links, inline images.
QString newsletter(int i, bool hostile) {
  QString out = QStringLiteral("<table width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse\"><tr><td>");
  for (int row = 0; out.size() < 20000; ++row) {
    out += QStringLiteral("<table width=\"600\" align=\"center\"><tr><td style=\"padding:12px;color:#333;"
                          "font-family:Helvetica,Arial,sans-serif\"><h2 style=\"margin:0\">Item %1.%2</h2>"
                          "<p>Our <b>spring</b> range &amp; <i>summer</i> preview, row %2. "
                          "<a href=\"https://shop.example.com/p/%1/%2?utm_source=mail\">See more</a></p>"
                          "<img src=\"cid:img%2\" alt=\"\" width=\"120\"></td></tr></table>")
               .arg(i)
               .arg(row);
    if (hostile && row % 5 == 0)
      out += QStringLiteral("<img src=\"https://pixel.example.net/o.gif?m=%1\" width=1 height=1 onload=\"x()\">"
                            "<div style=\"background:url(https://pixel.example.net/b.gif)\">.</div>")
                 .arg(i);
  }
  out += QStringLiteral("</td></tr></table>");
  return out;
}

EmailThreadDetail thread(bool hostile) {
  EmailThreadDetail d;
  QList<EmailMessageView> messages;
  for (int i = 0; i < 50; ++i) {
    EmailMessageView m;
    m.id = QStringLiteral("m%1").arg(i);
    m.fromAddress = QStringLiteral("Sender %1 <sender%1@example.com>").arg(i);
    m.toRaw = JSONValue(QStringLiteral("box@shop.example.com"));
    m.htmlBody = newsletter(i, hostile);
    m.snippet = QStringLiteral("Our spring range and summer preview");
    m.sentAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(i * 3600);
    EmailAttachmentView a;
    a.id = QStringLiteral("att-%1").arg(i);
    a.filename = QStringLiteral("price-list-%1.pdf").arg(i);
    a.sizeBytes = 120000 + i;
    m.attachments = QList<EmailAttachmentView>{a};
    messages.append(m);
  }
  d.messages = messages;
  return d;
}

qint64 htmlBytes(const EmailThreadDetail& d) {
  qint64 n = 0;
  for (const EmailMessageView& m : *d.messages)
    n += m.htmlBody->toUtf8().size();
  return n;
}

void buildPage(benchmark::State& state, bool hostile) {
  const EmailThreadDetail d = thread(hostile);
  const Strings strings(Language::en);
  for (auto _ : state)
    benchmark::DoNotOptimize(EmailHTML::page(d, false, strings));
  state.SetBytesProcessed(state.iterations() * htmlBytes(d));
}

void BM_PageOfCleanMails(benchmark::State& state) { buildPage(state, false); }
void BM_PageOfMailsThatNeedCleaning(benchmark::State& state) { buildPage(state, true); }

void BM_ParseTheSameHtmlOnce(benchmark::State& state) {
  const EmailThreadDetail d = thread(false);
  QList<QString> bodies;
  for (const EmailMessageView& m : *d.messages)
    bodies.append(*m.htmlBody);
  for (auto _ : state)
    for (const QString& body : bodies) {
      const HtmlTree tree(body, HtmlTree::Mode::fragment);
      benchmark::DoNotOptimize(tree.root());
    }
  state.SetBytesProcessed(state.iterations() * htmlBytes(d));
}

// Formatting elements that misnest around paragraphs, which the parser copies into every
// paragraph after them, to about `bytes` of HTML. The page stays within a small multiple of
// the mail, in time and in size, however many copies the parser would make.
QString misnested(qsizetype bytes, bool distinct) {
  QString out;
  if (distinct) {
    // Distinct formatting elements are all copied: about 150 copies for every 4 bytes.
    out = QStringLiteral("<p>");
    for (int i = 0; i < 150; ++i)
      out += QStringLiteral("<b id=%1>").arg(i);
    while (out.size() < bytes)
      out += QStringLiteral("<p>x");
    return out;
  }
  while (out.size() < bytes)
    out += QStringLiteral("<font><b><i><u><s><em><strong><small><big><tt><code><nobr><strike><p>x");
  return out;
}

void BM_PageOfMisnestedFormatting(benchmark::State& state) {
  const qsizetype bytes = state.range(0);
  EmailThreadDetail d;
  EmailMessageView m;
  m.id = QStringLiteral("m1");
  m.htmlBody = misnested(bytes, state.range(1) != 0);
  d.messages = QList<EmailMessageView>{m};
  const Strings strings(Language::en);
  qsizetype pageSize = 0;
  for (auto _ : state) {
    const QString page = EmailHTML::page(d, false, strings);
    pageSize = page.size();
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(state.iterations() * m.htmlBody->size());
  state.counters["page/mail"] = double(pageSize) / double(m.htmlBody->size());
}

} // namespace

BENCHMARK(BM_PageOfMisnestedFormatting)
    ->ArgsProduct({{256 << 10, 1 << 20, 4 << 20, 16515072}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PageOfCleanMails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfMailsThatNeedCleaning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTheSameHtmlOnce)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
