#include "ContactLook.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Where the text stops after `lines` lines wrapped at `width` (the last one `lastWidth`), or
// -1 when it ends within them.
qsizetype endAfter(const QString& text, const QFont& font, qreal width, qreal lastWidth, int lines) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setCacheEnabled(false);
  layout.beginLayout();
  qsizetype end = 0;
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(i == lines - 1 ? lastWidth : width);
    end = line.textStart() + line.textLength();
  }
  layout.endLayout();
  return end >= text.size() ? -1 : end;
}

} // namespace

QString ContactLook::fitted(const QString& text, const QFont& font, double width, int lines) {
  // Not laid out yet: nothing of a long text is worth laying out at no width.
  if (width <= 0 || lines < 1)
    return text.size() <= kFitAtNoWidth ? text : QString();
  if (endAfter(text, font, width, width, lines) < 0)
    return text;
  static const QString ellipsis = QStringLiteral("\u2026");
  const qreal room = QFontMetricsF(font).horizontalAdvance(ellipsis);
  const qsizetype end = endAfter(text, font, width, std::max<qreal>(0, width - room), lines);
  if (end < 0)
    return text;
  // The spaces a line ends on would push the "…" onto a line of its own.
  qsizetype kept = end;
  while (kept > 0 && text.at(kept - 1).isSpace())
    --kept;
  return text.left(kept) + ellipsis;
}
