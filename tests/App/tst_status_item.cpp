// The status item as the desktop sees it: a StatusNotifierItem that registers with the
// watcher and exports its menu over the session bus (com.canonical.dbusmenu). A fake
// watcher on a private bus stands in for the desktop's panel; the menu is read back from
// the bus for each state and an entry is clicked through it.
#include "App/QtStatusItem.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
// Plays the desktop's panel on a second bus connection, so that requests reach the item as they
// would from another program. initTestCase() claims the watcher's name before any item is shown. A
// shown item then registers itself, registered() hands out its bus name, layout() reads its menu
// into a MenuItem tree that describe() flattens for comparing, and send() plays clicks back to it.
// The watcher's list only grows, so the position in it is carried from one case to the next.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The panel's watcher. It lives on a thread of its own so that the item's blocking calls
// to it are answered.
class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
  // Items read this property to learn whether a panel is there to show them; false would stand for
  // a desktop without one.
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const {
    // The test's thread polls this while the watcher's thread appends, so the list is copied out
    // under the lock.
    QMutexLocker lock(&mutex_);
    return items_;
  }

public Q_SLOTS:
  // QtDBus fills in the trailing message itself; it is not part of the call's signature on the
  // bus. It supplies the sender: "/StatusNotifierItem" sent by ":1.42" is stored as ":1.42", while
  // a name such as "org.example.Item" is stored as given.
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item may name itself by its bus name or by its object path on the sender.
    const QString item = service.startsWith(QLatin1Char('/')) ? message.service() : service;
    QMutexLocker lock(&mutex_);
    items_ << item;
  }
  void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

private:
  mutable QMutex mutex_;
  QStringList items_;
};

// One node of the menu as it travels on the bus. A sender may leave out properties that have their
// default value, so each reader supplies that default: a missing "enabled" means enabled, and a
// missing "toggle-state" reads as 0, unchecked.
struct MenuItem {
  int id = 0;
  QVariantMap properties;
  QList<MenuItem> children;
  QString label() const { return properties.value(QStringLiteral("label")).toString(); }
  bool separator() const { return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"); }
  bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
  bool toggle() const {
    return properties.value(QStringLiteral("toggle-type")).toString() == QLatin1String("checkmark");
  }
  bool checked() const { return properties.value(QStringLiteral("toggle-state")).toInt() == 1; }
};

// The wire form is a structure of id, property map and array of children, and has to be read in
// exactly that order. A leaf has an empty array, which ends the recursion.
MenuItem readItem(const QDBusArgument& arg) {
  MenuItem item;
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.beginArray();
  while (!arg.atEnd()) {
    // Each child arrives wrapped in a variant, which has to be opened to get an argument that the
    // same function can read.
    QDBusVariant child;
    arg >> child;
    item.children << readItem(qvariant_cast<QDBusArgument>(child.variant()));
  }
  arg.endArray();
  arg.endStructure();
  return item;
}

// One line per entry: "-" for a separator, else the label with "[x]"/"[ ]" for a toggle and
// "(off)" for a line that cannot be chosen.
QStringList describe(const MenuItem& root) {
  // Only the root's direct children are described. A checkmark entry labelled "Online" with
  // toggle-state 1 becomes "Online [x]", and one with "visible" false leaves no line at all.
  QStringList out;
  for (const MenuItem& c : root.children) {
    if (c.properties.value(QStringLiteral("visible"), true).toBool() == false)
      continue;
    if (c.separator()) {
      out << QStringLiteral("-");
      continue;
    }
    QString line = c.label();
    if (c.toggle())
      line += c.checked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
    if (!c.enabled())
      line += QStringLiteral(" (off)");
    out << line;
  }
  return out;
}

using Entry = StatusItem::Entry;
using Kind = StatusItem::Entry::Kind;
// Gives five entries without presence and eight with it. The two switches are always opposite, and
// `invisible` has no effect when `presence` is false.
QList<Entry> menu(bool presence, bool invisible) {
  QList<Entry> out{{Kind::action, QStringLiteral("open"), QStringLiteral("Open Vantik"), {}, false, {}},
                   {Kind::separator, {}, {}, {}, false, {}},
                   {Kind::text, QStringLiteral("unread"), QStringLiteral("3 unread"), {}, false, {}}};
  if (presence)
    out << Entry{Kind::separator, {}, {}, {}, false, {}}
        << Entry{Kind::toggle, QStringLiteral("online"), QStringLiteral("Online"), {}, !invisible, {}}
        << Entry{Kind::toggle, QStringLiteral("invisible"), QStringLiteral("Invisible"), {}, invisible, {}};
  out << Entry{Kind::separator, {}, {}, {}, false, {}}
      << Entry{Kind::action, QStringLiteral("quit"), QStringLiteral("Quit"), {}, false, QStringLiteral("Ctrl+Q")};
  return out;
}
} // namespace

class StatusItemTest : public QObject {
  Q_OBJECT

  QThread thread_;
  // Has no parent, since an object with one cannot be moved to another thread; cleanupTestCase()
  // deletes it.
  Watcher* watcher_ = nullptr;
  // QDBusConnection has no default constructor, so this starts as an unconnected one by name until
  // initTestCase() replaces it.
  QDBusConnection bus_{QStringLiteral("none")};

  // The item's menu as the panel reads it.
  std::optional<MenuItem> layout(const QString& service) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Asks from the root (id 0), to any depth (-1), for all properties (an empty list).
    call << 0 << -1 << QStringList();
    // The item lives on this same thread and answers from its event loop. A blocking call would
    // keep it from answering, so the call is sent asynchronously and the loop runs while waiting.
    QDBusPendingCall pending = bus_.asyncCall(call);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000) || pending.isError())
      return std::nullopt;
    const QList<QVariant> args = pending.reply().arguments();
    // The reply holds the menu's revision and then the tree, so the tree is the second argument.
    if (args.size() < 2)
      return std::nullopt;
    return readItem(qvariant_cast<QDBusArgument>(args.at(1)));
  }
  // True only if the receiver answered without an error within five seconds. The answer proves
  // that the call was delivered, not that the item's signal has been emitted, which callers wait
  // for separately.
  bool send(const QString& service, const QString& path, const QString& interface, const QString& method,
            const QList<QVariant>& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    QDBusPendingCall pending = bus_.asyncCall(call);
    return QTest::qWaitFor([&] { return pending.isFinished(); }, 5000) && !pending.isError();
  }
  // The bus name of the next item to register with the watcher.
  QString registered() {
    // Takes the entry at index `seen_` and moves on only on success: the first case gets
    // items.at(0), the next items.at(1). On a timeout the result is empty and the position stays.
    QString service;
    const bool done = QTest::qWaitFor(
        [&] {
          const QStringList items = watcher_->items();
          if (items.size() > seen_)
            service = items.at(seen_);
          return !service.isEmpty();
        },
        5000);
    if (done)
      ++seen_;
    return service;
  }
  qsizetype seen_ = 0;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
    bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    QVERIFY(bus_.isConnected());
    watcher_ = new Watcher;
    // Moved before it is exported, because QtDBus delivers calls on the thread the object belongs
    // to.
    watcher_->moveToThread(&thread_);
    thread_.start();
    QVERIFY(bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher_,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                    QDBusConnection::ExportAllProperties));
    // The name is claimed last, so whoever sees it on the bus finds an object that already
    // answers.
    QVERIFY(bus_.registerService(kWatcher));
  }
  void cleanupTestCase() {
    // The name and the object leave the bus before the thread stops, so no further call is
    // directed at the watcher. Once wait() returns, nothing runs on that thread and the watcher
    // can be deleted from here.
    bus_.unregisterService(kWatcher);
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    thread_.quit();
    thread_.wait();
    delete watcher_;
    QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
  }

  void theCountIsDrawnIntoTheIcon() {
    // Counts nearly opaque red pixels in the lower right quarter, which at 32x32 is 256 pixels. A
    // pixel of 230,60,50 counts; white does not, as its green and blue are too high.
    const auto reddish = [](const QImage& image) {
      int n = 0;
      for (int y = image.height() / 2; y < image.height(); ++y)
        for (int x = image.width() / 2; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          n += c.alpha() > 200 && c.red() > 180 && c.green() < 120 && c.blue() < 120;
        }
      return n;
    };
    const QImage plain = QtStatusItem::draw(QStringLiteral("bubble.left.and.bubble.right"), QString(), 32);
    const QImage counted =
        QtStatusItem::draw(QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("99+"), 32);
    QCOMPARE(plain.size(), QSize(32, 32));
    QCOMPARE(reddish(plain), 0);
    // A low bar, so that the badge's exact shape and its text can change without failing the test.
    QVERIFY(reddish(counted) > 20);
    // The symbol itself is drawn.
    int drawn = 0;
    // Without this an empty image would pass the check for no red.
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        drawn += plain.pixelColor(x, y).alpha() > 0;
    QVERIFY(drawn > 20);
  }

  void theMenuReachesThePanelForEachState() {
    QtStatusItem item;
    // The icon and the menu are set before the item is shown, so they are in place when the panel
    // hears of it.
    item.setLabel(QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("3"));
    item.setEntries(menu(false, false));
    item.setShown(true);
    QVERIFY(item.isShown());
    const QString service = registered();
    QVERIFY2(!service.isEmpty(), "the item did not register with the watcher");

    // Signed in, presence not running: no visibility switches.
    std::optional<MenuItem> root = layout(service);
    QVERIFY(root);
    QCOMPARE(describe(*root),
             (QStringList{QStringLiteral("Open Vantik"), QStringLiteral("-"), QStringLiteral("3 unread (off)"),
                          QStringLiteral("-"), QStringLiteral("Quit")}));

    // Presence running, online.
    item.setEntries(menu(true, false));
    // The menu is fetched anew on each try until it matches. A failed read gives an empty list,
    // which does not match and is tried again.
    QTRY_COMPARE(describe(layout(service).value_or(MenuItem{})),
                 (QStringList{QStringLiteral("Open Vantik"), QStringLiteral("-"), QStringLiteral("3 unread (off)"),
                              QStringLiteral("-"), QStringLiteral("Online [x]"), QStringLiteral("Invisible [ ]"),
                              QStringLiteral("-"), QStringLiteral("Quit")}));
    // Invisible.
    item.setEntries(menu(true, true));
    // Positions 4 and 5 are the two switches, after "Open Vantik", a separator, the unread line
    // and another separator.
    QTRY_COMPARE(describe(layout(service).value_or(MenuItem{})).mid(4, 2),
                 (QStringList{QStringLiteral("Online [ ]"), QStringLiteral("Invisible [x]")}));
  }

  void aClickOnThePanelIsTheEntrysChoice() {
    QtStatusItem item;
    item.setLabel(QStringLiteral("bubble.left.and.bubble.right"), QString());
    item.setEntries(menu(true, false));
    item.setShown(true);
    const QString service = registered();
    QVERIFY(!service.isEmpty());
    // Clicks address entries by id, and ids are known only from the layout. The entries stay
    // unchanged in this case, so one reading serves both clicks.
    std::optional<MenuItem> root = layout(service);
    QVERIFY(root);
    QSignalSpy triggered(&item, &StatusItem::triggered);
    const auto click = [&](const QString& label) {
      // Looks the label up and sends its id; an unknown label returns false and fails the caller's
      // check. The event's data has to be a variant and its timestamp unsigned, or the call would
      // not match the menu's signature.
      for (const MenuItem& c : root->children)
        if (c.label() == label)
          return send(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                      QStringLiteral("Event"),
                      {c.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
      return false;
    };
    QVERIFY(click(QStringLiteral("Quit")));
    QTRY_COMPARE(triggered.size(), 1);
    QCOMPARE(triggered.at(0).at(0).toString(), QStringLiteral("quit"));
    // A toggle reports its new state.
    QVERIFY(click(QStringLiteral("Invisible")));
    QTRY_COMPARE(triggered.size(), 2);
    QCOMPARE(triggered.at(1).at(0).toString(), QStringLiteral("invisible"));
    QCOMPARE(triggered.at(1).at(1).toBool(), true);
    // A click on the icon itself.
    QSignalSpy activated(&item, &StatusItem::activated);
    // The two numbers are the click's screen position, which the method's signature requires.
    QVERIFY(send(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                 QStringLiteral("Activate"), {0, 0}));
    QTRY_COMPARE(activated.size(), 1);
  }
};

// The application object is made first and outlives the test, since drawing, the event loop and
// the bus calls depend on it. The exit code is qExec()'s, 0 when all cases pass.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StatusItemTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_status_item.moc"
