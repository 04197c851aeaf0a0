#pragma once

// What the e-mail view tests share: the simulator and model behind the section's panes in a
// window (Views), the reader alone in its host window (Reader), and small finders.
#define Display VantikX11Display
#include <QGuiApplication>
#include <QTest>
#undef Display

#include "EmailHarness.h"
#include "MailContent.h"
#include "ViewSupport.h"

#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace emailtest {

inline QString s(const char* text) { return QString::fromUtf8(text); }
// Chromium starts slowly on a shared machine: every wait is for an event, with room.
constexpr int kWebWait = 60000;

inline QQuickItem* find(QQuickItem* root, const QString& name) { return viewtest::findShown(root, name); }

inline std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine& engine, const char* file, const QVariantMap& props) {
  QQmlComponent component(&engine, QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Email/") + s(file)));
  if (!component.isReady()) {
    qWarning().noquote() << component.errorString();
    return {};
  }
  QObject* root = component.createWithInitialProperties(props);
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(root));
  if (!window) {
    qWarning().noquote() << component.errorString();
    delete root;
    return {};
  }
  if (!QTest::qWaitForWindowExposed(window.get()))
    qWarning() << "the window did not show";
  return window;
}

// Finds a signal of a QML-side object by name, for a spy.
inline QMetaMethod signalNamed(QObject* object, const char* name) {
  const QMetaObject* meta = object->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i)
    if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() == name)
      return meta->method(i);
  return {};
}

// The simulator, the model in a language and the two panes in a window.
struct Views : Harness {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QString language;
  bool dark;

  explicit Views(const QString& lang = s("en"), bool isDark = false, const std::function<void(Views&)>& before = {})
      : language(lang), dark(isDark) {
    if (before)
      before(*this);
    EmailInputs in = inputs();
    in.strings = Strings(*Language::fromRaw(lang));
    in.canAttachFiles = true;
    model->setInputs(in);
    viewtest::prepareEngine(engine);
    window = makeWindow(engine, "EmailHost.qml",
                        {{"model", QVariant::fromValue<QObject*>(model.get())},
                         {"language", lang},
                         {"dark", isDark},
                         {"width", 1280},
                         {"height", 860}});
    if (window)
      viewtest::settle(*window);
  }
  ~Views() {
    window.reset();
    testing::settle();
  }

  QQuickItem* item(const QString& name) const { return find(window->contentItem(), name); }
  bool landed() {
    const bool done = QTest::qWaitFor([&] { return !model->loading() && model->connectionChecked(); }, 15000);
    viewtest::settle(*window);
    return done;
  }
  QQuickItem* reader() const { return item(s("mailWebView")); }
  // Opens a thread and waits for its page to be painted.
  bool open(const QString& id) {
    model->select(id);
    if (!QTest::qWaitFor(
            [&] { return model->reader()->hasDetail() && reader() && reader()->property("loaded").toBool(); },
            kWebWait))
      return false;
    viewtest::settle(*window);
    return true;
  }
  bool click(const QString& name) {
    QQuickItem* target = item(name);
    if (!target)
      return false;
    viewtest::clickCentre(target);
    viewtest::settle(*window);
    return true;
  }
  // Clicks into a field and types, as a person would.
  bool type(QQuickItem* field, const QString& text) {
    if (!field)
      return false;
    viewtest::clickCentre(field);
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QGuiApplication::sendEvent(window.get(), &press);
      QGuiApplication::sendEvent(window.get(), &release);
    }
    viewtest::settle(*window);
    return true;
  }
  QList<QJsonObject> sends() {
    QList<QJsonObject> out;
    for (const sim::JournalEntry& e : sim().journal())
      if (e.method == QLatin1String("POST") && e.path == QLatin1String("/api/email-inbox/ws-demo/send"))
        out.append(e.json().toObject());
    return out;
  }
  QString shotName(const QString& scene) const {
    return s("email-") + scene + QLatin1Char('-') + language + (dark ? s("-dark") : s("-light"));
  }
  QImage shot(const QString& scene) { return viewtest::screenshot(*window, shotName(scene)); }
  // What the window shows of one item.
  QImage picture(QQuickItem* target) {
    const QRect area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height())).toAlignedRect();
    const QImage frame = window->grabWindow();
    const qreal dpr = frame.devicePixelRatio();
    return frame.copy(QRect((area.topLeft() * dpr), (area.size() * dpr)));
  }
};

// One small file for the sheet's attachment.
inline QString writeFile(QTemporaryDir& dir, const QString& name, const QByteArray& data) {
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write(data);
  return f.fileName();
}

// The reader alone in its host window over a started model, fed the page `html` gives; without
// `engineModule`, its engine's module is not on the import path (a copy of the program alone).
struct Reader {
  Harness h;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* reader = nullptr;
  QQuickItem* view = nullptr;
  MailContent* content = nullptr;

  explicit Reader(const std::function<QString(Harness&)>& html = {}, bool engineModule = true) {
    h.started();
    if (engineModule)
      viewtest::prepareEngine(engine);
    else
      engine.addImportPath(s("qrc:/qt/qml"));
    QVariantMap props{{"model", QVariant::fromValue<QObject*>(h.model.get())}};
    if (html)
      props.insert(s("html"), html(h));
    window = makeWindow(engine, "MailHost.qml", props);
    reader = window ? window->property("reader").value<QQuickItem*>() : nullptr;
    view = reader ? reader->property("view").value<QQuickItem*>() : nullptr;
    content = reader ? reader->property("content").value<MailContent*>() : nullptr;
  }
  ~Reader() {
    window.reset();
    testing::settle();
  }
  bool ready() const { return window && reader && view && content; }
  bool loaded() const {
    return QTest::qWaitFor([&] { return reader->property("loaded").toBool(); }, kWebWait);
  }
};

} // namespace emailtest
