// A contact as listed: its display name (real or anonymous, with the code and the place),
// its location line, what a search finds, the texts its forms for the views hold, the profile
// tabs and the e-mail link.
#include "ContactActions.h"
#include "ContactItem.h"
#include "ContactListModel.h"
#include "ContactShown.h"
#include "Core/Api/JSON.h"
#include "Core/Inbox/Display.h"
#include "Platform/SystemOpener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// The Unicode marks that open and close an isolated run of text. Inside them a value takes its own
// direction, so a Latin code in a Persian sentence does not reorder the words around it.
const QString fsi = QStringLiteral("\u2068");
const QString pdi = QStringLiteral("\u2069");
// Wraps an expected value the way the display name wraps the code and the place it inserts.
QString iso(const QString& s) { return fsi + s + pdi; }

// Decodes a contact from JSON written with single quotes, which keeps the rows readable. Every
// apostrophe becomes a double quote, so no value in these texts may contain one.
Contact contact(const QString& json) {
  QString text = json;
  text.replace(QLatin1Char('\''), QLatin1Char('"'));
  const std::optional<Contact> c = JSON::tryDecode<Contact>(text.toUtf8());
  // A text that does not decode is a mistake in the test data, so the whole run is aborted instead
  // of failing one row.
  if (!c)
    qFatal("bad contact %s", qPrintable(text));
  return *c;
}

// Builds a profile with a place and no device. The country's name comes last and may be left out,
// because only the location line needs it; the display name goes by the code.
std::optional<VisitorProfile> profile(std::optional<QString> countryCode, std::optional<QString> city,
                                      std::optional<QString> region, std::optional<QString> country = {}) {
  VisitorGeo g;
  g.countryCode = std::move(countryCode);
  g.city = std::move(city);
  g.region = std::move(region);
  g.country = std::move(country);
  return VisitorProfile{g, std::nullopt};
}

class RecordingOpener final : public SystemOpener {
public:
  QList<QUrl> urls;
  bool openFile(const QString&) override { return false; }
  // Records the link and reports success, so sending can be checked without a mail program.
  bool openUrl(const QUrl& url) override {
    urls.append(url);
    return true;
  }
};
} // namespace

using Profile = std::optional<VisitorProfile>;
// Test columns travel as QVariant, which needs both types to be known to the meta-type system.
Q_DECLARE_METATYPE(Profile)
Q_DECLARE_METATYPE(Language)

class ContactItemsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // An empty key marks a real name, and the code column then holds the whole expected name. The
  // word "legacy" in that column stands for the code worked out from the contact's id.
  void displayName_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("place");
    const Profile none;
    // The doubled backslash leaves an escape for the JSON decoder, so the name really ends in a
    // line break, which is trimmed with the leading blanks.
    QTest::newRow("real name") << "{'id':'c1','name':'  Maryam Rahimi\\n'}" << none << ""
                               << "Maryam Rahimi"
                               << "";
    // Only the bare word counts as a placeholder; a name that merely begins with it is kept as a
    // real one.
    QTest::newRow("a name like Visitor 2") << "{'id':'c1','name':'Visitor 2'}" << none << ""
                                           << "Visitor 2"
                                           << "";
    // The word is recognised after trimming and without regard to case, and the contact is then
    // treated as having no name.
    QTest::newRow("visitor in any case") << "{'id':'c1','name':' vIsItOr ','visitor_code':'V-1'}" << none
                                         << "visitorAnonymous"
                                         << "V-1"
                                         << "";
    QTest::newRow("code trimmed of blanks") << "{'id':'c1','visitor_code':' \\tV-2 '}" << none << "visitorAnonymous"
                                            << "V-2"
                                            << "";
    QTest::newRow("metadata code") << "{'id':'c1','metadata':{'anon_code':'  ab12  '}}" << none << "visitorAnonymous"
                                   << "ab12"
                                   << "";
    QTest::newRow("camelCase metadata code")
        << "{'id':'c1','metadata':{'anonCode':'cd34'}}" << none << "visitorAnonymous"
        << "cd34"
        << "";
    // A code that is present but empty still counts as given, so "ab12" is not used and the name
    // falls back to the code made from the id.
    QTest::newRow("empty code beats metadata")
        << "{'id':'c1','visitor_code':'','metadata':{'anon_code':'ab12'}}" << none << "visitorAnonymous"
        << "legacy"
        << "";
    QTest::newRow("no code at all") << "{'id':'c1'}" << none << "visitorAnonymous"
                                    << "legacy"
                                    << "";
    // With no id to make a code from, the name shows four dashes.
    QTest::newRow("empty id") << "{'id':''}" << none << "visitorAnonymous"
                              << "----"
                              << "";
    // The country code is trimmed and compared in any case, so " ir " counts as Iran. There the
    // region is named, and Karaj is ignored.
    QTest::newRow("Iran: the region") << "{'id':'c1','visitor_code':'V'}"
                                      << profile(QStringLiteral(" ir "), QStringLiteral("Karaj"),
                                                 QStringLiteral("Alborz"))
                                      << "visitorAnonymousFromRegion"
                                      << "V"
                                      << "Alborz";
    // The city does not step in for a missing region here; the name simply has no place.
    QTest::newRow("Iran without a region")
        << "{'id':'c1','visitor_code':'V'}" << profile(QStringLiteral("IR"), QStringLiteral("Karaj"), std::nullopt)
        << "visitorAnonymous"
        << "V"
        << "";
    // Everywhere else the city is used, trimmed to "Berlin", even though a region is known.
    QTest::newRow("elsewhere: the city") << "{'id':'c1','visitor_code':'V'}"
                                         << profile(QStringLiteral("DE"), QStringLiteral(" Berlin "),
                                                    QStringLiteral("Berlin State"))
                                         << "visitorAnonymousFromCity"
                                         << "V"
                                         << "Berlin";
    QTest::newRow("no country: the city")
        << "{'id':'c1','visitor_code':'V'}" << profile(std::nullopt, QStringLiteral("Lyon"), std::nullopt)
        << "visitorAnonymousFromCity"
        << "V"
        << "Lyon";
    // A city of blanks counts as none, so the key without a place is chosen instead of one with an
    // empty gap.
    QTest::newRow("a blank city") << "{'id':'c1','visitor_code':'V'}"
                                  << profile(QStringLiteral("FR"), QStringLiteral("  "), std::nullopt)
                                  << "visitorAnonymous"
                                  << "V"
                                  << "";
  }
  void displayName() {
    QFETCH(QString, json);
    QFETCH(Profile, profile);
    QFETCH(QString, key);
    QFETCH(QString, code);
    QFETCH(QString, place);
    const Strings en(Language::en);
    const Contact c = contact(json);
    const ContactItem item(c, profile, en);
    // A real name is shown as it is, with no sentence and no isolating marks around it.
    if (key.isEmpty()) {
      QCOMPARE(item.name, code);
      return;
    }
    // Worked out here because it depends on the decoded contact's id, which the data row does not
    // have.
    if (code == QLatin1String("legacy"))
      code = Display::legacyCode(c.id);
    // The ending of the key decides which place the sentence takes: "...FromRegion" gets a region,
    // "...FromCity" a city, and the plain key only the code.
    QVariantHash args{{QStringLiteral("code"), iso(code)}};
    if (key.endsWith(QLatin1String("Region")))
      args.insert(QStringLiteral("region"), iso(place));
    else if (key.endsWith(QLatin1String("City")))
      args.insert(QStringLiteral("city"), iso(place));
    QCOMPARE(item.name, en.get(key, args));
  }

  void location_data() {
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("location");
    const Profile paris =
        profile(QStringLiteral("FR"), QStringLiteral("Paris"), QStringLiteral("IDF"), QStringLiteral("France"));
    QTest::newRow("english") << paris << Language(Language::en) << "Paris, France";
    QTest::newRow("turkish") << paris << Language(Language::tr) << "Paris, France";
    // Persian separates the two parts with its own comma, U+060C; the other two languages use the
    // Latin one.
    QTest::newRow("persian") << paris << Language(Language::fa) << "Paris\u060C France";
    QTest::newRow("blank city") << profile(QStringLiteral("FR"), QStringLiteral(" \t"), std::nullopt,
                                           QStringLiteral("France"))
                                << Language(Language::en) << "France";
    // Blanks only decide whether a part is left out. A part that is kept goes in unchanged, so "
    // Rome" and "Italy " give " Rome, Italy ".
    QTest::newRow("kept untrimmed") << profile(std::nullopt, QStringLiteral(" Rome"), std::nullopt,
                                               QStringLiteral("Italy "))
                                    << Language(Language::en) << " Rome, Italy ";
    // Unlike the display name, which names the region for Iran, this line uses only city and
    // country and stays empty here.
    QTest::newRow("never the region") << profile(QStringLiteral("IR"), std::nullopt, QStringLiteral("Fars"))
                                      << Language(Language::en) << "";
    QTest::newRow("no profile") << Profile() << Language(Language::en) << "";
    // A profile may exist without a place; it must give the same empty line as no profile at all.
    QTest::newRow("no geo") << Profile(VisitorProfile{}) << Language(Language::en) << "";
  }
  void location() {
    QFETCH(Profile, profile);
    QFETCH(Language, language);
    QFETCH(QString, location);
    QCOMPARE(ContactItem(contact(QStringLiteral("{'id':'c1','name':'A'}")), profile, Strings(language)).location,
             location);
  }

  void search_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    // One contact with every searchable field filled, each with a different value, so that a hit
    // can be traced to a single field.
    const QString full = QStringLiteral("{'id':'c1','name':'Maryam Rahimi','email':'m.r@example.com',"
                                        "'phone':'+98 912','visitor_code':'V-3A10','metadata':{'company':'Parsian'}}");
    QTest::newRow("name, other case") << full << "RAHIMI" << true;
    QTest::newRow("e-mail") << full << "example.COM" << true;
    QTest::newRow("phone") << full << "912" << true;
    // The query may sit in the middle of a value: "3a1" is found inside "V-3A10".
    QTest::newRow("visitor code") << full << "3a1" << true;
    QTest::newRow("company") << full << "parsian" << true;
    QTest::newRow("nothing") << full << "zzz" << false;
    // There is no name, e-mail or visitor code here; the code from the metadata is what makes the
    // contact findable.
    QTest::newRow("anonymous name by its code") << "{'id':'c1','metadata':{'anon_code':'Q-77'}}"
                                                << "q-77" << true;
    QTest::newRow("org when no company") << "{'id':'c1','name':'A','metadata':{'org':'Acme'}}"
                                         << "acme" << true;
    QTest::newRow("camelCase organization") << "{'id':'c1','name':'A','metadata':{'organization':'Initech'}}"
                                            << "init" << true;
    // Only the first organisation found is searched. "Globex" is used, so "Acme" behind it is not
    // found.
    QTest::newRow("org behind a company") << "{'id':'c1','name':'A','metadata':{'company':'Globex','org':'Acme'}}"
                                          << "acme" << false;
    // A blank company does not count as one, and the next key is tried.
    QTest::newRow("org behind a blank company") << "{'id':'c1','name':'A','metadata':{'company':'  ','org':'Acme'}}"
                                                << "acme" << true;
  }
  void search() {
    QFETCH(QString, json);
    QFETCH(QString, query);
    QFETCH(bool, found);
    QCOMPARE(ContactItem(contact(json), std::nullopt, Strings(Language::en)).matches(query, Language::en), found);
  }

  // Letter case follows the interface language: the item keeps its text lowered in the
  // language it was built in; asked in another one it is lowered again by that one's rules.
  // A match never runs from one field into the next.
  void searchLetterCase_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Language>("built");
    QTest::addColumn<Language>("asked");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    const QString isik = QStringLiteral("I\u015eIK Y\u0131lmaz"); // IŞIK Yılmaz
    const QString lower = QStringLiteral("\u0131\u015f\u0131k");  // ışık
    QTest::newRow("Turkish dotless i") << isik << Language(Language::tr) << Language(Language::tr) << lower << true;
    QTest::newRow("English has no dotless i")
        << isik << Language(Language::en) << Language(Language::en) << lower << false;
    QTest::newRow("built in English, asked in Turkish")
        << isik << Language(Language::en) << Language(Language::tr) << lower << true;
    QTest::newRow("Turkish capital of a dotless one")
        << QStringLiteral("y\u0131lmaz") << Language(Language::tr) << Language(Language::tr) << "YILMAZ" << true;
    // The name and the e-mail follow each other as "maryam" and "m.r@...". If the fields were
    // joined by a blank, this query would wrongly match.
    QTest::newRow("across two fields") << "Maryam" << Language(Language::en) << Language(Language::en) << "maryam m.r"
                                       << false;
  }
  void searchLetterCase() {
    QFETCH(QString, name);
    QFETCH(Language, built);
    QFETCH(Language, asked);
    QFETCH(QString, query);
    QFETCH(bool, found);
    QJsonObject json{{"id", "c1"}, {"name", name}, {"email", "m.r@example.com"}};
    const Contact c = JSON::tryDecode<Contact>(QJsonDocument(json).toJson()).value();
    const ContactItem item(c, std::nullopt, Strings(built));
    QCOMPARE(item.matches(query, asked), found);
    // The folded form takes a query that is already lowered and compares it with the text stored
    // at construction, so both must come from the same language.
    if (built == asked)
      QCOMPARE(item.matchesFolded(ContactItem::foldQuery(query, asked)), found);
  }

  // The order is e-mail, phone, company, then organisation. The first one present wins.
  void detailLine_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("line");
    QTest::newRow("e-mail first") << "{'id':'c','email':'a@b','phone':'1'}"
                                  << "a@b";
    // Present but empty is enough to win, so the line stays blank although there is a phone
    // number.
    QTest::newRow("an empty e-mail hides the phone") << "{'id':'c','email':'','phone':'1'}"
                                                     << "";
    QTest::newRow("phone") << "{'id':'c','phone':'1','metadata':{'company':'X'}}"
                           << "1";
    // The company is trimmed before it is shown.
    QTest::newRow("company") << "{'id':'c','metadata':{'company':' X '}}"
                             << "X";
    QTest::newRow("org") << "{'id':'c','metadata':{'org':'Y'}}"
                         << "Y";
    QTest::newRow("nothing") << "{'id':'c'}"
                             << "";
  }
  void detailLine() {
    QFETCH(QString, json);
    QFETCH(QString, line);
    QCOMPARE(ContactItem(contact(json), std::nullopt, Strings(Language::en)).detailLine(), line);
  }

  // What the views get of each text: short ones as they are; a long one cut to a line's worth
  // (the notes to a few lines') at a character's start, a surrogate pair or a letter with its
  // marks never split, "…" after the cut; the item keeps the whole texts.
  void shownTexts_data() {
    QTest::addColumn<QString>("text");
    const QString persian = QStringLiteral("\u0633\u0644\u0627\u0645");
    QTest::newRow("short") << QStringLiteral("Maryam Rahimi");
    QTest::newRow("short right to left") << persian;
    QTest::newRow("a megabyte") << QString(1 << 20, u'W');
    // Four letters repeated 262,144 times, which makes the same 1,048,576 characters as the row
    // above.
    QTest::newRow("right to left, a megabyte") << persian.repeated(1 << 18);
    // The single letter in front shifts every surrogate pair to an odd position, so a cut at an
    // even length would fall inside one.
    QTest::newRow("pairs across the cut") << QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(4000);
    // Each letter is followed by two marks, so after the first character only every third position
    // is a place to cut.
    QTest::newRow("marks across the cut") << QStringLiteral("a") + QStringLiteral("\u0628\u064E\u0651").repeated(3000);
    // Each group is five units: two pairs with a joiner between them. The cut may fall neither
    // before nor after the joiner, as either would break the picture apart.
    QTest::newRow("joined emoji across the cut")
        << QStringLiteral("ab") + QStringLiteral("\U0001F469\u200D\U0001F4BB").repeated(2000);
  }
  void shownTexts() {
    QFETCH(QString, text);
    // A text of exactly the limit is still unchanged. A longer one may use the limit plus one for
    // the ellipsis, and may lose up to 32 units by stepping back to a character's start. For a
    // limit of 100, that allows a length of 68 to 101.
    const auto cutRight = [&](const QString& shown, qsizetype limit) {
      if (text.size() <= limit)
        return shown == text;
      if (!shown.endsWith(QChar(0x2026)) || shown.size() > limit + 1 || shown.size() < limit - 32)
        return false;
      const QString kept = shown.chopped(1);
      // The first unit left out. The index is in range, because at most "limit" units are kept and
      // the text is longer than that.
      const QChar next = text.at(kept.size());
      // The kept part must be a true beginning of the text, and neither side of the cut may belong
      // to a character that continues on the other.
      return text.startsWith(kept) && !next.isLowSurrogate() && next.category() != QChar::Mark_NonSpacing &&
             next != QChar(0x200D) && (kept.isEmpty() || kept.back() != QChar(0x200D));
    };
    // The same text goes into every field, so one check serves all of them, and a field that was
    // passed on uncut stands out.
    VisitorGeo geo;
    geo.city = text;
    VisitorDevice device;
    device.os = text;
    Contact c;
    c.id = QStringLiteral("ct-1");
    c.name = text;
    c.email = text;
    c.phone = text;
    c.visitorCode = text;
    c.notes = text;
    // The long tag comes first, since that is the one checked below.
    c.tags = QStringList{text, QStringLiteral("vip")};
    // The array inside the metadata shows that the cut also reaches nested values, not just the
    // top level.
    c.metadata = JSONValue::fromJson(
        QJsonObject{{QStringLiteral("company"), text}, {QStringLiteral("deeper"), QJsonArray{text}}});
    const ContactItem item(c, VisitorProfile{geo, device}, Strings(Language::fa));
    const QVariantMap form = item.toVariant();
    // With only a city in the place, the location is the text itself, and the detail line is the
    // e-mail, so both can be checked the same way.
    for (const char* key : {"name", "contactName", "email", "phone", "visitorCode", "location", "detailLine", "os"})
      QVERIFY2(cutRight(form.value(QString::fromLatin1(key)).toString(), Text::kLineLength), key);
    QVERIFY(cutRight(form.value(QStringLiteral("notes")).toString(), ContactShown::kNotesLength));
    QVERIFY(cutRight(form.value(QStringLiteral("tags")).toStringList().first(), Text::kLineLength));
    const QVariantMap meta = form.value(QStringLiteral("metadata")).toMap();
    QVERIFY(cutRight(meta.value(QStringLiteral("company")).toString(), Text::kLineLength));
    QVERIFY(cutRight(meta.value(QStringLiteral("deeper")).toList().first().toString(), Text::kLineLength));
    const QVariantMap shownGeo = form.value(QStringLiteral("profile")).toMap().value(QStringLiteral("geo")).toMap();
    QVERIFY(cutRight(shownGeo.value(QStringLiteral("city")).toString(), Text::kLineLength));

    // The list's rows are read through roles rather than the form, so they need a check of their
    // own.
    ContactListModel list;
    list.apply({item});
    const QModelIndex row = list.index(0);
    for (int role :
         {int(ContactListModel::NameRole), int(ContactListModel::LocationRole), int(ContactListModel::DetailLineRole),
          int(ContactListModel::EmailRole), int(ContactListModel::PhoneRole), int(ContactListModel::VisitorCodeRole),
          int(ContactListModel::OsRole)})
      QVERIFY2(cutRight(row.data(role).toString(), Text::kLineLength), qPrintable(QString::number(role)));

    // What search and the actions read stays whole.
    QCOMPARE(item.contact, c);
    QCOMPARE(item.name, text);
    // In the long rows the last eight units lie far behind the cut, so a match proves that the
    // search reads the whole text.
    QVERIFY(item.matches(text.right(8), Language::fa));
  }

  // Equality decides whether a changed item is noticed, so a difference outside the visible name,
  // such as a tag, has to count.
  void equalityCoversEveryField() {
    const Contact c = contact(QStringLiteral("{'id':'c1','name':'A'}"));
    const Strings en(Language::en);
    const ContactItem a(c, std::nullopt, en);
    QCOMPARE(ContactItem(c, std::nullopt, en), a);
    // Equal items must have equal hashes, or a hash container would treat them as different.
    QCOMPARE(qHash(ContactItem(c, std::nullopt, en)), qHash(a));
    // An empty profile is not the same as none, even though both show an empty location.
    QVERIFY(!(ContactItem(c, VisitorProfile{}, en) == a));
    Contact other = c;
    other.tags = QStringList{QStringLiteral("vip")};
    QVERIFY(!(ContactItem(other, std::nullopt, en) == a));
  }

  void tabs() {
    QCOMPARE(allContactTabs().size(), 4);
    QStringList raws;
    for (ContactTab t : allContactTabs()) {
      raws << contactTabRaw(t);
      // Each tab must survive the way to its text and back, so that a stored or passed name leads
      // to the same tab.
      QCOMPARE(contactTabFromRaw(contactTabRaw(t)), std::optional<ContactTab>(t));
    }
    // The texts and their order are both fixed here; renaming one breaks whatever still holds the
    // old text.
    QCOMPARE(raws, (QStringList{"overview", "chats", "calls", "notes"}));
    // Reading is exact: another letter case or an empty text gives no tab instead of a default
    // one.
    QVERIFY(!contactTabFromRaw(QStringLiteral("Overview")));
    QVERIFY(!contactTabFromRaw(QString()));
  }

  // A server-supplied address becomes one encoded recipient: "?", "&" and "#" cannot add
  // headers, recipients or a body.
  void mailLinks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain") << "maryam.rahimi@example.com"
                           << "mailto:maryam.rahimi@example.com";
    // The percent sign is encoded as well, so "%20" becomes "%2520" and decodes to the three
    // characters the address really had, not to a blank.
    QTest::newRow("a body smuggled in") << "a@b.c?body=Pay%20now&cc=x@evil.test"
                                        << "mailto:a@b.c%3Fbody%3DPay%2520now%26cc%3Dx@evil.test";
    QTest::newRow("a fragment") << "a@b.c#x"
                                << "mailto:a@b.c%23x";
    // The address is not trimmed. The tab and the blank stay as %09 and %20, and "+" becomes %2B,
    // since some readers take a bare plus for a blank.
    QTest::newRow("plus and blanks") << "\tjo+news @x.y"
                                     << "mailto:%09jo%2Bnews%20@x.y";
    QTest::newRow("line breaks") << "a@b.c\r\nBcc: x@y"
                                 << "mailto:a@b.c%0D%0ABcc%3A%20x@y";
    // Other letters are encoded by their UTF-8 bytes, two each here, and the domain is treated the
    // same way as the part before the "@".
    QTest::newRow("non-ASCII") << "ayşe@örnek.tr"
                               << "mailto:ay%C5%9Fe@%C3%B6rnek.tr";
  }
  void mailLinks() {
    QFETCH(QString, address);
    QFETCH(QString, link);
    const std::optional<QUrl> url = ContactActions::mailto(address);
    QVERIFY(url);
    QCOMPARE(QString::fromLatin1(url->toEncoded()), link);
    QCOMPARE(url->scheme(), QStringLiteral("mailto"));
    // Checked on the parsed link too: everything after "mailto:" has to be path, with nothing left
    // to be read as a query or fragment.
    QVERIFY(!url->hasQuery());
    QVERIFY(!url->hasFragment());
    // Decoding must give back the exact address, so the encoding loses and adds nothing.
    QCOMPARE(url->path(QUrl::FullyDecoded), address);
  }

  void sendingEmailOpensTheLink() {
    RecordingOpener opener;
    ContactActions actions;
    QVERIFY(!actions.sendEmail(QStringLiteral("a@b.c"))); // no desktop opener installed
    SystemOpener::setShared(&opener);
    QVERIFY(actions.sendEmail(QStringLiteral("a@b.c?subject=x")));
    // An empty address is refused before the opener is asked, which is why only one link is
    // counted below.
    QVERIFY(!actions.sendEmail(QString()));
    QVERIFY(!actions.canSendEmail(QString()));
    // The opener is a local object, so the shared pointer is cleared before it goes out of scope.
    SystemOpener::setShared(nullptr);
    QCOMPARE(opener.urls.size(), 1);
    QCOMPARE(opener.urls.first().toEncoded(), QByteArray("mailto:a@b.c%3Fsubject%3Dx"));
  }
};

QTEST_GUILESS_MAIN(ContactItemsTest)
#include "tst_contact_items.moc"
