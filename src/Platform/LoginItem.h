#pragma once

// Starting the application when the user logs in. Linux: an XDG autostart entry whose
// command carries --autostart.
class LoginItem {
public:
  virtual ~LoginItem() = default;
  virtual bool isEnabled() const = 0;
  // Failures are logged as "[error] login item: ..." by the backend.
  virtual void set(bool enabled) = 0;
};
