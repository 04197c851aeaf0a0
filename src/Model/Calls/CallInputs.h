#pragma once

#include "Core/Api/Records/Session.h"
#include "Core/Localization/Strings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class LumoraAPI;
class Lookups;
class Navigation;

// What the calls take from the application. The coordinator outlives workspaces and
// sessions, so what changes with them is read at each use. Until an API is given no call
// starts.
struct CallInputs {
  LumoraAPI* api = nullptr; // not owned
  // The object whose life bounds `api`: a call's background work ends quietly once it is gone.
  QPointer<QObject> owner;
  // The open workspace; none while none is open.
  std::function<std::optional<QString>()> workspaceId;
  std::function<Strings()> strings;
  // An object with a `language` property whose change tells that `strings` gives another
  // language (the status line is written again); none: the language stays.
  QPointer<QObject> language;
  // The signed-in user (the name shown to the other side) and the name of its notes.
  std::function<std::optional<User>()> user;
  std::function<QString()> myName;
  // A team member's name by id.
  std::function<QString(const QString& memberId)> memberName;
  // Whether the plan allows calls of a kind ("voice", "video").
  std::function<bool(QStringView kind)> callAllowed;
  // The main window's route and pending requests (the call bar's tap). Not owned.
  Navigation* navigation = nullptr;
  // Members (cached) and callers' session profiles, for the call views. Not owned.
  QPointer<Lookups> lookups;
};
