// The contacts page as the shell shows it (list column and profile pane over one model and the
// in-process simulator): the display rules as tables, the screens in English and Persian,
// light and dark, and the roads through search, keyboard picking, copying and opening a
// conversation from a card.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "ContactLook.h"
#include "ContactsHarness.h"
#include "Services/Text.h"
#include "ViewSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <functional>
#include <memory>

using namespace contacts_testing;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

// Walks the tree below root depth first and appends to out without clearing it; root itself is not
// tested. The name is a prefix, so "contact-" finds "contact-ct-001" but not "contactName", and an
// empty name takes every shown item. The result is in tree order, so callers that care about
// screen order sort it.
void findAll(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName().startsWith(name) && child->isVisible())
      out << child;
    // The walk goes on below a match too, so shown items nested in a matching row are found as
    // well.
    findAll(child, name, out);
  }
}

// The roles a screen reader must find named here.
const QList<QAccessible::Role> kNamedRoles{QAccessible::Button,     QAccessible::PushButton, QAccessible::ListItem,
                                           QAccessible::PageTab,    QAccessible::List,       QAccessible::EditableText,
                                           QAccessible::PageTabList};

// A call or conversation in its wire form, as the views get it from the model.
QVariantMap call(const char* json) { return ContactsModel::callValue(JSON::decode<ContactCall>(QByteArray(json))); }
QVariantMap chat(const char* json) {
  return ContactsModel::chatValue(JSON::decode<ContactConversation>(QByteArray(json)));
}

// The simulator, the contacts model in a language and the two panes in a window.
struct Views : ContactsHarness {
  // Declared ahead of the engine and the window: members are destroyed in reverse order, so the
  // QML that reads the model is gone before it even without the explicit resets in the destructor.
  std::unique_ptr<ContactsModel> model;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QString language;
  bool dark;
  // Read through a callback each time the model asks, so a test can flip it on a running view. The
  // flip itself announces nothing; recordingChip emits lookupsChanged afterwards to have the panes
  // ask again.
  bool recordings = true;

  // The seed goes to the base class, which is built before this body runs, so faults and extra
  // contacts can be set up before the model exists and sends its first request. A window that
  // fails to load leaves the pointer null with a warning.
  explicit Views(const QString& lang = s("en"), bool isDark = false,
                 const std::function<void(sim::BackendSim&)>& seed = {}, QStringList arguments = {s("vantik")})
      : ContactsHarness(seed), language(lang), dark(isDark) {
    model = std::make_unique<ContactsModel>();
    model->setLaunchArguments(std::move(arguments));
    ContactsInputs in = inputs();
    // The language is looked up and dereferenced unchecked, so lang has to be a code that Language
    // knows, such as "en" or "fa".
    in.strings = Strings(*Language::fromRaw(lang));
    // Captures this, so the model must not outlive the Views object; the destructor sees to that
    // by resetting the model itself.
    in.callRecordings = [this] { return recordings; };
    // Copies land on the application's real clipboard, which is where the tests read them back.
    in.clipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    model->setInputs(in);
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine,
                            QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Contacts/ContactsHost.qml")));
    // Passed as initial properties, not set afterwards, so that bindings in the host already see
    // the model, the language and the size while the component is being created.
    QObject* root = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())},
                                                           {"language", lang},
                                                           {"dark", isDark},
                                                           {"width", 1280},
                                                           {"height", 820}});
    // The cast gives null both when creation failed and when the root is not a window. In the
    // second case nobody owns the root, so it is deleted by hand below; deleting null in the first
    // case does nothing.
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
      qWarning() << "the window did not show";
    // The key tests send their presses to this window and rely on focus inside it, so it has to be
    // active before the first one runs.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window.get()))
      qWarning() << "the window did not become active";
    settle();
  }
  // Takes the window down first, because its QML reads the model, then the model. The qualified
  // testing::settle runs last, while the base harness is still alive; the member settle could not
  // be used here because it needs the window.
  ~Views() {
    window.reset();
    model.reset();
    testing::settle();
  }

  // Popups live in the window's overlay, beside the content.
  QQuickItem* item(const QString& name) const {
    // Starts at the content item's parent when there is one, else at the content item. The helpers
    // built on findAll start at the content item instead, so look for a menu entry with item and
    // not with count.
    QQuickItem* root = window->contentItem();
    return viewtest::findShown(root->parentItem() ? root->parentItem() : root, name);
  }
  // Gives the event loop six turns of 10 ms, each after advancing the models' clock by zero, so
  // work queued in one turn can run in the next while model time stands still. Needs a window.
  void settle() {
    for (int i = 0; i < 6; ++i) {
      time.clock.advance(0);
      QTest::qWait(10);
    }
    viewtest::settle(*window);
  }
  // True means that loading ended, not that it succeeded: the screens test expects true after a
  // 500 as well. The answer is kept before settling, so the panes catch up with the model whatever
  // it was.
  bool listed() {
    const bool done = loaded(*model);
    settle();
    return done;
  }
  // As with listed, a failed profile counts as done; the test then looks at the error texts
  // itself.
  bool profiled() {
    const bool done = detailDone(*model);
    settle();
    return done;
  }
  // False when no shown item has the name. True says that the press was delivered, not that
  // anything came of it: openFromCards clicks a card without a conversation and gets true.
  bool click(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
    QQuickItem* target = item(name);
    if (!target)
      return false;
    viewtest::clickCentre(target, button);
    settle();
    return true;
  }
  // Scrolls a contact's row into view.
  bool reveal(const QString& contactId) {
    QQuickItem* list = item(s("contactRows"));
    // Looks among the current hits, so a contact that the search filters out gives row -1 and
    // false.
    const qsizetype row = model->contactList()->ids().indexOf(contactId);
    if (!list || row < 0)
      return false;
    // A list view creates items just for the rows near its viewport, so a distant row has no item
    // to click until the list is moved there. Contain scrolls no further than needed. The
    // arguments must be exact ints for the call to be matched, hence the cast from qsizetype.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, int(row)), Q_ARG(int, 4 /* Contain */));
    settle();
    return true;
  }
  // Clicks the row and waits for the profile.
  bool pick(const QString& contactId) {
    // The steps run left to right and stop at the first failure. The id is compared before waiting
    // for the profile, so the selection must follow the click at once and not the server's reply.
    return reveal(contactId) && click(s("contact-") + contactId) && model->selectedIdText() == contactId && profiled();
  }
  // Synthetic key presses, one per letter, into the focused field.
  void type(const char* text) {
    // Sends one key per byte, so the text must be ASCII. Nothing is cleared first: "jonas"
    // followed by "zzz" leaves "jonaszzz" in the field.
    for (const char* c = text; *c; ++c)
      QTest::keyClick(window.get(), *c);
    settle();
  }
  bool tab(const QString& name) { return click(s("tab-") + name); }
  QImage shot(const QString& scene) {
    settle();
    // The name carries the scene, language and theme, as in "contacts-overview-fa-dark", so the
    // rows of the screens table do not overwrite each other's pictures. The language is the one
    // given at construction, not one set on the window later.
    return viewtest::screenshot(*window, s("contacts-") + scene + u'-' + language + (dark ? s("-dark") : s("-light")));
  }
  // Returns the complaints, so comparing with an empty list prints the offenders. The minimum
  // number of rows guards against a walk that reaches nothing and therefore finds nothing unnamed.
  QStringList unnamedControls(int atLeast) const {
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(window.get()), kNamedRoles);
    QStringList out = walk.unnamed;
    const int rows = int(walk.rows.size());
    if (rows < atLeast)
      out << QStringLiteral("only %1 list items reached").arg(rows);
    return out;
  }
  // Where the rows drawn and read out differ from the hits: every row shown is the hit of its
  // place with that hit's name, in an unbroken run that fills the list, and the screen reader
  // meets as many rows as are shown. Empty when they agree.
  QString rowsAgainstHits() const {
    QList<QQuickItem*> shown;
    findAll(window->contentItem(), s("contact-"), shown);
    // Sorted by scene position because the order of child items in a list view need not be the
    // order on screen.
    std::sort(shown.begin(), shown.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    const ContactListModel* hits = model->contactList();
    const QStringList ids = hits->ids();
    if (ids.isEmpty())
      return shown.isEmpty() ? QString() : QStringLiteral("%1 rows shown over no hits").arg(shown.size());
    if (shown.isEmpty())
      return QStringLiteral("no rows shown over %1 hits").arg(ids.size());
    // Eight is the length of "contact-", so "contact-ct-001" gives "ct-001". The first row may be
    // any hit, since the list can be scrolled; the rows after it are counted from there.
    const qsizetype first = ids.indexOf(shown.first()->objectName().mid(8));
    if (first < 0)
      return QStringLiteral("the first row shown, %1, is no hit").arg(shown.first()->objectName());
    for (qsizetype i = 0; i < shown.size(); ++i) {
      const qsizetype row = first + i;
      // Each further row must be the next hit: with hit 300 first, the third row shown has to be
      // hit 302. A leftover, missing or doubled row breaks the run here.
      if (row >= ids.size() || shown.at(i)->objectName() != s("contact-") + ids.at(row))
        return QStringLiteral("row %1 shows %2").arg(row).arg(shown.at(i)->objectName());
      const QString name = hits->data(hits->index(int(row)), ContactListModel::NameRole).toString();
      QQuickItem* text = viewtest::findShown(shown.at(i), s("contactName"));
      // The drawn text is compared with the display form of the name, while the accessible name
      // below is compared with the name as stored.
      if (!text || text->property("text").toString() != Text::shownName(name))
        return QStringLiteral("row %1 reads %2, not %3")
            .arg(row)
            .arg(text ? text->property("text").toString() : s("-"), name);
      // The list item that a screen reader meets is the parent of the named item. Its text may go
      // on after the name, so just the beginning is compared.
      QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(shown.at(i)->parentItem());
      if (!cell || !cell->text(QAccessible::Name).startsWith(name))
        return QStringLiteral("row %1 is read out as %2").arg(row).arg(cell ? cell->text(QAccessible::Name) : s("-"));
    }
    QQuickItem* list = item(s("contactRows"));
    const qreal bottom = list->mapToScene({0, list->height()}).y();
    QQuickItem* last = shown.last();
    // Checked only while hits remain below the last row shown; that row must then reach the list's
    // bottom edge, or there is a gap. At the end of the hits, empty space below is right.
    if (first + shown.size() < ids.size() && last->mapToScene({0, last->height()}).y() < bottom)
      return QStringLiteral("the rows end at %1 before the list does").arg(first + shown.size());
    // Walks from the list and not from the window, so list items in the profile pane do not enter
    // the count.
    const int read =
        int(viewtest::walkAccessible(QAccessible::queryAccessibleInterface(list), kNamedRoles).rows.size());
    if (read != shown.size())
      return QStringLiteral("%1 rows read out, %2 shown").arg(read).arg(shown.size());
    return {};
  }
  int count(const QString& prefix) const {
    QList<QQuickItem*> found;
    findAll(window->contentItem(), prefix, found);
    return int(found.size());
  }
  // Changes one field of a call in the simulator's data. Views that already hold the call do not
  // notice, so the tests do this before the calls are fetched. An unknown id leaves the data as it
  // was.
  void editCall(const QString& id, const QString& key, const QJsonValue& value) {
    QJsonArray all = fixture.sim().array(s("calls"));
    for (qsizetype i = 0; i < all.size(); ++i) {
      QJsonObject o = all.at(i).toObject();
      if (o.value(s("id")).toString() == id) {
        o.insert(key, value);
        // Qt's JSON types are values: the object is a copy of the entry and the array a copy of
        // the data, so both have to be written back for the edit to count.
        all[i] = o;
      }
    }
    fixture.sim().data(s("calls")) = all;
  }
};

// The fact rows as one reads them (id: value) and the rows a screen reader meets.
QStringList factRows(Views& v) {
  QList<QQuickItem*> rows;
  findAll(v.window->contentItem(), s("fact-"), rows);
  std::sort(rows.begin(), rows.end(),
            [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
  QStringList out;
  for (QQuickItem* row : rows) {
    QString value = viewtest::findShown(row, s("factValue"))->property("text").toString();
    // Five is the length of "fact-", so a row reads like "phone: +49 30 5550 9999". The removal
    // changes value itself, which is why the accessible name below is compared with the text free
    // of isolate marks.
    out << row->objectName().mid(5) + s(": ") + value.remove(QChar(0x2066)).remove(QChar(0x2069));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row);
    // A row that is read out wrongly adds an extra entry, so the caller's list comparison fails
    // and shows what was said.
    if (!read || read->role() != QAccessible::ListItem || !read->text(QAccessible::Name).endsWith(value))
      out << s("(read out as ") + (read ? read->text(QAccessible::Name) : s("-")) + u')';
  }
  return out;
}

} // namespace

// Qt Test runs each slot once per row of the _data slot that shares its name. The view tests build
// their own Views, so edits, faults and selections do not carry over; the clipboard belongs to the
// whole process, which is why the copy tests write "before" to it first.
class ContactsViewsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    // Switches accessibility on without a screen reader attached, ahead of the first window, so
    // that the walks find live interfaces.
    QAccessible::setActive(true);
  }

  // --- The rules ---

  void durations_data() {
    // Hours appear from 3600 seconds on, and the leading part is not padded: 3599 is 59 * 60 + 59
    // and gives "59:59", while 3725 is 3600 + 2 * 60 + 5 and gives "1:02:05". Negative values
    // count as zero.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << s("en") << s("0:00");
    QTest::newRow("negative") << -5 << s("en") << s("0:00");
    QTest::newRow("59 s") << 59 << s("en") << s("0:59");
    QTest::newRow("75 s") << 75 << s("en") << s("1:15");
    QTest::newRow("just under an hour") << 3599 << s("en") << s("59:59");
    QTest::newRow("an hour") << 3600 << s("en") << s("1:00:00");
    QTest::newRow("3725 s") << 3725 << s("en") << s("1:02:05");
    // Hours are not folded into days or cut at one digit: 36000 / 3600 is 10.
    QTest::newRow("uncapped hours") << 36000 << s("tr") << s("10:00:00");
    QTest::newRow("Persian digits") << 3725 << s("fa") << s("\u06f1:\u06f0\u06f2:\u06f0\u06f5");
  }
  void durations() {
    QFETCH(int, seconds);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QCOMPARE(ContactLook::duration(double(seconds), language), text);
  }

  // The outcome of a call: the five unanswered states exactly, everything else ended.
  void outcomes_data() {
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<bool>("missed");
    QTest::addColumn<QString>("chip");
    for (const char* st : {"missed", "no_answer", "rejected", "failed", "cancelled"})
      QTest::newRow(st) << QVariant(s(st)) << true << s("Missed");
    QTest::newRow("ended") << QVariant(s("ended")) << false << s("Ended");
    // The match is by exact case, so a capitalised state counts as ended even though its
    // lower-case form is missed.
    QTest::newRow("capitalised") << QVariant(s("No_answer")) << false << s("Ended");
    // An invalid variant stands for a call without the key; the test then leaves the key out of
    // the map instead of inserting an empty value.
    QTest::newRow("missing") << QVariant() << false << s("Ended");
    QTest::newRow("empty") << QVariant(QString()) << false << s("Ended");
  }
  void outcomes() {
    QFETCH(QVariant, state);
    QFETCH(bool, missed);
    QFETCH(QString, chip);
    QCOMPARE(ContactLook::missed(state), missed);
    QVariantMap c = call(R"({"id":"k"})");
    if (state.isValid())
      c.insert(s("state"), state);
    // The same state is checked a second time through the whole summary, so the chip's wording
    // cannot drift from the missed rule.
    const QString summary = ContactLook::callSummary(c, false, s("en"));
    QVERIFY2(summary.contains(chip), qPrintable(summary));
  }

  void directions_data() {
    QTest::addColumn<QVariant>("direction");
    QTest::addColumn<QString>("key");
    QTest::newRow("outbound") << QVariant(s("outbound")) << s("callOutbound");
    QTest::newRow("inbound") << QVariant(s("inbound")) << s("callInbound");
    QTest::newRow("incoming") << QVariant(s("incoming")) << s("callInbound");
    // Only the exact text "outbound" gives the outbound key. Other non-empty text falls to
    // inbound, this one included, while empty and missing values give no key at all.
    QTest::newRow("capitalised outbound") << QVariant(s("Outbound")) << s("callInbound");
    QTest::newRow("empty") << QVariant(QString()) << QString();
    QTest::newRow("missing") << QVariant() << QString();
  }
  void directions() {
    QFETCH(QVariant, direction);
    QFETCH(QString, key);
    QCOMPARE(ContactLook::directionKey(direction), key);
    // The video test is case-sensitive too. It does not depend on the row and simply runs again
    // with each.
    QCOMPARE(ContactLook::video(s("Video")), false);
    QCOMPARE(ContactLook::video(s("video")), true);
  }

  void callDetails_data() {
    QTest::addColumn<QVariantMap>("call");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("details");
    // A duration of zero is left out like a missing one, so the wait stands alone.
    QTest::newRow("wait only") << call(R"({"id":"a","duration_seconds":0,"wait_seconds":12})") << s("en")
                               << s("Waited 0:12");
    QTest::newRow("agent of blanks") << call(R"({"id":"b","wait_seconds":12,"agent_name":"  "})") << s("en")
                                     << s("Waited 0:12");
    // The parts that remain are joined by a middle dot, the agent before the duration; a blank
    // agent name, as in the row above, leaves no stray dot.
    QTest::newRow("agent and duration") << call(R"({"id":"c","duration_seconds":75,"agent_name":"Sara"})") << s("en")
                                        << s("Sara \u00b7 Duration 1:15");
    QTest::newRow("nothing") << call(R"({"id":"d"})") << s("en") << QString();
    QTest::newRow("Persian") << call(R"({"id":"e","duration_seconds":3725})") << s("fa")
                             << s("\u0645\u062f\u062a \u06f1:\u06f0\u06f2:\u06f0\u06f5");
  }
  void callDetails() {
    QFETCH(QVariantMap, call);
    QFETCH(QString, language);
    QFETCH(QString, details);
    QCOMPARE(ContactLook::callDetails(call, language), details);
  }

  void chatPreviews_data() {
    QTest::addColumn<QVariantMap>("chat");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("byAi");
    // A body that is present but blank still decides the preview, which becomes a dash. The
    // subject is used when the body is missing, as in the next row.
    QTest::newRow("blank body beats subject")
        << chat(R"({"id":"a","subject":"Hello","last_message_body":"  "})") << s("\u2014") << false;
    QTest::newRow("subject on one line") << chat(R"({"id":"b","subject":"two\nwords","handled_by_ai":true})")
                                         << s("two words") << true;
    // An operator's part in the conversation outweighs the AI's: with both flags set it does not
    // count as handled by AI.
    QTest::newRow("nothing") << chat(R"({"id":"c","handled_by_ai":true,"handled_by_operator":true})") << s("\u2014")
                             << false;
    // Outer blanks go and the inner tab becomes a space, so the preview stays on one line.
    QTest::newRow("body") << chat(R"({"id":"d","last_message_body":" where\tis it "})") << s("where is it") << false;
  }
  void chatPreviews() {
    QFETCH(QVariantMap, chat);
    QFETCH(QString, preview);
    QFETCH(bool, byAi);
    QCOMPARE(ContactLook::chatPreview(chat), preview);
    QCOMPARE(ContactLook::chatByAi(chat), byAi);
  }

  // The overview's rows: their order, what drops out, the location and device texts.
  void facts_data() {
    QTest::addColumn<QString>("contactJson");
    QTest::addColumn<QString>("profileJson");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("only an e-mail") << s(R"({"id":"a","email":"a@b.test"})") << QString() << s("en")
                                    << QStringList{s("email=a@b.test")};
    QTest::newRow("nothing usable") << s(R"({"id":"a","email":"   ","visitor_code":""})") << QString() << s("en")
                                    << QStringList{};
    // An empty visitor_code that is present blocks the fallback to anon_code. Only when the key is
    // absent, as in the next row, is the metadata used, and then trimmed.
    QTest::newRow("code from metadata only when absent")
        << s(R"({"id":"a","visitor_code":"","metadata":{"anon_code":"zz"}})") << QString() << s("en") << QStringList{};
    QTest::newRow("metadata code") << s(R"({"id":"a","metadata":{"anon_code":" zz "}})") << QString() << s("en")
                                   << QStringList{s("code=zz")};
    // A region equal to the city is said once: "Tehran, Iran" and not "Tehran, Tehran, Iran". The
    // device kind is recognised in any case here, so "TABLET" becomes "Tablet", while an unknown
    // kind such as "watch" in the next row passes through unchanged.
    QTest::newRow("city equal to region")
        << s(R"({"id":"a","phone":"+1 555","metadata":{"organization":"Acme"}})")
        << s(R"({"geo":{"city":"Tehran","region":"Tehran","country":"Iran"},)"
             R"("device":{"browser":"Firefox","os":"Linux","device":"TABLET"}})")
        << s("en")
        << QStringList{s("phone=+1 555"), s("company=Acme"), s("location=Tehran, Iran"),
                       s("device=Firefox \u00b7 Linux \u00b7 Tablet")};
    QTest::newRow("Persian separator, region alone")
        << s(R"({"id":"a"})") << s(R"({"geo":{"region":"Fars"},"device":{"device":"watch"}})") << s("fa")
        << QStringList{s("location=Fars"), s("device=watch")};
    QTest::newRow("Persian list") << s(R"({"id":"a"})") << s(R"({"geo":{"city":"Shiraz","country":"Iran"}})") << s("fa")
                                  << QStringList{s("location=Shiraz\u060c Iran")};
    QTest::newRow("no last update without updatedAt")
        << s(R"({"id":"a","created_at":"2026-12-01T09:05:00Z"})") << QString() << s("en") << QStringList{s("first")};
  }
  void facts() {
    QFETCH(QString, contactJson);
    QFETCH(QString, profileJson);
    QFETCH(QString, language);
    QFETCH(QStringList, rows);
    const Contact contact = JSON::decode<Contact>(contactJson.toUtf8());
    std::optional<VisitorProfile> profile;
    if (!profileJson.isEmpty())
      profile = JSON::decode<VisitorProfile>(profileJson.toUtf8());
    const ContactItem item(contact, profile, Strings(*Language::fromRaw(language)));
    QStringList got;
    // The contact's own map as the profile reads it.
    QVariantMap contactMap = JSON::encode(contact).toVariant().toMap();
    // The decoded dates are added under the keys that the rules read. A contact without a date
    // leaves its key out, which is how the last table row comes to have no last update.
    if (contact.createdAt)
      contactMap.insert(s("createdAt"), *contact.createdAt);
    if (contact.updatedAt)
      contactMap.insert(s("updatedAt"), *contact.updatedAt);
    for (const QVariant& f : ContactLook::facts(item.toVariant(), contactMap, language)) {
      const QVariantMap row = f.toMap();
      const QString id = row.value(s("id")).toString();
      // The first-seen row is compared by id alone, because its value is a formatted date that the
      // table does not spell out.
      got << (id == QLatin1String("first") ? id : id + u'=' + row.value(s("value")).toString());
    }
    QCOMPARE(got, rows);
  }

  void headerTexts() {
    const Contact c = JSON::decode<Contact>(QByteArray(
        R"({"id":"a","email":"\tx@y.test","phone":"  ","tags":["a","b","c","d","e","f"],
            "metadata":{"company":"Co","org":"Org"}})"));
    const QVariantMap m = JSON::encode(c).toVariant().toMap();
    // Company wins over org when both are given, and the address appears as stored, with its
    // leading tab.
    QCOMPARE(ContactLook::subtitle(m), s("Co \u00b7 \tx@y.test"));
    // Four of the six tags are kept, in their own order.
    QCOMPARE(ContactLook::headerTags(m), (QStringList{s("a"), s("b"), s("c"), s("d")}));
    QVERIFY(ContactLook::hasEmail(m));
    QVERIFY(!ContactLook::hasEmail(QVariantMap{{s("email"), s("   ")}}));
    QCOMPARE(ContactLook::firstSeen(m, s("en")), s("\u2014"));
    QCOMPARE(ContactLook::lastUpdate(m, s("en")), s("\u2014"));
    // Blanks are trimmed at the two ends only: the empty line and the space before "two" are the
    // writer's layout and stay.
    QCOMPARE(ContactLook::notes(QVariantMap{{s("notes"), s("\n\n one\n\n two \n")}}), s("one\n\n two"));
    // The row menu: e-mail entries only for a non-empty address.
    QCOMPARE(ContactLook::rowMenu(QString(), s("+1"), s("en")).size(), 1);
    // Three entries are writing to the address, copying it and copying the phone. An empty or
    // invalid value takes its entries away, so the line before counts one and the line after none.
    QCOMPARE(ContactLook::rowMenu(s("a@b"), s("+1"), s("en")).size(), 3);
    QCOMPARE(ContactLook::rowMenu(QVariant(), QVariant(), s("en")).size(), 0);
  }

  // A wrapping text keeps what its lines show: whole when it fits, else its start filling the
  // lines and "…"; before the view has a width, only a short text.
  void fittedTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("whole");
    QTest::newRow("one line") << s("maryam.rahimi@example.com") << 400.0 << true;
    QTest::newRow("two lines") << s("Unit 4, 12 Long Street Name, Old Town") << 150.0 << true;
    // A run of one letter offers no word boundary, so it has to be broken anywhere; the next row
    // covers cutting between words.
    QTest::newRow("no break") << QString(Text::kLineLength, u'W') << 400.0 << false;
    QTest::newRow("words") << s("word ").repeated(60) << 400.0 << false;
    QTest::newRow("no width, short") << s("Tehran, Iran") << 0.0 << true;
    // Width zero stands for a view that has not been laid out. A long text then gives an empty
    // string, which spares a layout that would be thrown away.
    QTest::newRow("no width, long") << QString(Text::kLineLength, u'W') << 0.0 << false;
  }
  void fittedTexts() {
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(bool, whole);
    QFont font;
    font.setPixelSize(14);
    const QString shown = ContactLook::fitted(text, font, width, 3);
    if (whole) {
      QCOMPARE(shown, text);
      return;
    }
    if (width <= 0) {
      QCOMPARE(shown, QString());
      return;
    }
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // Without its last character, the ellipsis, the result must be an exact beginning of the text:
    // nothing reordered, replaced or dropped in the middle.
    QVERIFY(text.startsWith(shown.chopped(1)));
    QTextDocument document;
    // A text document has a margin by default, which would take from the width and make the lines
    // break earlier than in the fitted text.
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrap);
    document.setPlainText(shown);
    // Asking for the size right after makes the document lay itself out, so the first block has
    // its lines by the time they are counted.
    document.setTextWidth(width);
    (void)document.size();
    // Exactly three: fewer would mean that the text was cut too early, more that the ellipsis
    // spilled onto another line.
    QCOMPARE(document.firstBlock().layout()->lineCount(), 3);
  }

  // --- The screens ---

  // The list, a profile per tab, the loading and failure states; each looked at after the run.
  void screens_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en light") << s("en") << false;
    QTest::newRow("en dark") << s("en") << true;
    QTest::newRow("fa light") << s("fa") << false;
    QTest::newRow("fa dark") << s("fa") << true;
  }
  void screens() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    // Set up before the first window, so it also hears warnings from building and tearing down the
    // two short-lived views below.
    viewtest::WarningTrap warnings;
    {
      Views v(language, dark, [](sim::BackendSim& sim) {
        sim::Fault f;
        // The first contacts request is held unanswered, which keeps the page in its loading state
        // for as long as the checks need.
        f.hold = true;
        f.times = 1;
        sim.setFault(s("GET"), kContacts, f);
      });
      QVERIFY(v.window);
      QVERIFY(v.waitFor([&] { return v.requests(s("GET"), s("/api/contacts")).size() == 1; }));
      v.settle();
      QVERIFY(v.item(s("contactsSpinner")));
      QVERIFY(!v.item(s("contactsCount")));
      QVERIFY(v.item(s("contactPlaceholder")));
      v.shot(s("loading"));
    }
    {
      Views v(language, dark, [](sim::BackendSim& sim) {
        sim::Fault f;
        f.status = 500;
        sim.setFault(s("GET"), kContacts, f);
      });
      QVERIFY(v.listed());
      QVERIFY(v.item(s("contactsFailed")));
      QVERIFY(!v.item(s("contactsEmpty")));
      v.shot(s("failed"));
      // The fault is lifted before the retry, so the same button that would fail again now brings
      // the list.
      v.fixture.sim().clearFaults();
      QVERIFY(v.click(s("contactsRetry")));
      QVERIFY(v.listed());
      QTRY_VERIFY(v.model->count() > 0);
      v.settle();
      QVERIFY(!v.item(s("contactsFailed")));
    }

    Views v(language, dark, [](sim::BackendSim& sim) { Q_UNUSED(sim); });
    v.editContact(s("ct-001"), s("tags"), QJsonArray{s("vip"), s("wholesale"), s("tea")});
    // Gives this call a recording and a conversation before the calls are fetched, so the calls
    // tab has a recording chip to show.
    v.editCall(s("call-2001"), s("recording_available"), true);
    v.editCall(s("call-2001"), s("conversation_id"), s("c-1001"));
    QVERIFY(v.listed());
    QVERIFY(v.model->count() >= 16);
    // Holds because this list is short enough to have an item for each row. Lists of hundreds have
    // items just near the viewport and are checked with rowsAgainstHits.
    QCOMPARE(v.count(s("contact-")), v.model->contactList()->rowCount());
    v.shot(s("list"));
    QCOMPARE(v.unnamedControls(10), QStringList());

    QVERIFY(v.pick(s("ct-001")));
    QVERIFY(v.item(s("contactProfile")));
    QVERIFY(v.item(s("fact-email")));
    QVERIFY(v.item(s("fact-phone")));
    QVERIFY(v.item(s("fact-company")));
    v.shot(s("overview"));
    QCOMPARE(v.unnamedControls(12), QStringList());

    QVERIFY(v.tab(s("chats")));
    QCOMPARE(v.model->tabRaw(), s("chats"));
    QVERIFY(v.count(s("chat-")) >= 1);
    v.shot(s("chats"));
    QCOMPARE(v.unnamedControls(12), QStringList());

    QVERIFY(v.tab(s("calls")));
    QVERIFY(v.count(s("call-")) >= 1);
    QVERIFY(v.item(s("recordingChip")));
    v.shot(s("calls"));
    QCOMPARE(v.unnamedControls(12), QStringList());

    QVERIFY(v.tab(s("notes")));
    QVERIFY(v.item(s("contactNotesCard")));
    v.shot(s("notes"));

    // A contact whose call history failed: told apart from one without calls.
    v.fail(s("GET"), kCalls, 500, 1);
    // The fault set just above is good for one request. Changing the tab must not use it up, so
    // that it meets the calls request sent by picking ct-002.
    QVERIFY(v.tab(s("calls")));
    QVERIFY(v.pick(s("ct-002")));
    QVERIFY(v.item(s("callsFailed")));
    QVERIFY(!v.item(s("callsEmpty")));
    // A dash and not a zero: the number of calls is unknown here, and zero would claim that there
    // were none.
    QCOMPARE(viewtest::findShown(v.item(s("statCalls")), s("statValue"))->property("text").toString(), s("\u2014"));
    v.shot(s("calls-failed"));

    // A failed profile: the conversations tab says so.
    v.fail(s("GET"), kChats, 500, 1);
    QVERIFY(v.tab(s("chats")));
    QVERIFY(v.pick(s("ct-003")));
    QVERIFY(!v.model->detailErrorText().isEmpty());
    QVERIFY(v.item(s("chatsFailed")));
    QCOMPARE(v.count(s("chat-")), 0);
    v.shot(s("profile-failed"));

    // Only messages that mention QML fail the run; anything else that reached the trap is let
    // through.
    for (const QString& w : warnings.warnings())
      QVERIFY2(!w.contains(s("qml")) && !w.contains(s("QML")), qPrintable(w));
  }

  // --- The roads ---

  // As the search narrows and widens, from the top or from deep in a long list, the rows show
  // exactly the hits.
  void searchRowsFollowTheHits_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("revealed");
    QTest::addColumn<QStringList>("searches");
    // The steps narrow (b to b1), widen (b1 to b), clear, and pass through a search without hits,
    // so rows are removed and put back at both ends and in the middle of the list.
    const QStringList steps{s("b"),       s("b1"),     s("b"),   QString(), s("bulk 5"),
                            s("bulk 59"), s("bulk 5"), s("zzz"), QString(), s("b2")};
    QTest::newRow("English, at the top") << s("en") << 0 << steps;
    QTest::newRow("English, deep in the list") << s("en") << 300 << steps;
    QTest::newRow("Persian, deep in the list") << s("fa") << 300 << steps;
  }
  void searchRowsFollowTheHits() {
    QFETCH(QString, language);
    QFETCH(int, revealed);
    QFETCH(QStringList, searches);
    Views v(language, false, [](sim::BackendSim& sim) { addContacts(sim, 600); });
    QVERIFY(v.listed());
    QCOMPARE(v.rowsAgainstHits(), QString());
    // With revealed at 300 the list is scrolled deep before the search begins, so each narrowing
    // pulls rows away from under the current position.
    QVERIFY(v.reveal(v.model->contactList()->ids().at(revealed)));
    QCOMPARE(v.rowsAgainstHits(), QString());
    QVERIFY(v.click(s("contactsSearch")));
    QString typed;
    for (const QString& search : searches) {
      // Goes back just to the common beginning, as a person would: from "bulk 59" to "bulk 5" is
      // one Backspace, from "bulk 5" to "zzz" six, after which the loop below types the missing
      // tail.
      while (!typed.isEmpty() && !search.startsWith(typed)) {
        typed.chop(1);
        QTest::keyClick(v.window.get(), Qt::Key_Backspace);
      }
      for (const QChar c : search.mid(typed.size()))
        QTest::keyClick(v.window.get(), c.toLatin1());
      typed = search;
      v.settle();
      QCOMPARE(v.model->search(), search);
      QCOMPARE(v.rowsAgainstHits(), QString());
    }
  }

  // Search as you type, then Up and Down through the hits.
  void searchAndKeys() {
    Views v;
    QVERIFY(v.listed());
    const int all = v.model->contactList()->rowCount();
    QVERIFY(v.click(s("contactsSearch")));
    v.type("jonas");
    v.settle();
    QCOMPARE(v.model->search(), s("jonas"));
    QCOMPARE(v.model->contactList()->rowCount(), 1);
    // The view's own count is checked beside the model's, since the view could lag behind the
    // filtered list.
    QCOMPARE(v.item(s("contactRows"))->property("count").toInt(), 1);
    v.type("zzz");
    v.settle();
    QCOMPARE(v.model->contactList()->rowCount(), 0);
    QVERIFY(v.item(s("contactsEmpty")));
    QVERIFY(v.item(s("contactsCount")));
    // Eight presses take back the five letters of "jonas" and the three of "zzz".
    for (int i = 0; i < 8; ++i)
      QTest::keyClick(v.window.get(), Qt::Key_Backspace);
    v.settle();
    QCOMPARE(v.model->contactList()->rowCount(), all);

    // The list takes the keys: Down picks the first row, Up from nothing the last.
    QQuickItem* rows = v.item(s("contactRows"));
    QVERIFY(rows);
    // The search field still has the focus after the typing, so the arrow keys would go there.
    rows->forceActiveFocus();
    QTest::keyClick(v.window.get(), Qt::Key_Up);
    v.settle();
    QCOMPARE(v.model->selectedIdText(), v.model->contactList()->ids().last());
    QVERIFY(v.profiled());
    QTest::keyClick(v.window.get(), Qt::Key_Down); // stays on the last
    v.settle();
    QCOMPARE(v.model->selectedIdText(), v.model->contactList()->ids().last());
    QTest::keyClick(v.window.get(), Qt::Key_Escape);
    v.settle();
    // Escape in the list leaves the selection alone; the next Up therefore starts from the last
    // row and lands on all - 2.
    QCOMPARE(v.model->selectedIdText(), v.model->contactList()->ids().last());
    QTest::keyClick(v.window.get(), Qt::Key_Up);
    v.settle();
    QCOMPARE(v.model->selectedIdText(), v.model->contactList()->ids().at(all - 2));
    QVERIFY(v.profiled());
  }

  // Megabyte fields and a name with a right-to-left override: the row and the profile lay out
  // a line's or a few lines' worth, the fact's copy button and the row menu take the whole
  // value, and the override stays inside the name.
  void hugeAndHostileTexts_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << s("en");
    QTest::newRow("fa") << s("fa");
  }
  void hugeAndHostileTexts() {
    QFETCH(QString, language);
    // 1 << 20 is 1048576 characters, without a single place to break a line.
    const QString huge(1 << 20, u'W');
    const QString hugePhone = s("+98 ") + QString(1 << 20, u'5');
    const auto seed = [&](sim::BackendSim& sim) {
      QJsonArray all = sim.array(s("contacts"));
      for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject o = all.at(i).toObject();
        if (o.value(s("id")).toString() == s("ct-001")) {
          o.insert(s("name"), huge);
          o.insert(s("phone"), hugePhone);
          o.insert(s("metadata"), QJsonObject{{s("company"), huge}});
        } else if (o.value(s("id")).toString() == s("ct-002")) {
          // U+202E turns the reading direction of what follows, so "gnp.exe" would look like
          // "exe.png". The row must show the name without it, wrapped in the isolate marks U+2068
          // and U+2069.
          o.insert(s("name"), s("Eve\u202Egnp.exe"));
        }
        all[i] = o;
      }
      sim.data(s("contacts")) = all;
    };
    Views v(language, false, seed);
    QVERIFY(v.listed());
    QVERIFY(v.reveal(s("ct-002")));
    QCOMPARE(viewtest::findShown(v.item(s("contact-ct-002")), s("contactName"))->property("text").toString(),
             QChar(0x2068) + s("Evegnp.exe") + QChar(0x2069));
    QVERIFY(v.pick(s("ct-001")));
    // Gives -1 for a text that is not shown, so the "greater than 0" half of the checks fails for
    // a missing item as well as for an empty text.
    const auto length = [&](QQuickItem* in, const char* name) {
      QQuickItem* found = viewtest::findShown(in, s(name));
      return found ? found->property("text").toString().size() : -1;
    };
    const qsizetype row = length(v.item(s("contact-ct-001")), "contactName");
    // The three extra characters are the ellipsis and the pair of isolate marks; the subtitle
    // below is allowed the ellipsis alone.
    QVERIFY2(row > 0 && row <= Text::kLineLength + 3, qPrintable(QString::number(row)));
    const qsizetype name = length(v.window->contentItem(), "profileName");
    QVERIFY2(name > 0 && name <= Text::kLineLength + 3, qPrintable(QString::number(name)));
    const qsizetype subtitle = length(v.window->contentItem(), "profileSubtitle");
    QVERIFY2(subtitle > 0 && subtitle <= Text::kLineLength + 1, qPrintable(QString::number(subtitle)));
    QQuickItem* phone = v.item(s("fact-phone"));
    QVERIFY(phone);
    const qsizetype fact = length(phone, "factValue");
    QVERIFY2(fact > 0 && fact <= Text::kLinesLength + 3, qPrintable(QString::number(fact)));
    // The long values show their start on three lines at most, ending in "…".
    for (QQuickItem* shown :
         {viewtest::findShown(phone, s("factValue")), viewtest::findShown(v.item(s("fact-company")), s("factValue")),
          viewtest::findShown(v.window->contentItem(), s("profileSubtitle")),
          viewtest::findShown(v.window->contentItem(), s("profileName"))}) {
      const QString text = shown->property("text").toString();
      QVERIFY2(shown->property("lineCount").toInt() <= 3, qPrintable(shown->property("lineCount").toString()));
      QVERIFY2(text.contains(QChar(0x2026)), qPrintable(text));
      // The text must start with the real value: an ellipsis on its own would pass the two checks
      // before this one.
      QVERIFY2(text.contains(s("WWW")) || text.contains(s("+98 555")), qPrintable(text));
    }
    v.shot(s("hostile"));
    // Below the fold: pressed as a screen reader would.
    QGuiApplication::clipboard()->setText(s("before"));
    // Emits the button's signal directly, so no position on screen is needed.
    QVERIFY(QMetaObject::invokeMethod(viewtest::findShown(phone, s("copyButton")), "clicked"));
    v.settle();
    QCOMPARE(QGuiApplication::clipboard()->text(), hugePhone);
    QGuiApplication::clipboard()->setText(s("before"));
    // The row may have been left outside the list's visible part, and a right click needs it on
    // screen.
    QVERIFY(v.reveal(s("ct-001")));
    QVERIFY(v.click(s("contact-ct-001"), Qt::RightButton));
    QVERIFY(v.click(s("menu-copyPhone")));
    QCOMPARE(QGuiApplication::clipboard()->text(), hugePhone);
  }

  // Copying a phone number puts the number as stored on the clipboard, without the marks that
  // keep it left to right; the button turns into a check mark.
  void copyPhone() {
    Views v(s("fa"));
    QVERIFY(v.listed());
    QVERIFY(v.pick(s("ct-001")));
    QQuickItem* row = v.item(s("fact-phone"));
    QVERIFY(row);
    QQuickItem* button = viewtest::findShown(row, s("copyButton"));
    QVERIFY(button);
    // The shown number starts with a left-to-right isolate, which keeps its digit groups in order
    // within Persian text. The clipboard text below must come without it.
    QVERIFY(viewtest::findShown(row, s("factValue"))->property("text").toString().startsWith(QChar(0x2066)));
    QGuiApplication::clipboard()->setText(s("before"));
    viewtest::clickCentre(button);
    v.settle();
    QCOMPARE(QGuiApplication::clipboard()->text(), s("+98 912 555 0101"));
    QCOMPARE(button->property("symbol").toString(), s("checkmark"));
    v.shot(s("copied"));
  }

  // Another contact keeps the profile pane and its fact rows (building them anew took longer
  // than a frame): the new record shows from the pane's top, each kept row with the new
  // contact's value, without the last copy mark.
  void anotherContactReusesThePane() {
    Views v;
    // A low window makes the profile taller than its viewport, so there is something to scroll;
    // the check on contentHeight below confirms it.
    v.window->resize(1280, 420);
    QVERIFY(v.listed());
    QVERIFY(v.pick(s("ct-001")));
    // A QPointer turns null when its item is destroyed, so a rebuilt pane cannot pass for the old
    // one even if it lands at the same address.
    QPointer<QQuickItem> pane = v.item(s("contactProfile"));
    QVERIFY(pane);
    QPointer<QQuickItem> phone = v.item(s("fact-phone"));
    QVERIFY(phone);
    QVERIFY(QMetaObject::invokeMethod(viewtest::findShown(phone, s("copyButton")), "clicked"));
    QCOMPARE(viewtest::findShown(phone, s("copyButton"))->property("symbol").toString(), s("checkmark"));
    QQuickItem* flick = pane->property("contentItem").value<QQuickItem*>();
    QVERIFY(flick && flick->property("contentHeight").toDouble() > flick->height());
    // Content height less viewport height is the furthest scroll position, so a pane that kept its
    // offset would show clearly in the check for 0.
    flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
    v.settle();
    QVERIFY(v.pick(s("ct-002")));
    QCOMPARE(v.item(s("contactProfile")), pane.data());
    QCOMPARE(v.item(s("fact-phone")), phone.data());
    QCOMPARE(flick->property("contentY").toDouble(), 0.0);
    // Contains and not equals, because the shown name may carry isolate marks around the stored
    // one.
    QVERIFY(v.item(s("profileName"))
                ->property("text")
                .toString()
                .contains(v.model->shown()->contact.name.value_or(QString())));
    QCOMPARE(viewtest::findShown(phone, s("factValue"))->property("text").toString(),
             ContactLook::leftToRight(s("+49 30 5550 1102")));
    QCOMPARE(viewtest::findShown(phone, s("copyButton"))->property("symbol").toString(), s("doc.on.doc"));
  }

  // Picks in a row, each before the last one's record arrived, and a record the server
  // changed since the list was read: the kept rows end with the last pick's facts, from its
  // record, rows it lacks gone and the labels in the language of the moment.
  void factRowsFollowEveryPick_data() {
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("facts");
    QTest::newRow("one without a company")
        << QStringList{s("ct-001"), s("ct-003")} << s("en")
        << QStringList{s("email: ayse.demir@example.com.tr"), s("phone: +90 532 555 0103"),
                       s("location: Istanbul, T\u00fcrkiye"), s("device: Safari 18 \u00b7 iOS 18.2 \u00b7 Mobile"),
                       s("code: V-3A5A")};
    QTest::newRow("one without a phone, past another")
        << QStringList{s("ct-001"), s("ct-003"), s("ct-004")} << s("en")
        << QStringList{s("email: lucas.martin@example.fr"), s("company: Atelier Martin"),
                       s("location: Lyon, Auvergne-Rh\u00f4ne-Alpes, France"),
                       s("device: Chrome 131 \u00b7 Windows 11 \u00b7 Desktop"), s("code: V-3A7F")};
    // The list still holds the number read at the start, while the contact's own record is changed
    // before the pick. The new number in the row proves that the facts come from the record.
    QTest::newRow("the record changed on the server")
        << QStringList{s("ct-001"), s("ct-002")} << s("en")
        << QStringList{s("email: jonas.weber@example.de"),
                       s("phone: +49 30 5550 9999"),
                       s("company: Weber Logistik"),
                       s("location: Berlin, Germany"),
                       s("device: Firefox 133 \u00b7 Ubuntu 24.04 \u00b7 Desktop"),
                       s("code: V-3A35")};
    QTest::newRow("then Persian")
        << QStringList{s("ct-001"), s("ct-003")} << s("fa")
        << QStringList{s("email: ayse.demir@example.com.tr"), s("phone: +90 532 555 0103"),
                       s("location: Istanbul\u060c T\u00fcrkiye"),
                       s("device: Safari 18 \u00b7 iOS 18.2 \u00b7 \u0645\u0648\u0628\u0627\u06cc\u0644"),
                       s("code: V-3A5A")};
  }
  void factRowsFollowEveryPick() {
    QFETCH(QStringList, picks);
    QFETCH(QString, language);
    QFETCH(QStringList, facts);
    Views v;
    QVERIFY(v.listed());
    QVERIFY(v.pick(picks.first()));
    // Both rows exist for every contact in the table, so the same items must survive all the
    // picks.
    QList<QPointer<QQuickItem>> kept;
    for (const char* id : {"fact-email", "fact-code"})
      kept << v.item(s(id));
    // After the list was read: only the contact's own record has the new number.
    QJsonArray all = v.fixture.sim().array(s("contacts"));
    for (qsizetype i = 0; i < all.size(); ++i) {
      QJsonObject o = all.at(i).toObject();
      if (o.value(s("id")).toString() == s("ct-002")) {
        o.insert(s("phone"), s("+49 30 5550 9999"));
        all[i] = o;
      }
    }
    v.fixture.sim().data(s("contacts")) = all;
    for (const QString& id : picks.mid(1))
      v.model->select(id);
    // Changed while the last record is still on its way, so the kept rows must take the new
    // language and the new values together.
    v.window->setProperty("language", language);
    QVERIFY(v.profiled());
    QCOMPARE(v.model->selectedIdText(), picks.last());
    const QStringList dated = factRows(v);
    // The dates follow the clock of the run; the rows before them are the point here.
    QCOMPARE(dated.mid(0, facts.size()), facts);
    QCOMPARE(v.item(s("fact-email")), kept.at(0).data());
    QCOMPARE(v.item(s("fact-code")), kept.at(1).data());
    const Strings strings(*Language::fromRaw(language));
    QList<QQuickItem*> labels;
    // The label has no name to search by, so the empty prefix collects every shown item in the row
    // and the text decides.
    findAll(v.item(s("fact-email")), QString(), labels);
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                        [&](QQuickItem* i) { return i->property("text").toString() == strings.get(s("emailLabel")); }));
  }

  // The row menu: write or copy the e-mail, copy the phone; the values as stored.
  void rowMenu() {
    Views v;
    QVERIFY(v.listed());
    QVERIFY(v.reveal(s("ct-002")));
    QVERIFY(v.click(s("contact-ct-002"), Qt::RightButton));
    QVERIFY(v.item(s("menu-mail")));
    QVERIFY(v.item(s("menu-copyEmail")));
    QGuiApplication::clipboard()->setText(s("before"));
    QVERIFY(v.click(s("menu-copyPhone")));
    QCOMPARE(QGuiApplication::clipboard()->text(), s("+49 30 5550 1102"));
    // Choosing an entry closes the menu, so its entries are no longer shown.
    QVERIFY(!v.item(s("menu-copyPhone")));
    // Right-clicking does not select.
    QCOMPARE(v.model->selectedIdText(), QString());
  }

  // A conversation card and a call card with a conversation open it in the inbox; a call
  // without one does nothing.
  void openFromCards() {
    Views v;
    // Done before the contact is opened, so the call card arrives already linked to c-1017.
    v.editCall(s("call-2001"), s("conversation_id"), s("c-1017"));
    QVERIFY(v.listed());
    Navigation* nav = v.app->navigation();
    nav->setRoute(Route::section(Route::Kind::Contacts));
    QVERIFY(v.pick(s("ct-001")));
    QVERIFY(v.tab(s("chats")));
    const QString first = v.model->chatList()->rows().first().value(s("id")).toString();
    QVERIFY(v.click(s("chat-") + first));
    QCOMPARE(nav->pendingConversation(), first);
    QVERIFY(nav->route().isInboxOrChannel());

    nav->setRoute(Route::section(Route::Kind::Contacts));
    // Cleared along with the route, so that the checks on the call card cannot pass on what the
    // conversation card left behind.
    nav->setPendingConversation(QString());
    QVERIFY(v.tab(s("calls")));
    // The name is the prefix "call-" followed by the id "call-2001".
    QVERIFY(v.click(s("call-call-2001")));
    QCOMPARE(nav->pendingConversation(), s("c-1017"));
    QVERIFY(nav->route().isInboxOrChannel());

    // Without a conversation: a plain card.
    nav->setRoute(Route::section(Route::Kind::Contacts));
    nav->setPendingConversation(QString());
    QVERIFY(v.pick(s("ct-002")));
    // The calls tab stayed open across the pick, so this contact's call card is there to click.
    // The click is delivered, and the route and the pending conversation must not move.
    QVERIFY(v.click(s("call-call-2002")));
    QCOMPARE(nav->pendingConversation(), QString());
    QVERIFY(!nav->route().isInboxOrChannel());

    // The header's button opens the first conversation.
    QVERIFY(v.click(s("openLatest")));
    QCOMPARE(nav->pendingConversation(), v.model->chatList()->rows().first().value(s("id")).toString());
  }

  // The recording chip shows only while the plan offers recordings.
  void recordingChip() {
    Views v;
    v.editCall(s("call-2001"), s("recording_available"), true);
    v.recordings = false;
    QVERIFY(v.listed());
    // The tab is set before a contact is picked, so the profile opens straight on the calls.
    v.model->setTabRaw(s("calls"));
    QVERIFY(v.pick(s("ct-001")));
    QVERIFY(v.item(s("call-call-2001")));
    QVERIFY(!v.item(s("recordingChip")));
    v.recordings = true;
    // The recordings flag is a plain bool behind a callback and has no change signal, so the model
    // is made to announce that its lookups changed.
    emit v.model->lookupsChanged();
    v.settle();
    QVERIFY(v.item(s("recordingChip")));
  }

  // The contact named at launch opens once the list is in, scrolled into view.
  void launchContact() {
    Views v(s("en"), false, {}, {s("vantik"), s("--contact=ct-001")});
    QVERIFY(v.listed());
    // Nothing is picked here: the profile has to load from the launch argument alone.
    QVERIFY(v.profiled());
    QCOMPARE(v.model->selectedIdText(), s("ct-001"));
    QVERIFY(v.item(s("contactProfile")));
    QQuickItem* row = v.item(s("contact-ct-001"));
    QVERIFY(row);
    // The row's lower edge must lie within the window. Being found is not enough, since a list can
    // hold items slightly outside its visible part.
    QVERIFY(row->mapToScene(QPointF(0, row->height())).y() <= v.window->height());
  }

  // The panes count themselves: both shown, the model runs; both gone, it stops.
  void panesCount() {
    Views v;
    QVERIFY(v.listed());
    QVERIFY(v.model->active());
    // The host takes both panes away at once; the model must stop when the last one goes and start
    // again when they return.
    v.window->setProperty("panesShown", false);
    v.settle();
    QVERIFY(!v.model->active());
    v.window->setProperty("panesShown", true);
    v.settle();
    QVERIFY(v.model->active());
  }
};

// Supplies main with an application object and runs the slots in the order they are declared. The
// .moc include after it is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(ContactsViewsTest)
#include "tst_contacts_views.moc"
