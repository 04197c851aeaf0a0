/*
 * Answers the composer's keyboard and paste questions from the arguments, the focus chain and the
 * clipboard, keeping no state of its own. The boolean results tell the caller whether the event
 * was dealt with or should take its usual course.
 */
#include "ComposerKeys.h"

#include "Model/Thread/Composer.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QTextBoundaryFinder>

ComposerKeys::ReturnAction ComposerKeys::returnAction(int modifiers, bool autoRepeat, bool composing) {
  // Tested before the modifiers, so holding Shift+Return down adds one line break, not a run of
  // them.
  if (autoRepeat || composing)
    return ReturnAction::Ignore;
  if (modifiers & (Qt::ShiftModifier | Qt::AltModifier))
    return ReturnAction::LineBreak;
  return ReturnAction::Send;
}

QVariantMap ComposerKeys::appendLineBreak(const QString& draft) {
  const QString out = withLineBreak(draft);
  return {{QStringLiteral("text"), out}, {QStringLiteral("cursor"), int(out.size())}};
}

bool ComposerKeys::moveFocus(QQuickItem* from, bool forward) {
  if (!from)
    return false;
  QQuickItem* next = from->nextItemInFocusChain(forward);
  if (!next || next == from)
    return false;
  next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

QVariant ComposerKeys::savedReplyQuery(const QString& draft) {
  if (!draft.startsWith(u'/') || draft.contains(u' '))
    return {};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, draft);
  int count = 0;
  // toNextBoundary gives -1 at the end, which stops the loop. The slash counts, so 23 graphemes
  // may follow it; an emoji of several code units counts as one.
  while (graphemes.toNextBoundary() > 0)
    if (++count > kLongestTrigger)
      return {};
  // A lone "/" gives an empty string, which is still a valid value and differs from undefined.
  return draft.mid(1);
}

bool ComposerKeys::pasteFile(Composer* composer) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!composer || !data || !composer->acceptsFiles())
    return false;
  if (data->hasUrls()) {
    const QList<QUrl> urls = data->urls();
    // Only the first URL is looked at; if it is not a local file, the image data below gets its
    // turn.
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
      composer->attachFile(urls.first());
      return true;
    }
  }
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
      return true; // a picture that cannot be converted is dropped
    composer->attach(QStringLiteral("image.png"), QStringLiteral("image/png"), png);
    return true;
  }
  return false;
}
