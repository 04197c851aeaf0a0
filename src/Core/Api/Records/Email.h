#pragma once

#include "Core/Api/RecordFields.h"

#include <QStringList>

// The linked mailbox's records. They are only ever read from the server: none of them is
// cached, and the send request spells its attachment entries out itself.

// An address with an optional display name, as found in a free-form address value or typed
// into an address field. The address is kept exactly as found: its form is not checked.
struct EmailAddress {
  QString email;
  std::optional<QString> name;

  // The address lower-cased: addresses that differ only in letter case share it.
  QString id() const;
  // The name trimmed of spaces and tabs when that is not empty, else the address.
  QString display() const;

  // Every address in a participants, to, cc or bcc value: texts are parsed, arrays
  // flattened in order, objects read by their "email" (else "address") and "name".
  static QList<EmailAddress> list(const std::optional<JSONValue>& value);
  // Every address in a text: pieces split at ",", ";" and line feeds, each either
  // `Name <address>` or a bare address. No quoting is honoured.
  static QList<EmailAddress> parse(const QString& text);

  // Exact comparison, letter case included.
  friend bool operator==(const EmailAddress& a, const EmailAddress& b) {
    return a.email == b.email && a.name == b.name;
  }
};
size_t qHash(const EmailAddress& address, size_t seed = 0) noexcept;

// The folder choice of the thread list, in listing order.
enum class EmailFolder { all, unread, starred };
QString emailFolderRaw(EmailFolder folder);
// Exactly "all", "unread" or "starred".
std::optional<EmailFolder> emailFolderFromRaw(const QString& raw);
QList<EmailFolder> allEmailFolders();

// One thread of the thread list. Every field but the id is read tolerantly.
struct EmailThreadSummary {
  QString id;
  std::optional<QString> provider;
  std::optional<QString> subject;
  std::optional<JSONValue> participantsRaw; // read with EmailAddress::list
  std::optional<QDateTime> lastMessageAt;
  std::optional<bool> isRead;    // missing counts as read
  std::optional<bool> isStarred; // missing counts as not starred
  std::optional<QStringList> labels;
  std::optional<QString> lastMessageSnippet;

  static constexpr auto fields() {
    using S = EmailThreadSummary;
    return std::tuple{JSON::required("id", &S::id),
                      JSON::tolerant("provider", &S::provider),
                      JSON::tolerant("subject", &S::subject),
                      JSON::tolerant("participants", &S::participantsRaw),
                      JSON::tolerant("lastMessageAt", &S::lastMessageAt),
                      JSON::tolerant("isRead", &S::isRead),
                      JSON::tolerant("isStarred", &S::isStarred),
                      JSON::tolerant("labels", &S::labels),
                      JSON::tolerant("lastMessageSnippet", &S::lastMessageSnippet)};
  }
  VANTIK_RECORD(EmailThreadSummary)
};

// One attachment of a message; its id is also the key of its bytes in the file cache.
struct EmailAttachmentView {
  QString id;
  std::optional<QString> filename;
  std::optional<QString> contentType;
  std::optional<qint64> sizeBytes;
  std::optional<QString> contentId; // what "cid:" references in an HTML body point to
  std::optional<QString> url;
  std::optional<QString> downloadPath;

  static constexpr auto fields() {
    using A = EmailAttachmentView;
    return std::tuple{JSON::required("id", &A::id),
                      JSON::optional("filename", &A::filename),
                      JSON::optional("contentType", &A::contentType),
                      JSON::lenient<LenientValue::Int64>("sizeBytes", &A::sizeBytes),
                      JSON::optional("contentId", &A::contentId),
                      JSON::optional("url", &A::url),
                      JSON::optional("downloadPath", &A::downloadPath)};
  }
  VANTIK_RECORD(EmailAttachmentView)
};

// One message of a thread, sent or received. Every field but the id is read tolerantly.
struct EmailMessageView {
  QString id;
  std::optional<QString> direction; // "outbound": the mailbox sent it
  std::optional<QString> fromAddress;
  std::optional<JSONValue> toRaw;
  std::optional<JSONValue> ccRaw;
  std::optional<JSONValue> bccRaw;
  std::optional<QString> textBody;
  std::optional<QString> htmlBody;
  std::optional<QString> snippet;
  std::optional<bool> isRead;
  std::optional<QString> deliveryStatus; // "queued", "failed", ...
  std::optional<QString> deliveryError;
  std::optional<QDateTime> sentAt;
  std::optional<QList<EmailAttachmentView>> attachments; // one bad entry drops the list

  // The first address parsed from fromAddress, else fromAddress itself without a name.
  EmailAddress from() const;

  static constexpr auto fields() {
    using M = EmailMessageView;
    return std::tuple{JSON::required("id", &M::id),
                      JSON::tolerant("direction", &M::direction),
                      JSON::tolerant("fromAddress", &M::fromAddress),
                      JSON::tolerant("toAddresses", &M::toRaw),
                      JSON::tolerant("ccAddresses", &M::ccRaw),
                      JSON::tolerant("bccAddresses", &M::bccRaw),
                      JSON::tolerant("textBody", &M::textBody),
                      JSON::tolerant("htmlBody", &M::htmlBody),
                      JSON::tolerant("snippet", &M::snippet),
                      JSON::tolerant("isRead", &M::isRead),
                      JSON::tolerant("deliveryStatus", &M::deliveryStatus),
                      JSON::tolerant("deliveryError", &M::deliveryError),
                      JSON::tolerant("sentAt", &M::sentAt),
                      JSON::tolerant("attachments", &M::attachments)};
  }
  VANTIK_RECORD(EmailMessageView)
};

// One thread with its messages.
struct EmailThreadDetail {
  std::optional<EmailThreadSummary> thread;
  std::optional<QList<EmailMessageView>> messages;

  static constexpr auto fields() {
    using D = EmailThreadDetail;
    return std::tuple{JSON::optional("thread", &D::thread), JSON::optional("messages", &D::messages)};
  }
  VANTIK_RECORD_CODING(EmailThreadDetail)
};

// One page of the thread list; nextBefore asks for the next older page.
struct EmailThreadPage {
  std::optional<QList<EmailThreadSummary>> threads;
  std::optional<QString> nextBefore;

  static constexpr auto fields() {
    using P = EmailThreadPage;
    return std::tuple{JSON::optional("threads", &P::threads), JSON::optional("nextBefore", &P::nextBefore)};
  }
  VANTIK_RECORD_CODING(EmailThreadPage)
};

// The workspace's linked mailbox as the server reports it.
struct MailboxConnection {
  std::optional<bool> connected;
  std::optional<QString> emailAddress;
  std::optional<QString> status;

  static constexpr auto fields() {
    using C = MailboxConnection;
    return std::tuple{JSON::optional("connected", &C::connected), JSON::optional("emailAddress", &C::emailAddress),
                      JSON::optional("status", &C::status)};
  }
  VANTIK_RECORD_CODING(MailboxConnection)
};

// A file uploaded ahead of sending; a send refers to it instead of carrying the bytes.
struct StagedEmailAttachment {
  QString storageKey;
  QString filename;
  QString contentType;
  std::optional<qint64> sizeBytes;

  static constexpr auto fields() {
    using A = StagedEmailAttachment;
    return std::tuple{JSON::required("storageKey", &A::storageKey), JSON::required("filename", &A::filename),
                      JSON::required("contentType", &A::contentType),
                      JSON::lenient<LenientValue::Int64>("sizeBytes", &A::sizeBytes)};
  }
  VANTIK_RECORD(StagedEmailAttachment)
};
