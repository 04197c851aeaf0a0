#pragma once

#include "Platform/Media/MediaStack.h"

#include <QQmlEngineExtensionPlugin>

// The plugin of the call media: the QML module Vantik.Media (the call's video items) and the
// MediaStack the program loads once the media are wanted (the engine and the program share the
// one instance of the one library).
class MediaPlugin final : public QQmlEngineExtensionPlugin, public MediaStack {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)
  Q_INTERFACES(MediaStack)

public:
  explicit MediaPlugin(QObject* parent = nullptr);

  void start(MediaHost* host) override;
  std::unique_ptr<media::MediaPlatform> createPlatform() override;
  std::unique_ptr<VoiceCapture> createVoiceCapture() override;
  std::unique_ptr<AudioPlayback> createAudioPlayback() override;
  void playChime() override;
};
