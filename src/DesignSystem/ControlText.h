#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The text rules of the small controls, where a test can see them.
class ControlText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  using QObject::QObject;

  // CountBadge: "" below 1; else min(count, 999) in the language's digits, "+" from 1000.
  Q_INVOKABLE static QString badge(qint64 count, const QString& language);
  // SectionLabel: upper case by the Unicode rules, the same in every language.
  Q_INVOKABLE static QString caption(const QString& text) { return text.toUpper(); }
  // ChoiceList: whether a title contains the query, ignoring case under the user's locale;
  // marks count and the query is not trimmed. An empty query matches everything.
  Q_INVOKABLE static bool matches(const QString& title, const QString& query);

  // The link as a URL when it parses and its scheme is exactly "https"; nothing otherwise.
  static std::optional<QUrl> httpsLink(const QString& text);
  // Opens an https link with the desktop's handler; any other link does nothing. True when
  // it was handed over.
  Q_INVOKABLE static bool openHttps(const QString& text);
};
