#include "App/MediaStackLoader.h"

#include "Core/Config/TrustedCa.h"
#include "Services/Clock.h"
#include "Services/Log.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QPointer>

class MediaStackLoader::Host final : public MediaHost {
public:
  void log(const QString& line) override { Log::write(line); }
  Clock& clock() override { return Clock::shared(); }
  QSslConfiguration tlsConfiguration() override { return TrustedCa::configuration(); }
};

// The calls' media platform, made by the plugin when it is first asked for.
class MediaStackLoader::Platform final : public media::MediaPlatform {
public:
  explicit Platform(MediaStackLoader& loader) : loader_(loader) {}

  bool available() override { return platform() != nullptr; }

  std::shared_ptr<media::MediaRoom> createRoom() override {
    media::MediaPlatform* p = platform();
    return p ? p->createRoom() : nullptr;
  }

  QCoro::Task<bool> captureAllowed(media::TrackKind kind) override {
    media::MediaPlatform* p = platform();
    if (!p)
      co_return false;
    auto asking = p->captureAllowed(kind);
    const bool allowed = co_await std::move(asking);
    co_return allowed;
  }

  // The library is mapped off this thread first; the platform and its warm-up follow here.
  void prepare() override {
    loader_.preload([alive = QPointer<QObject>(&alive_), this] {
      if (!alive)
        return;
      if (media::MediaPlatform* p = platform())
        p->prepare();
    });
  }

private:
  media::MediaPlatform* platform() {
    if (!made_)
      if (MediaStack* stack = loader_.stack())
        made_ = stack->createPlatform();
    return made_.get();
  }

  MediaStackLoader& loader_;
  std::unique_ptr<media::MediaPlatform> made_;
  QObject alive_; // a preload's end, run after this platform went, finds it gone
};

MediaStackLoader::MediaStackLoader(QString path)
    : path_(path.isEmpty() ? besideProgram() : std::move(path)), host_(std::make_unique<Host>()),
      plugin_(std::make_unique<QPluginLoader>(path_)), here_(std::make_unique<QObject>()) {}

// The plugin stays loaded (its objects may live until the process ends), but no longer reaches this
// loader's host, nor do the audio factories reach the loader.
MediaStackLoader::~MediaStackLoader() {
  if (worker_.joinable())
    worker_.join();
  if (audioInstalled_) {
    VoiceCapture::setFactory({});
    AudioPlayback::setFactory({});
  }
  if (stack_)
    stack_->start(nullptr);
}

QString MediaStackLoader::besideProgram() {
  return QCoreApplication::applicationDirPath() +
         QStringLiteral("/" VANTIK_QML_FROM_PROGRAM "/Vantik/Media/libvantik_media_plugin.so");
}

MediaStack* MediaStackLoader::stack() {
  if (tried_)
    return stack_;
  tried_ = true;
  if (worker_.joinable())
    worker_.join();
  QObject* instance = plugin_->instance();
  stack_ = qobject_cast<MediaStack*>(instance);
  if (!stack_) {
    error_ =
        path_ + QStringLiteral(": ") + (instance ? QStringLiteral("not the media plugin") : plugin_->errorString());
    Log::write(QStringLiteral("[media] calls, voice notes and the chime are unavailable: ") + error_);
    return nullptr;
  }
  stack_->start(host_.get());
  return stack_;
}

void MediaStackLoader::preload(std::function<void()> ready) {
  if (tried_ && !worker_.joinable()) {
    if (ready)
      ready();
    return;
  }
  if (ready)
    whenReady_.push_back(std::move(ready));
  if (worker_.joinable() || tried_)
    return;
  // The worker only maps the library (the loader is not touched here until it is joined); the
  // plugin's objects are made on this thread, where they live.
  worker_ = std::thread([plugin = plugin_.get(), here = here_.get(), this] {
    plugin->load();
    QMetaObject::invokeMethod(
        here, [this] { preloaded(); }, Qt::QueuedConnection);
  });
}

void MediaStackLoader::preloaded() {
  stack();
  const std::vector<std::function<void()>> ready = std::exchange(whenReady_, {});
  for (const std::function<void()>& f : ready)
    f();
}

std::unique_ptr<media::MediaPlatform> MediaStackLoader::platform() { return std::make_unique<Platform>(*this); }

void MediaStackLoader::installAudio() {
  audioInstalled_ = true;
  VoiceCapture::setFactory([this]() -> std::unique_ptr<VoiceCapture> {
    MediaStack* s = stack();
    return s ? s->createVoiceCapture() : nullptr;
  });
  AudioPlayback::setFactory([this]() -> std::unique_ptr<AudioPlayback> {
    MediaStack* s = stack();
    return s ? s->createAudioPlayback() : nullptr;
  });
}

void MediaStackLoader::playChime() {
  if (MediaStack* s = stack())
    s->playChime();
}
