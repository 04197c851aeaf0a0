// Apart from ChatText.cpp: the X11 headers that QGuiApplication brings in clash with Display.
#include "ChatText.h"

#include <QClipboard>
#include <QGuiApplication>

void ChatText::copy(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text);
}
