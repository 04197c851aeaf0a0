/*
 * Turns the loosely shaped address values of mail records into EmailAddress entries and supplies
 * the definitions behind the mail records. EmailAddress::list hands a JSON value to collect, which
 * walks nested arrays and passes texts on to EmailAddress::parse, while objects are read key by
 * key without parsing. EmailMessageView::from uses the same parser for the sender. Unusable input
 * adds no entry instead of raising an error, and duplicates are kept in the order found.
 */
#include "Core/Api/Records/Email.h"

#include "Core/Api/JSON.h"
#include "Services/Text.h"

VANTIK_DEFINE_RECORD(EmailThreadSummary)
VANTIK_DEFINE_RECORD(EmailAttachmentView)
VANTIK_DEFINE_RECORD(EmailMessageView)
VANTIK_DEFINE_RECORD_CODING(EmailThreadDetail)
VANTIK_DEFINE_RECORD_CODING(EmailThreadPage)
VANTIK_DEFINE_RECORD_CODING(MailboxConnection)
VANTIK_DEFINE_RECORD(StagedEmailAttachment)

namespace {

bool isSpaceOrBreak(QChar c) { return c.isSpace(); }

// Moves both ends inward while pred accepts the character. The second loop stops at begin, so a
// text that pred accepts entirely gives an empty string. The result is a copy and may outlive the
// view.
template <class Pred> QString trimmedBy(QStringView text, Pred pred) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && pred(text[begin]))
    ++begin;
  while (end > begin && pred(text[end - 1]))
    --end;
  return text.mid(begin, end - begin).toString();
}

QString trimAll(QStringView text) { return trimmedBy(text, isSpaceOrBreak); }

// Appends to out and never clears it, so the recursion over an array builds one flat list in
// element order.
void collect(const JSONValue& value, QList<EmailAddress>& out) {
  switch (value.kind()) {
  case JSONValue::Kind::string: {
    // The kind was just checked, which is what allows stringValue() to be dereferenced here.
    const QString text = trimAll(*value.stringValue());
    if (!text.isEmpty())
      out += EmailAddress::parse(text);
    return;
  }
  case JSONValue::Kind::array:
    for (const JSONValue& element : value.elements())
      collect(element, out);
    return;
  case JSONValue::Kind::object: {
    // "email" decides whenever it is there, even when it holds something unusable.
    const QStringList keys = value.keys();
    const QString key = keys.contains(QStringLiteral("email")) ? QStringLiteral("email") : QStringLiteral("address");
    if (!keys.contains(key))
      return;
    const std::optional<QString> raw = value.lookup(key)->stringValue();
    if (!raw)
      return;
    const QString email = trimAll(*raw);
    if (email.isEmpty())
      return;
    EmailAddress address{email, std::nullopt};
    if (keys.contains(QStringLiteral("name")))
      if (const std::optional<QString> name = value.lookup(u"name")->stringValue()) {
        const QString trimmed = trimAll(*name);
        if (!trimmed.isEmpty())
          address.name = trimmed;
      }
    out.append(std::move(address));
    return;
  }
  // Other kinds, such as numbers, hold no address and add nothing.
  default:
    return;
  }
}

} // namespace

QString EmailAddress::id() const { return email.toLower(); }

QString EmailAddress::display() const {
  if (name) {
    const QString trimmed = Text::trimSpacesAndTabs(*name);
    if (!trimmed.isEmpty())
      return trimmed;
  }
  return email;
}

QList<EmailAddress> EmailAddress::list(const std::optional<JSONValue>& value) {
  QList<EmailAddress> out;
  if (value)
    collect(*value, out);
  return out;
}

QList<EmailAddress> EmailAddress::parse(const QString& text) {
  QList<EmailAddress> out;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u',' && text[i] != u';' && text[i] != u'\n')
      continue;
    const QString piece = Text::trimSpacesAndTabs(QStringView(text).mid(start, i - start)).toString();
    // Moved on before any of the skips below, so that a dropped piece cannot leak into the next
    // one.
    start = i + 1;
    if (piece.isEmpty())
      continue;
    const qsizetype open = piece.lastIndexOf(u'<');
    const qsizetype close = piece.lastIndexOf(u'>');
    // Without a closed pair in this order the whole piece is kept as the address.
    if (open >= 0 && close >= 0 && open < close) {
      const QString email = Text::trimSpacesAndTabs(QStringView(piece).mid(open + 1, close - open - 1)).toString();
      // "Ann <>" has no address, so the name is dropped with it.
      if (email.isEmpty())
        continue;
      const QString name = trimmedBy(QStringView(piece).left(open), [](QChar c) { return c == u' ' || c == u'"'; });
      out.append(EmailAddress{email, name.isEmpty() ? std::nullopt : std::optional<QString>(name)});
    } else {
      out.append(EmailAddress{piece, std::nullopt});
    }
  }
  return out;
}

// Covers the same two members as operator==, letter case included, so equal addresses hash alike.
size_t qHash(const EmailAddress& address, size_t seed) noexcept {
  seed = qHash(address.email, seed);
  return address.name ? qHash(*address.name, seed ^ 0x9e3779b9u) : seed;
}

QString emailFolderRaw(EmailFolder folder) {
  switch (folder) {
  case EmailFolder::all:
    return QStringLiteral("all");
  case EmailFolder::unread:
    return QStringLiteral("unread");
  case EmailFolder::starred:
    return QStringLiteral("starred");
  }
  return {};
}

std::optional<EmailFolder> emailFolderFromRaw(const QString& raw) {
  // Searches allEmailFolders() through emailFolderRaw, so a new folder must be added to both to be
  // recognised here.
  for (EmailFolder f : allEmailFolders())
    if (emailFolderRaw(f) == raw)
      return f;
  return std::nullopt;
}

QList<EmailFolder> allEmailFolders() { return {EmailFolder::all, EmailFolder::unread, EmailFolder::starred}; }

EmailAddress EmailMessageView::from() const {
  const QString raw = fromAddress.value_or(QString());
  const QList<EmailAddress> found = EmailAddress::parse(raw);
  if (!found.isEmpty())
    return found.first();
  // Reached when parse found nothing, as for a missing, blank or separator-only sender. The email
  // may then be empty.
  return EmailAddress{raw, std::nullopt};
}
