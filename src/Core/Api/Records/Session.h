#pragma once

#include "Core/Api/RecordFields.h"

// The signed-in user.
struct User {
  QString id;
  std::optional<QString> email;
  std::optional<QString> fullName;
  std::optional<bool> emailVerified;

  static constexpr auto fields() {
    return std::tuple{JSON::required("id", &User::id), JSON::optional("email", &User::email),
                      JSON::optional("fullName", &User::fullName),
                      JSON::optional("emailVerified", &User::emailVerified)};
  }
  VANTIK_RECORD(User)
};

// The name and avatar of an account.
struct AccountProfile {
  std::optional<QString> fullName;
  std::optional<QString> avatarUrl;

  static constexpr auto fields() {
    return std::tuple{JSON::optional("fullName", &AccountProfile::fullName),
                      JSON::optional("avatarUrl", &AccountProfile::avatarUrl)};
  }
  VANTIK_RECORD(AccountProfile)
};

// The signed-in user's account.
struct Account {
  QString id;
  std::optional<QString> email;
  std::optional<AccountProfile> profile;

  static constexpr auto fields() {
    return std::tuple{JSON::required("id", &Account::id), JSON::optional("email", &Account::email),
                      JSON::optional("profile", &Account::profile)};
  }
  VANTIK_RECORD(Account)
};

// A workspace the user belongs to, identified by id. Only the id can make it fail.
struct Workspace {
  QString id;
  QString name;
  std::optional<QString> slug;
  std::optional<QString> logoUrl;

  static constexpr auto fields() {
    return std::tuple{JSON::required("id", &Workspace::id), JSON::tolerant("name", &Workspace::name),
                      JSON::tolerant("slug", &Workspace::slug), JSON::tolerant("logoUrl", &Workspace::logoUrl)};
  }
  VANTIK_RECORD(Workspace)
};

// The user's notification preferences. Every key is optional; a missing, null or
// unreadable value gives the default. A default-constructed value is the all-default
// record the client uses when the answer carries none.
struct NotificationPrefs {
  bool disableAll = false;
  QString pushScope = QStringLiteral("all"); // "none" silences like disableAll
  bool pushPreview = true;
  bool playSound = true;
  bool quietHoursEnabled = false;
  std::optional<QString> quietHoursStart; // "HH:mm"
  std::optional<QString> quietHoursEnd;
  std::optional<QString> quietHoursTimezone;

  static constexpr auto fields() {
    using P = NotificationPrefs;
    return std::tuple{JSON::tolerant("disableAll", &P::disableAll),
                      JSON::tolerant("pushScope", &P::pushScope),
                      JSON::tolerant("pushPreview", &P::pushPreview),
                      JSON::tolerant("playSound", &P::playSound),
                      JSON::tolerant("quietHoursEnabled", &P::quietHoursEnabled),
                      JSON::tolerant("quietHoursStart", &P::quietHoursStart),
                      JSON::tolerant("quietHoursEnd", &P::quietHoursEnd),
                      JSON::tolerant("quietHoursTimezone", &P::quietHoursTimezone)};
  }
  VANTIK_RECORD(NotificationPrefs)
};
