#pragma once

// A watcher built from its inputs alone: a real API signed in as the owner against the
// in-process simulator, a real notifier, virtual time, and the application's side as plain
// fields the test changes.

#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppId.h"
#include "Model/Watchers/EngagementInputs.h"
#include "Model/Watchers/WatcherInputs.h"
#include "ModelHarness.h"
#include "Services/Notifier.h"

namespace model_testing {

struct WatcherHarness : Harness {
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;
  Notifier notifier{QString::fromLatin1(AppId::kId)};

  bool open = true; // the watched workspace is still the open one
  bool callCenter = true;
  bool inFront = true;
  bool notifications = true;
  bool sound = true;
  Language language = Language::en;
  std::optional<QString> user = kOwner;
  AppSettings settings; // saved on each update, as the application does

  WatcherHarness() : Harness(false) {
    storeSession(kOwner);
    client = std::make_unique<ApiClient>(memory.get(), std::nullopt, QStringLiteral("2.3.1"));
    api = std::make_unique<LumoraAPI>(*client);
  }

  WatcherInputs watcherInputs(const QString& workspaceId = kWs) {
    WatcherInputs in;
    in.api = api.get();
    in.notifier = &notifier;
    in.workspaceId = workspaceId;
    in.workspaceOpen = [this] { return open; };
    in.interval = [] { return 15.0; };
    in.notificationsAllowed = [this] { return notifications; };
    in.soundAllowed = [this] { return sound; };
    in.strings = [this] { return Strings(language); };
    in.userId = [this] { return user; };
    in.lists = [] { return nullptr; };
    in.teamChat = [] { return true; };
    in.callCenter = [this] { return callCenter; };
    in.inFront = [this] { return inFront; };
    in.conversationOnScreen = [] { return std::nullopt; };
    in.colleagueOnScreen = [] { return std::nullopt; };
    return in;
  }

  EngagementInputs engagementInputs() {
    EngagementInputs in;
    in.api = api.get();
    in.notifier = &notifier;
    in.version = QStringLiteral("2.3.1");
    in.signedIn = [this] { return user.has_value(); };
    in.workspaceId = [this]() -> std::optional<QString> { return open ? std::optional<QString>(kWs) : std::nullopt; };
    in.languageCode = [this] { return language.rawValue(); };
    in.notificationsAllowed = [this] { return notifications; };
    in.soundAllowed = [this] { return sound; };
    in.settings = [this]() -> const AppSettings& { return settings; };
    in.updateSettings = [this](const std::function<void(AppSettings&)>& change) {
      change(settings);
      settings.save();
    };
    return in;
  }
};

} // namespace model_testing
