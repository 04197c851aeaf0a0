#pragma once

#include "Core/Api/Records/Contact.h"
#include "Core/Api/Records/VisitorProfile.h"
#include "Core/Localization/Strings.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// A contact as the list and the profile show it: the record, its visitor profile, the
// display name (the anonymous "Visitor <code> from <place>" when it has no real name) and
// the location line. Identified by the contact's id.
struct ContactItem {
  Contact contact;
  std::optional<VisitorProfile> profile;
  QString name;
  QString location;

  ContactItem(Contact contact, std::optional<VisitorProfile> profile, const Strings& strings);

  const QString& id() const { return contact.id; }
  // The row's second line: the e-mail, else the phone, else the company (each only when
  // present; a present but empty e-mail gives an empty line).
  QString detailLine() const;
  // The first non-empty of the metadata strings "company", "org" and "organization".
  std::optional<QString> organization() const;
  // Whether a search text (already trimmed, not empty) finds this contact, letter case
  // ignored by the interface language's rules.
  bool matches(const QString& query, Language language) const;
  // The same for a text already lowered by foldQuery() in the language the item was built in:
  // one pass over a kept text, no case mapping per contact and key.
  bool matchesFolded(const QString& folded) const { return searchText.contains(folded); }
  static QString foldQuery(const QString& query, Language language);
  Language searchLanguage() const { return searchLanguage_; }

  // The QML form: the contact's fields (camelCase) with "name", "location", "detailLine",
  // "os", "countryCode" and the visitor "profile" when there is one; its texts cut as
  // ContactShown cuts them.
  QVariantMap toVariant() const;
  // The same over the contact's own encoded shown form (JSON::encode(ContactShown::contact(
  // contact)) as a map), when the caller has it already.
  QVariantMap toVariant(QVariantMap encodedContact) const;

  friend bool operator==(const ContactItem&, const ContactItem&) = default;

private:
  // The searched fields in the language's lower case, each after a NUL (which no query holds,
  // so a match never spans two fields); rebuilt with the item.
  QString searchText;
  Language searchLanguage_;
};
size_t qHash(const ContactItem& item, size_t seed = 0) noexcept;

// The tabs of a contact's profile.
enum class ContactTab { overview, chats, calls, notes };
QString contactTabRaw(ContactTab tab);
std::optional<ContactTab> contactTabFromRaw(const QString& raw);
QList<ContactTab> allContactTabs();
