#pragma once

#include "Core/Api/Records/Email.h"
#include "Core/Localization/Strings.h"

#include <QSet>
#include <QString>

// The mail reader's page: a whole thread as one HTML document, one collapsible card per
// message (oldest first, the last one open), with the sender's avatar, recipients, time,
// the body (the message's own HTML, sanitised, on a white sheet; or its text with web
// addresses linked), attachment chips linking to "lumora-attachment://<id>" and the
// sending state. The page runs no script and loads nothing but the inline images its
// messages carry, which its Content-Security-Policy names one by one.
//
// Pure functions: the same thread, palette and strings give the same text, character for
// character, so the web view can skip reloading an unchanged page.
namespace EmailHTML {

QString page(const EmailThreadDetail& detail, bool dark, const Strings& strings);

// The text of an HTML body (markup dropped, character references decoded, blocks on lines
// of their own), for the quoted block of a forward.
QString plainText(const QString& html);

// Exposed for tests: "cid:" references replaced by the https address of the attachment
// with that content id; `placed` gets the ids of the attachments shown inline.
struct Inlined {
  QString html;
  QSet<QString> placed;
  QSet<QString> images; // the addresses put in
};
Inlined inlineImages(const QString& html, const QList<EmailAttachmentView>& attachments);
// The address as a Content-Security-Policy source (an https address without its query),
// or nothing when it cannot stand in one.
std::optional<QString> policySource(const QString& url);

} // namespace EmailHTML
