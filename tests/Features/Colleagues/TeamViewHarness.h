#pragma once

// Team chat's two panes hosted the way the shell places them, over the owner's team-chat model
// against the in-process simulator (virtual time for the models, real time for the drawing),
// with a second operator signed in on the other side; helpers to find, click, drop and shoot.

// QtTest's GUI part brings in the X11 "Display" typedef, which clashes with the Display
// namespace of the rows: include it first under another name.
#define Display VantikX11Display
#include <QGuiApplication>
#include <QTest>
#undef Display

#include "DesignSystem/Typeface.h"
#include "Model/Thread/AttachmentStore.h"
#include "TeamHarness.h"
#include "ViewSupport.h"

#include <QDropEvent>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

namespace team_view_testing {

using namespace team_testing;

inline QString s(const char* text) { return QString::fromUtf8(text); }

inline void findAll(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      out << child;
    findAll(child, name, out);
  }
}

inline const QString kPersian = s("سلام، فاکتور را بررسی کردم.");
inline const QByteArray kNote = QByteArray("voice-note-bytes-").repeated(200);

// A thread between the owner and the agent over two days: text both ways, a photo, a file, a
// Persian line, a voice note the agent has heard, and one unread question.
inline void seedThread(sim::BackendSim& sim, const QDateTime& now) {
  QJsonObject files = sim.data(QStringLiteral("attachments")).toObject();
  files.insert(QStringLiteral("att-voice-team"),
               QJsonObject{{QStringLiteral("id"), QStringLiteral("att-voice-team")},
                           {QStringLiteral("workspace_id"), kWs},
                           {QStringLiteral("file_name"), QStringLiteral("voice-note.m4a")},
                           {QStringLiteral("mime_type"), QStringLiteral("audio/mp4")},
                           {QStringLiteral("size_bytes"), QString::number(kNote.size())},
                           {QStringLiteral("kind"), QStringLiteral("audio")},
                           {QStringLiteral("data"), QString::fromLatin1(kNote.toBase64())}});
  sim.data(QStringLiteral("attachments")) = files;
  const auto at = [&](qint64 minutesAgo) { return now.addSecs(-60 * minutesAgo).toUTC().toString(Qt::ISODateWithMs); };
  const auto attachment = [](const QString& id, const QString& name, const QString& mime, const QString& kind) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("file_name"), name},
                       {QStringLiteral("mime_type"), mime},
                       {QStringLiteral("kind"), kind}};
  };
  int n = 0;
  const auto message = [&](const QString& from, const QString& to, const QString& body, qint64 minutesAgo,
                           const QJsonValue& file, bool read) {
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("tm-seed-%1").arg(++n)},
        {QStringLiteral("workspace_id"), kWs},
        {QStringLiteral("sender_id"), from},
        {QStringLiteral("recipient_id"), to},
        {QStringLiteral("body"), body.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(body)},
        {QStringLiteral("attachment"), file},
        {QStringLiteral("read_at"), read ? QJsonValue(at(minutesAgo - 1)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("created_at"), at(minutesAgo)}};
  };
  QJsonArray all;
  all << message(kAgent, kOwner, s("Morning! Did the parcel photos come through?"), 26 * 60, QJsonValue::Null, true);
  all << message(kOwner, kAgent, s("Here they are."), 26 * 60 - 3,
                 attachment(QStringLiteral("att-photo-1"), QStringLiteral("parcel.png"), QStringLiteral("image/png"),
                            QStringLiteral("image")),
                 true);
  all << message(kAgent, kOwner, QString(), 30,
                 attachment(QStringLiteral("att-invoice-1"), QStringLiteral("invoice-4821.pdf"),
                            QStringLiteral("application/pdf"), QStringLiteral("file")),
                 true);
  all << message(kAgent, kOwner, kPersian, 29, QJsonValue::Null, true);
  all << message(kOwner, kAgent, QString(), 12,
                 attachment(QStringLiteral("att-voice-team"), QStringLiteral("voice-note.m4a"),
                            QStringLiteral("audio/mp4"), QStringLiteral("audio")),
                 true);
  all << message(kAgent, kOwner, s("Can you call the customer back about it?"), 4, QJsonValue::Null, false);
  all << message(kAgent, kOwner, s("It's order 4821."), 3, QJsonValue::Null, false);
  sim.data(QStringLiteral("team_messages")) = all;
}

// The two panes in a window over the owner's team-chat model; the agent is signed in too.
struct TeamViews : TeamHarness {
  QQmlEngine engine;
  std::unique_ptr<ColleaguesModel> team;
  std::unique_ptr<QQuickWindow> window;

  using Seed = std::function<void(sim::BackendSim&, const QDateTime&)>;
  explicit TeamViews(const QString& language = s("en"), bool dark = false, const Seed& seed = seedThread,
                     QSize size = {1280, 820})
      : TeamHarness(true) {
    AttachmentStore::setImageDecoder([](const QByteArray& bytes) {
      const QImage image = QImage::fromData(bytes);
      return image.isNull() ? QVariant() : QVariant(image);
    });
    app->preferences()->setLanguageCode(language);
    if (seed)
      seed(fixture.sim(), time.clock.now());
    team = model(app.get());
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine,
                            QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Colleagues/ColleaguesHost.qml")));
    QObject* root =
        component.isReady()
            ? component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(team.get())},
                                                     {"preferences", QVariant::fromValue<QObject*>(app->preferences())},
                                                     {"language", language},
                                                     {"dark", dark},
                                                     {"width", 1280},
                                                     {"height", 820}})
            : nullptr;
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
      qWarning() << "the window did not show";
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window.get()))
      qWarning() << "the window did not become active";
    if (!listed(*team))
      qWarning() << "the colleagues did not load";
    settle();
  }
  ~TeamViews() {
    window.reset();
    team.reset();
    testing::settle();
  }

  QQuickItem* item(const QString& name) const { return viewtest::findShown(window->contentItem(), name); }
  QQuickItem* thread() const {
    QQuickItem* pane = window->property("threadPane").value<QQuickItem*>();
    return pane ? pane->property("thread").value<QQuickItem*>() : nullptr;
  }
  QQuickItem* editor() const {
    QQuickItem* t = thread();
    QQuickItem* composer = t ? t->property("composer").value<QQuickItem*>() : nullptr;
    return composer ? composer->property("editor").value<QQuickItem*>() : nullptr;
  }
  void settle(int ms = 60) {
    for (int i = 0; i < ms / 5; ++i) {
      time.clock.advance(0);
      QTest::qWait(5);
    }
    viewtest::settle(*window);
  }
  // Virtual time for the models and the list's landing, in small steps.
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      testing::advance(time.clock, 0.05, 0.05);
      QTest::qWait(5);
    }
    viewtest::settle(*window);
  }
  void click(QQuickItem* target) {
    viewtest::clickCentre(target);
    settle();
  }
  // Opens a colleague by a click on the row and lets the thread land.
  bool openByClick(const QString& userId) {
    QQuickItem* row = item(QStringLiteral("colleague-") + userId);
    if (!row)
      return false;
    click(row);
    if (!waitFor([&] { return team->peer() && team->peer()->userId == userId && !team->threadLoading(); }, 15000))
      return false;
    run(1.2);
    return true;
  }
  // Types Latin text into whatever has the keyboard.
  void type(const QString& text) {
    for (const QChar c : text)
      QTest::keyClick(window.get(), c.toLatin1());
    settle();
  }
  QImage shot(const QString& name) {
    settle(150);
    return viewtest::screenshot(*window, name);
  }
  // A file dragged from the desktop and dropped on the thread.
  void dropFile(const QString& path) {
    QQuickItem* t = thread();
    const QPoint centre = viewtest::centreOf(t);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window.get(), &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window.get(), &move);
    settle();
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window.get(), &drop);
    settle();
  }
  // The agent's own team chat, with the owner's thread open.
  std::unique_ptr<ColleaguesModel> agentSide() {
    auto m = model(agentApp.get());
    m->activate();
    if (!listed(*m) || !opened(*m, kOwner))
      qWarning() << "the agent's thread did not open";
    return m;
  }
};
} // namespace team_view_testing
