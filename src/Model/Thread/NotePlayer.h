#pragma once

#include "ChatRow.h"
#include "Services/StopToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AttachmentStore;
class AudioPlayback;

// The player of one voice-note bubble: fetches the note on the first play, plays, pauses,
// seeks, and tells position, progress and duration (every 0.1 s while playing, on the
// shared clock). One note plays at a time in the whole application: starting one pauses
// the one before. Each bubble creates its own. Main thread only.
class NotePlayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
  Q_PROPERTY(double fraction READ fraction NOTIFY fractionChanged)
  Q_PROPERTY(double position READ position NOTIFY positionChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

public:
  static constexpr int kBars = 38;
  static constexpr double kTick = 0.1;

  explicit NotePlayer(QObject* parent = nullptr);
  ~NotePlayer() override;

  // Starts, pauses or resumes the note, fetching it first when needed. Never throws.
  QCoro::Task<void> toggle(AttachmentInfo attachment);
  // For QML: an attachment in its variant form.
  Q_INVOKABLE void toggle(const QVariant& attachment);
  // A tap at `x` of a waveform `width` wide (left to right in every language); nothing
  // before the first play.
  Q_INVOKABLE void seek(double x, double width);
  // The bubble left the screen.
  Q_INVOKABLE void disappear();
  Q_INVOKABLE QString timeText(const QString& fallback) const;

  bool playing() const { return playing_; }
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  double fraction() const { return fraction_; }
  double position() const { return position_; }
  double duration() const { return duration_; }
  bool wanted() const { return wanted_; }
  bool hasPlayer() const { return bool(player_); }

  // The store the bytes come from; the shared one unless set.
  void setStore(AttachmentStore* store) { store_ = store; }

  // The player that started last, or none.
  static NotePlayer* current();
  // The 38 bar heights of a note's waveform, from its id alone.
  static QList<int> shape(const QString& id);
  Q_INVOKABLE static QVariantList bars(const QString& id);
  // "m:ss", minutes uncapped, ASCII digits.
  static QString format(double seconds);
  static QString timeText(double duration, double position, bool playing, const QString& fallback);

signals:
  void playingChanged();
  void loadingChanged();
  void failedChanged();
  void fractionChanged();
  void positionChanged();
  void durationChanged();

private:
  static QCoro::Task<void> ticks(QPointer<NotePlayer> self, StopToken stop);
  void setPlaying(bool on);
  void tick();
  void finished();
  void setLoading(bool on);
  void setFailed(bool on);
  void setPosition(double seconds, double fraction);
  void setDuration(double seconds);

  std::unique_ptr<AudioPlayback> player_;
  std::optional<StopSource> timer_;
  AttachmentStore* store_ = nullptr;
  bool playing_ = false;
  bool loading_ = false;
  bool failed_ = false;
  double fraction_ = 0;
  double position_ = 0;
  double duration_ = 0;
  bool wanted_ = false;
};
