/*
 * Seeds the simulator's messages, loads ConversationHost.qml in a real window over an inbox model,
 * and gives tests handles into the item tree that results. The seed function goes to the base
 * class, which is built before the inbox connects; the constructor then loads the host and waits
 * for the inbox to stop loading. Items are reached either by object name through the visual tree
 * or by the properties the QML exposes, from the window down to chat view, thread and its parts.
 * Two clocks are in play: settle() lets real time pass while virtual time stands still, run()
 * moves both.
 */
#pragma once

// The conversation views hosted the way the shell places them, over an application model
// signed in to the simulator's demo workspace (virtual time for the models, real time for the
// drawing), with helpers to find, click and type.

// QtTest's GUI part brings in the X11 "Display" typedef, which clashes with the Display
// namespace of the conversation rows: include it first under another name.
#define Display VantikX11Display
#include <QGuiApplication>
#include <QTest>
#undef Display

#include "ConversationHarness.h"
#include "DesignSystem/Typeface.h"
#include "Model/Thread/AttachmentStore.h"
#include "ViewSupport.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickWindow>

namespace view_testing {

using namespace conversation_testing;

// Depth first, parents before children; `root` itself is not tested. A hidden item ends the search
// of its whole branch, while a named one outside the window is passed over but its children are
// still searched.
inline QQuickItem* findShown(QQuickItem* root, const QString& name) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible())
      continue;
    if (child->objectName() == name && child->window()) {
      // Scene coordinates start at the window's top left, so the window is the rectangle from 0,0
      // to its size. A partial overlap is enough, but an item of zero width or height never
      // intersects and so does not count as shown.
      const QRectF at = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
      if (at.intersects(QRectF(QPointF(), child->window()->size())))
        return child;
    }
    if (QQuickItem* found = findShown(child, name))
      return found;
  }
  return nullptr;
}

// The same walk as findShown() without its tests, so it can return a hidden or scrolled away item.
// It follows childItems(), the visual tree, because items a view creates need not be QObject
// children of it.
inline QQuickItem* find(QQuickItem* root, const QString& name) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

// The last messages of the demo conversation: a photo, a Persian line and a voice note, so a
// landed thread shows every kind of row.
inline void seedKinds(sim::BackendSim& sim) {
  // "messages" maps a conversation id to its array. Both are taken out as copies, so nothing
  // reaches the simulator until they are stored again at the end.
  QJsonObject all = sim.data(QStringLiteral("messages")).toObject();
  QJsonArray thread = all.value(kConversation).toArray();
  auto message = [](const QString& id, const QString& sender, const QString& body, const QString& at,
                    const QJsonArray& attachments, int rev) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("conversation_id"), kConversation},
                       {QStringLiteral("sender_type"), sender},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("created_at"), at},
                       {QStringLiteral("updated_at"), at},
                       {QStringLiteral("attachments"), attachments},
                       {QStringLiteral("_rev"), rev}};
  };
  // The new revisions go above the highest one in any conversation, not just this one: with 40 as
  // the highest, the three messages get 41, 42 and 43.
  qint64 top = 0;
  for (auto it = all.begin(); it != all.end(); ++it)
    for (const QJsonValue& m : it.value().toArray())
      top = std::max<qint64>(top, m.toObject().value(QStringLiteral("_rev")).toInteger());
  thread.append(message(QStringLiteral("m-kinds-1"), QStringLiteral("contact"), QStringLiteral("This is the parcel:"),
                        QStringLiteral("2026-12-19T08:53:00Z"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("att-photo-1")},
                                               {QStringLiteral("file_name"), QStringLiteral("parcel.png")},
                                               {QStringLiteral("mime_type"), QStringLiteral("image/png")},
                                               {QStringLiteral("kind"), QStringLiteral("image")}}},
                        int(top + 1)));
  thread.append(message(QStringLiteral("m-kinds-2"), QStringLiteral("contact"),
                        QStringLiteral("۲ بسته رسید، سپاسگزارم!"), QStringLiteral("2026-12-19T08:54:00Z"), {},
                        int(top + 2)));
  // No body at all: this row has only its attachment to show.
  thread.append(message(QStringLiteral("m-kinds-3"), QStringLiteral("contact"), QString(),
                        QStringLiteral("2026-12-19T08:55:00Z"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("att-voice-1")},
                                               {QStringLiteral("file_name"), QStringLiteral("voice-note.m4a")},
                                               {QStringLiteral("mime_type"), QStringLiteral("audio/mp4")},
                                               {QStringLiteral("size_bytes"), 48213},
                                               {QStringLiteral("kind"), QStringLiteral("audio")}}},
                        int(top + 3)));
  all[kConversation] = thread;
  sim.data(QStringLiteral("messages")) = all;
}

// The demo conversation grown to `size` messages, older than its own (every fifth long enough
// to wrap), ids "m-b00000" on, the oldest first.
inline void growThread(sim::BackendSim& sim, int size) {
  QJsonObject messages = sim.data(QStringLiteral("messages")).toObject();
  QJsonArray thread = messages.value(kConversation).toArray();
  const QDateTime first(QDate(2026, 12, 12), QTime(8, 0), Qt::UTC);
  QJsonArray grown;
  // Only the shortfall is made: for a size of 1000 and 12 messages already there, 988. A thread
  // that is already long enough gets none and is not cut, though its revisions are still
  // renumbered below.
  for (int i = 0; i < size - int(thread.size()); ++i) {
    // The agent writes numbers 0, 3, 6 and so on, and the long bodies fall on 0, 5, 10, so both
    // senders get wrapped bubbles (15 is a long one by the agent, 5 by the contact).
    const bool agent = i % 3 == 0;
    const QString at = first.addSecs(qint64(i) * 500).toString(Qt::ISODate);
    grown.append(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("m-b%1").arg(i, 5, 10, QLatin1Char('0'))},
        {QStringLiteral("conversation_id"), kConversation},
        {QStringLiteral("sender_type"), agent ? QStringLiteral("agent") : QStringLiteral("contact")},
        {QStringLiteral("sender_id"), agent ? QStringLiteral("u-owner") : QStringLiteral("ct-001")},
        {QStringLiteral("body"), i % 5 == 0 ? QStringLiteral("A longer message number %1, long enough to wrap over "
                                                             "more than one line of the bubble at most widths")
                                                  .arg(i)
                                            : QStringLiteral("Message number %1").arg(i)},
        {QStringLiteral("created_at"), at},
        {QStringLiteral("updated_at"), at},
        {QStringLiteral("attachments"), QJsonArray{}},
        {QStringLiteral("_rev"), i + 1}});
  }
  // The older messages took revisions 1 to grown.size(), so the thread's own continue from there
  // (989 on after 988), which keeps revisions rising in thread order.
  qint64 rev = grown.size();
  for (const QJsonValue& v : thread) {
    QJsonObject m = v.toObject();
    m[QStringLiteral("_rev")] = ++rev;
    grown.append(m);
  }
  messages[kConversation] = grown;
  sim.data(QStringLiteral("messages")) = messages;
}

struct ViewHarness : ConversationHarness {
  // Declared before the inbox and the window so that it is destroyed after both.
  QQmlEngine engine;
  std::unique_ptr<InboxModel> inbox;
  std::unique_ptr<QQuickWindow> window;

  // A host that fails to load is only logged and leaves `window` null. root(), settle() and the
  // finders dereference it, so a test has to check `window` before using them.
  explicit ViewHarness(const QString& language = QStringLiteral("en"), bool dark = false, QSize size = {1400, 860},
                       double listWidth = 340, const std::function<void(sim::BackendSim&)>& seed = seedKinds)
      : ConversationHarness(true, seed) {
    // Set on the class rather than on one store, and before the inbox exists. Bytes that are no
    // image give an invalid QVariant instead of one holding a null image.
    AttachmentStore::setImageDecoder([](const QByteArray& bytes) {
      const QImage image = QImage::fromData(bytes);
      return image.isNull() ? QVariant() : QVariant(image);
    });
    app->preferences()->setLanguageCode(language);
    viewtest::prepareEngine(engine);
    inbox = connectedInbox(*app);
    QQmlComponent component(
        &engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/ConversationHost.qml")));
    if (component.isError()) {
      qWarning().noquote() << component.errorString();
      return;
    }
    // Initial properties are in place before the host's bindings first run. The inbox is passed as
    // a plain pointer and stays owned by this harness.
    QObject* root =
        component.createWithInitialProperties({{"inbox", QVariant::fromValue<QObject*>(inbox.get())},
                                               {"route", QVariant::fromValue(Route::inbox(InboxFilter::open))},
                                               {"language", language},
                                               {"dark", dark},
                                               {"listWidth", listWidth},
                                               {"width", size.width()},
                                               {"height", size.height()}});
    // The cast also gives null when the root object is not a window; the harness still owns that
    // object then and deletes it. Deleting a null root does nothing.
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
      qWarning() << "the window did not show";
    if (!waitFor([this] { return !inbox->loading(); }, 15000))
      qWarning() << "the inbox did not load";
    settle();
  }
  // The window goes first because its QML reads the inbox, and the inbox goes while the base's
  // application model is still alive.
  ~ViewHarness() {
    window.reset();
    inbox.reset();
  }

  // The finders skip the item they start from, so the search begins one level above the content
  // item where there is one, which takes in its siblings too.
  QQuickItem* root() const {
    return window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
  }
  QQuickItem* item(const QString& name) const { return find(root(), name); }
  // The first item named `name` that shows inside the window (a reused or pooled row's may be hidden or above it).
  QQuickItem* shownItem(const QString& name) const { return findShown(root(), name); }
  QObject* host() const { return window.get(); }
  // Properties declared in QML have no C++ accessor, so they are read by name; a missing one gives
  // an invalid QVariant and so a null pointer.
  QQuickItem* chatView() const { return host()->property("chatView").value<QQuickItem*>(); }
  QQuickItem* thread() const { return chatView()->property("thread").value<QQuickItem*>(); }
  // Null while there is no thread, and editor(), rows() and controller() pass that null on. The
  // chat view itself must exist.
  QQuickItem* part(const char* name) const {
    return thread() ? thread()->property(name).value<QQuickItem*>() : nullptr;
  }
  QQuickItem* editor() const {
    QQuickItem* composer = part("composer");
    return composer ? composer->property("editor").value<QQuickItem*>() : nullptr;
  }
  QQuickItem* rows() const { return find(part("messages"), QStringLiteral("pinnedRows")); }
  QObject* controller() const {
    QQuickItem* messages = part("messages");
    return messages ? messages->property("controller").value<QObject*>() : nullptr;
  }

  // Rounds of 5 ms of real time: the default 50 makes 10, and anything below 5 makes none and
  // leaves just the final viewtest::settle().
  void settle(int ms = 50) {
    for (int i = 0; i < ms / 5; ++i) {
      time.clock.advance(0);
      QTest::qWait(5);
    }
    viewtest::settle(*window);
  }
  // Virtual time for the models and the list's scroll sequences, in small steps.
  void run(double seconds) {
    // Each step is followed by a real wait, so the event loop can deliver what one step caused
    // before the next begins. 1.2 s takes about 24 steps, some 120 ms of real time.
    for (double t = 0; t < seconds; t += 0.05) {
      testing::advance(time.clock, 0.05, 0.05);
      QTest::qWait(5);
    }
    viewtest::settle(*window);
  }
  void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
    viewtest::clickCentre(target, button);
    settle();
  }
  // Opens the demo conversation by a click on its row and lets the thread land.
  bool openByClick(const QString& id = kConversation) {
    // False when no item exists for the row, or when the thread still has no rows at the timeout,
    // so an empty conversation counts as not opened.
    QQuickItem* row = item(QStringLiteral("row-") + id);
    if (!row)
      return false;
    click(row);
    // The id is compared because a chat opened earlier may still be current just after the click.
    if (!waitFor(
            [&] { return inbox->chat() && inbox->chat()->id() == id && inbox->chat()->thread()->rows().size() > 0; },
            15000))
      return false;
    // Rows being there does not mean the list has come to rest: its scroll sequences need virtual
    // time, which click() and its settle() do not move.
    run(1.2);
    return true;
  }
  QImage shot(const QString& name) {
    settle(150);
    return viewtest::screenshot(*window, name);
  }
};

} // namespace view_testing
