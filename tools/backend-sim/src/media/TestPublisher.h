#pragma once

#include <QObject>

#include <memory>

typedef struct _GstElement GstElement;

namespace sim::media {

class Forwarder;

// The media of a generated participant: a sine tone as Opus and scrolling colour bars as VP8,
// encoded inside the server and handed to the tracks' forwarders as RTP.
class TestPublisher : public QObject {
  Q_OBJECT
public:
  TestPublisher(std::shared_ptr<Forwarder> audio, std::shared_ptr<Forwarder> video, double toneHz, int width,
                int height, QObject* parent);
  ~TestPublisher() override;
  bool isRunning() const { return pipeline_ != nullptr; }

  static constexpr int kAudioPayload = 111;
  static constexpr int kVideoPayload = 96;

private:
  GstElement* pipeline_ = nullptr;
  struct Sinks;
  std::unique_ptr<Sinks> sinks_;
};

} // namespace sim::media
