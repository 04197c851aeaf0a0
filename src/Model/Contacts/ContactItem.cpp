/*
 * Turns a contact and its visitor profile into what a row and the profile page show, worked out
 * once in the constructor: the name comes first because the kept search text includes it.
 * matches() uses that kept text when it can and otherwise tests field by field. toVariant() lays
 * the display values, cut to length, over the encoded contact. The tab functions at the end map
 * tabs to raw texts and back.
 */
#include "ContactItem.h"

#include "ContactShown.h"

#include "Core/Api/JSON.h"
#include "Core/Inbox/Display.h"
#include "Services/Text.h"

#include "Model/Common/TextMatch.h"

namespace {

bool hasText(const std::optional<QString>& s) { return s && !Text::trimBlanks(*s).isEmpty(); }

QString anonymousName(const Contact& c, const std::optional<VisitorProfile>& profile, const Strings& strings) {
  // A visitorCode that is present but empty still wins over the metadata code; the name then falls
  // back to the code made from the id.
  const std::optional<QString> code = c.visitorCode ? c.visitorCode : c.metaString(u"anon_code");
  QString text;
  if (code && !code->isEmpty())
    text = Text::trimBlanks(*code);
  else
    text = c.id.isEmpty() ? QStringLiteral("----") : Display::legacyCode(c.id);
  const QString wrapped = Display::isolated(text);

  const std::optional<VisitorGeo> geo = profile ? profile->geo : std::nullopt;
  const bool iran = geo && geo->countryCode && Text::trimBlanks(*geo->countryCode).toUpper() == QLatin1String("IR");
  // With the country code "IR", also when written "ir ", the region is the place, otherwise the
  // city. A missing one is not replaced by the other: the name is then built without a place.
  const std::optional<QString> raw = geo ? (iran ? geo->region : geo->city) : std::nullopt;
  const QString place = raw ? Text::trimBlanks(*raw) : QString();
  if (place.isEmpty())
    return strings.get(QStringLiteral("visitorAnonymous"), {{QStringLiteral("code"), wrapped}});
  if (iran)
    return strings.get(QStringLiteral("visitorAnonymousFromRegion"),
                       {{QStringLiteral("code"), wrapped}, {QStringLiteral("region"), Display::isolated(place)}});
  return strings.get(QStringLiteral("visitorAnonymousFromCity"),
                     {{QStringLiteral("code"), wrapped}, {QStringLiteral("city"), Display::isolated(place)}});
}

QString locationOf(const std::optional<VisitorProfile>& profile, Language language) {
  if (!profile || !profile->geo)
    return {};
  QStringList parts;
  for (const std::optional<QString>& part : {profile->geo->city, profile->geo->country})
    if (hasText(part))
      parts.append(*part);
  // Persian joins the parts with its own comma, U+060C. A single part gets no separator.
  return parts.join(language == Language::fa ? QStringLiteral("\u060C ") : QStringLiteral(", "));
}

bool contains(const std::optional<QString>& field, const QString& query, Language language) {
  return field && TextMatch::contains(*field, query, language);
}

} // namespace

ContactItem::ContactItem(Contact c, std::optional<VisitorProfile> p, const Strings& strings)
    : contact(std::move(c)), profile(std::move(p)) {
  const QString own = contact.name.value_or(QString()).trimmed();
  // A stored name of "visitor", in whatever letter case, counts as no name and gives way to the
  // anonymous one.
  if (!own.isEmpty() && own.toLower() != QLatin1String("visitor"))
    name = own;
  else
    name = anonymousName(contact, profile, strings);
  location = locationOf(profile, strings.language());
  searchLanguage_ = strings.language();
  QString text;
  // These are the same fields that matches() tests one by one in its slower branch. A field added
  // to the search has to go into both places, or the result would depend on the branch taken.
  for (const std::optional<QString>& field :
       {std::optional<QString>(name), contact.email, contact.phone, contact.visitorCode, organization()})
    if (field)
      text += QChar(0) + *field;
  searchText = TextMatch::fold(text, searchLanguage_);
}

QString ContactItem::foldQuery(const QString& query, Language language) { return TextMatch::fold(query, language); }

std::optional<QString> ContactItem::organization() const {
  for (const char16_t* key : {u"company", u"org", u"organization"})
    if (std::optional<QString> v = contact.metaString(QStringView(key)))
      return v;
  return std::nullopt;
}

QString ContactItem::detailLine() const {
  if (contact.email)
    return *contact.email;
  if (contact.phone)
    return *contact.phone;
  return organization().value_or(QString());
}

bool ContactItem::matches(const QString& query, Language language) const {
  // The kept text was folded by one language's rules and uses NUL as its separator. A query in
  // another language, or one holding a NUL that could match across two fields, therefore goes
  // through the fields singly.
  if (language == searchLanguage_ && !query.contains(QChar(0)))
    return matchesFolded(foldQuery(query, language));
  return contains(name, query, language) || contains(contact.email, query, language) ||
         contains(contact.phone, query, language) || contains(contact.visitorCode, query, language) ||
         contains(organization(), query, language);
}

QVariantMap ContactItem::toVariant() const {
  return toVariant(JSON::encode(ContactShown::contact(contact)).toVariant().toMap());
}

QVariantMap ContactItem::toVariant(QVariantMap encodedContact) const {
  using ContactShown::line;
  QVariantMap m = std::move(encodedContact);
  // insert() replaces, so the display name takes the place of a "name" in the encoded contact. The
  // record's own name goes under "contactName".
  m.insert(QStringLiteral("name"), line(name));
  m.insert(QStringLiteral("contactName"), contact.name ? QVariant(line(*contact.name)) : QVariant());
  m.insert(QStringLiteral("location"), line(location));
  m.insert(QStringLiteral("detailLine"), line(detailLine()));
  const std::optional<VisitorDevice> device = profile ? profile->device : std::nullopt;
  const std::optional<VisitorGeo> geo = profile ? profile->geo : std::nullopt;
  m.insert(QStringLiteral("os"), device && device->os ? QVariant(line(*device->os)) : QVariant());
  m.insert(QStringLiteral("countryCode"), geo && geo->countryCode ? QVariant(line(*geo->countryCode)) : QVariant());
  if (profile)
    m.insert(QStringLiteral("profile"), JSON::encode(ContactShown::profile(*profile)).toVariant());
  return m;
}

// Leaves out the search text and its language, which equality does compare. That is allowed, as
// equal items still get equal hashes; items that differ only there merely collide.
size_t qHash(const ContactItem& item, size_t seed) noexcept {
  seed = qHash(item.contact, seed);
  seed = qHashMulti(seed, item.profile.has_value());
  if (item.profile)
    seed = qHash(*item.profile, seed);
  return qHashMulti(seed, item.name, item.location);
}

QString contactTabRaw(ContactTab tab) {
  switch (tab) {
  case ContactTab::overview:
    // The overview tab leaves the switch for the return below it, which also answers for a value
    // outside the enum.
    break;
  case ContactTab::chats:
    return QStringLiteral("chats");
  case ContactTab::calls:
    return QStringLiteral("calls");
  case ContactTab::notes:
    return QStringLiteral("notes");
  }
  return QStringLiteral("overview");
}

std::optional<ContactTab> contactTabFromRaw(const QString& raw) {
  // Compares with the texts contactTabRaw() gives, so both directions stay in step. The match is
  // case-sensitive, and a tab left out of allContactTabs() would not be found.
  for (ContactTab t : allContactTabs())
    if (contactTabRaw(t) == raw)
      return t;
  return std::nullopt;
}

QList<ContactTab> allContactTabs() {
  return {ContactTab::overview, ContactTab::chats, ContactTab::calls, ContactTab::notes};
}
