#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Api/RecordFields.h"

// The call media service that carries the workspace's calls.
struct CallProvider {
  std::optional<QString> provider;
  std::optional<bool> ready; // only false means down
  std::optional<QString> error;

  static constexpr auto fields() {
    using P = CallProvider;
    return std::tuple{JSON::optional("provider", &P::provider), JSON::optional("ready", &P::ready),
                      JSON::optional("error", &P::error)};
  }
  VANTIK_RECORD(CallProvider)
};

// The call center's counters and the state of its call service.
struct CallCenterOverview {
  std::optional<qint64> todayCalls;
  std::optional<qint64> waitingCalls;
  std::optional<qint64> activeCalls;
  std::optional<qint64> missedToday;
  std::optional<qint64> callbacksPending;
  std::optional<CallProvider> provider;

  static constexpr auto fields() {
    using O = CallCenterOverview;
    return std::tuple{JSON::lenient<LenientValue::Integer>("todayCalls", &O::todayCalls),
                      JSON::lenient<LenientValue::Integer>("waitingCalls", &O::waitingCalls),
                      JSON::lenient<LenientValue::Integer>("activeCalls", &O::activeCalls),
                      JSON::lenient<LenientValue::Integer>("missedToday", &O::missedToday),
                      JSON::lenient<LenientValue::Integer>("callbacksPending", &O::callbacksPending),
                      JSON::optional("provider", &O::provider)};
  }
  VANTIK_RECORD(CallCenterOverview)
};

// One step of a call's timeline.
struct CallEvent {
  std::optional<QString> id;
  std::optional<QString> eventType; // "call_requested", "call_queued", ... any other text may arrive
  std::optional<QString> actorType;
  std::optional<QDateTime> createdAt;

  static constexpr auto fields() {
    using E = CallEvent;
    return std::tuple{JSON::optional("id", &E::id), JSON::optional("eventType", &E::eventType),
                      JSON::optional("actorType", &E::actorType), JSON::optional("createdAt", &E::createdAt)};
  }
  VANTIK_RECORD(CallEvent)
};

// One call as the detail request returns it.
struct CallDetail {
  CallSession call;
  std::optional<QList<CallEvent>> events;

  static constexpr auto fields() {
    return std::tuple{JSON::required("call", &CallDetail::call), JSON::optional("events", &CallDetail::events)};
  }
  VANTIK_RECORD_CODING(CallDetail)
};

// A note an operator wrote on a call, identified by id.
struct CallNote {
  QString id;
  QString note;
  std::optional<QString> authorName;
  std::optional<QDateTime> createdAt;

  static constexpr auto fields() {
    using N = CallNote;
    return std::tuple{JSON::required("id", &N::id), JSON::required("note", &N::note),
                      JSON::optional("authorName", &N::authorName), JSON::optional("createdAt", &N::createdAt)};
  }
  VANTIK_RECORD(CallNote)
};

// A department a call can be transferred to, identified by id. A flag holding none
// counts as yes.
struct CallDepartment {
  QString id;
  std::optional<QString> name;
  std::optional<bool> enabled;
  std::optional<bool> ccVoiceEnabled;
  std::optional<bool> ccVideoEnabled;

  static constexpr auto fields() {
    using D = CallDepartment;
    return std::tuple{JSON::required("id", &D::id), JSON::optional("name", &D::name),
                      JSON::optional("enabled", &D::enabled), JSON::optional("ccVoiceEnabled", &D::ccVoiceEnabled),
                      JSON::optional("ccVideoEnabled", &D::ccVideoEnabled)};
  }
  VANTIK_RECORD(CallDepartment)
};

// One agent's call availability, for the transfer panel.
struct CallAgentPresence {
  QString userId;
  std::optional<QString> status; // "available", "busy", "away"; none reads as offline
  std::optional<qint64> activeCallCount;
  std::optional<QString> fullName;
  std::optional<QString> email;

  static constexpr auto fields() {
    using P = CallAgentPresence;
    return std::tuple{JSON::required("userId", &P::userId), JSON::optional("status", &P::status),
                      JSON::lenient<LenientValue::Integer>("activeCallCount", &P::activeCallCount),
                      JSON::optional("fullName", &P::fullName), JSON::optional("email", &P::email)};
  }
  VANTIK_RECORD(CallAgentPresence)
};

// One agent's availability for desk calls.
struct AgentCallStatus {
  QString userId;
  std::optional<QString> status; // "available" or "away"

  static constexpr auto fields() {
    return std::tuple{JSON::required("userId", &AgentCallStatus::userId),
                      JSON::optional("status", &AgentCallStatus::status)};
  }
  VANTIK_RECORD(AgentCallStatus)
};
