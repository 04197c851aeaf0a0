#pragma once

// The application frame around a real model (against the simulator, on virtual time) with
// the platform's facilities recorded, and, when asked, the windows of Main.qml.

#include "App/AppCommands.h"
#include "App/AppFrame.h"
#include "App/AppWindows.h"
#include "ModelHarness.h"
#include "Platform/LauncherBadge.h"
#include "Platform/LoginItem.h"
#include "Platform/StatusItem.h"
#include "Platform/SystemAppearance.h"
#include "Platform/TrayHost.h"
#include "ViewSupport.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

// Keeps each count in order, so a test can check the sequence of updates and not just the last
// value.
class RecordedBadge final : public LauncherBadge {
public:
  QList<qint64> counts;
  void setCount(qint64 count) override { counts.append(count); }
};

class RecordedLoginItem final : public LoginItem {
public:
  bool enabled = false;
  bool isEnabled() const override { return enabled; }
  void set(bool on) override { enabled = on; }
};

// Makes the base's two setters public, so a test can play a desktop that changes its settings.
class SteeredAppearance final : public SystemAppearance {
public:
  using SystemAppearance::setAnimationsEnabled;
  using SystemAppearance::setColorScheme;
};

// A tray host the test turns on and off; on from the start.
class SteeredTrayHost final : public TrayHost {
public:
  SteeredTrayHost() { setPresent(true); }
  using TrayHost::setPresent;
};

class RecordedStatusItem final : public StatusItem {
public:
  bool shown = false;
  QString symbol, count;
  QList<Entry> entries;
  void setShown(bool on) override { shown = on; }
  bool isShown() const override { return shown; }
  void setLabel(const QString& s, const QString& c) override {
    symbol = s;
    count = c;
  }
  void setEntries(const QList<Entry>& e) override { entries = e; }
  // Plays the user's click by emitting the signal alone; a changed tick has to come back through
  // setEntries.
  void choose(const QString& id, bool checked = false) { emit triggered(id, checked); }
  QStringList ids() const {
    QStringList out;
    for (const Entry& e : entries)
      out << (e.kind == Entry::Kind::separator ? QStringLiteral("-") : e.id);
    return out;
  }
  // Null when no entry has the id. The pointer leads into entries, so look it up again after
  // setEntries.
  const Entry* find(const QString& id) const {
    for (const Entry& e : entries)
      if (e.id == id)
        return &e;
    return nullptr;
  }
};

struct FrameFixture {
  model_testing::Harness h;
  RecordedBadge badge;
  RecordedLoginItem loginItem;
  SteeredAppearance appearance;
  RecordedStatusItem status;
  SteeredTrayHost trayHost;
  AppWindows windows;
  int exits = 0;
  int chimes = 0;
  int hidden = 0;
  int relaunched = 0;
  std::unique_ptr<AppFrame> frame;
  std::unique_ptr<AppCommands> commands;
  std::unique_ptr<QQmlApplicationEngine> engine;

  explicit FrameFixture(std::optional<QString> updateKey = std::nullopt, StatusItem* statusItem = nullptr,
                        TrayHost* host = nullptr)
      : h(false) {
    AppModel::Options o;
    o.sessionStore = h.memory.get();
    o.updateKey = std::move(updateKey);
    // The frame and the commands are built on *h.app, so the model has to exist before them.
    h.app = std::make_unique<AppModel>(o);
    AppFrame::Platform p;
    p.loginItem = &loginItem;
    p.badge = &badge;
    p.appearance = &appearance;
    // An item or host passed in is not owned and has to outlive the fixture; null selects the
    // fixture's own.
    p.statusItem = statusItem ? statusItem : &status;
    p.trayHost = host ? host : &trayHost;
    p.windows = &windows;
    p.chime = [this] { ++chimes; };
    p.exit = [this] { ++exits; };
    p.hideWindows = [this] {
      ++hidden;
      AppWindows::hideAll();
    };
    p.relaunch = [this] {
      ++relaunched;
      return true;
    };
    frame = std::make_unique<AppFrame>(*h.app, p);
    commands = std::make_unique<AppCommands>(*h.app);
  }
  ~FrameFixture() {
    // Windows, commands and frame go in this order, while the model in h is still there.
    engine.reset();
    commands.reset();
    frame.reset();
  }
  AppModel& app() { return *h.app; }

  // Loads Main.qml; false when a window is missing. `reads` sees every URL the engine resolves.
  bool load(QQmlAbstractUrlInterceptor* reads = nullptr) {
    engine = std::make_unique<QQmlApplicationEngine>();
    viewtest::prepareEngine(*engine);
    // Added before the load, or it would miss the URLs that Main.qml pulls in.
    if (reads)
      engine->addUrlInterceptor(reads);
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vantik/App/Main.qml")));
    return !engine->rootObjects().isEmpty() && window(QStringLiteral("main"));
  }
  static QQuickWindow* window(const QString& name) { return qobject_cast<QQuickWindow*>(AppWindows::find(name)); }
  bool signIn(const QString& user = model_testing::kOwner) {
    h.storeSession(user);
    return h.start() && app().session()->phase() == SessionState::Phase::SignedIn;
  }
};
