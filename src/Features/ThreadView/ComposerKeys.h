#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "Model/Thread/Composer.h"

// The composer's key decisions, kept out of QML so they can be tested: what Return does, where
// a line break goes, and when a draft opens the saved-replies picker.
class QQuickItem;

class ComposerKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  enum class ReturnAction { Ignore, Send, LineBreak };
  Q_ENUM(ReturnAction)
  static constexpr int kLongestTrigger = 24;

  // Return sends unless Shift or Alt is held (then a line break); a held key's repeats and
  // a key press that an input method is composing go their own way.
  Q_INVOKABLE static ReturnAction returnAction(int modifiers, bool autoRepeat, bool composing);
  // The draft with a line break appended at its end, wherever the caret or a selection stands.
  // Every editor that sends on Return takes its line breaks here.
  static QString withLineBreak(const QString& draft) { return draft + u'\n'; }
  // The same for QML: "text" and "cursor" (the end).
  Q_INVOKABLE static QVariantMap appendLineBreak(const QString& draft);
  // Tab and Shift+Tab in an editor that would type a tab: the focus goes on to the next (or
  // previous) control of the window's tab chain. False when there is none to go to.
  Q_INVOKABLE static bool moveFocus(QQuickItem* from, bool forward);
  // "/" then a shortcut: no blank, at most 24 graphemes with the slash. The query (what
  // follows the slash), or undefined when the draft does not open the picker.
  Q_INVOKABLE static QVariant savedReplyQuery(const QString& draft);
  // A paste of a file or an image attaches the first item (a picture as "image.png");
  // false when the clipboard holds neither (or the composer takes no files now), so the text
  // paste goes on.
  Q_INVOKABLE static bool pasteFile(Composer* composer);
};
