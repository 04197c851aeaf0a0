#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/MediaConnection.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How a call ended; the names are the words the log lines carry.
enum class CallOutcome { hungUp, visitorLeft, declined, expired, failed, transferred };
QString callOutcomeName(CallOutcome outcome);

// Why a call failed: its media connection never came up, it had no media service (no server,
// no media client), or anything else. The string key of the sentence that tells the operator.
enum class CallFailure { media, noMedia, other };
QString callFailureKey(CallFailure failure);

// Where a call stands: waiting, connecting, connected, or ended with its outcome.
struct CallPhase {
  enum class Stage { waiting, connecting, connected, ended };
  Stage stage = Stage::waiting;
  std::optional<CallOutcome> outcome; // set exactly when ended

  static CallPhase waiting() { return {Stage::waiting, std::nullopt}; }
  static CallPhase connecting() { return {Stage::connecting, std::nullopt}; }
  static CallPhase connected() { return {Stage::connected, std::nullopt}; }
  static CallPhase ended(CallOutcome outcome) { return {Stage::ended, outcome}; }
  bool isEnded() const { return stage == Stage::ended; }
  friend bool operator==(const CallPhase&, const CallPhase&) = default;
};

// The accepted call-center call that a desk call carries.
struct LiveCallDesk {
  QString callId; // also the call session id
  CallAccept accept;
  std::optional<CallSession> session; // the queued call's record when the caller had it
};

// Whether this application may capture from the microphone and the camera.
struct MediaAccess {
  bool microphone = true;
  bool camera = true;
};

// A call note as the call views show it.
struct CallWindowNote {
  enum class Sending { no, going, failed };
  QString id; // the server's, or "local-" + UUID for a note written here
  QString text;
  std::optional<QString> author;
  std::optional<QDateTime> at;
  Sending sending = Sending::no;
  friend bool operator==(const CallWindowNote&, const CallWindowNote&) = default;
};
