#pragma once

#include <QObject>

// What the desktop says about looks: whether it prefers dark or light, and whether it
// wants animations (reduce motion when not). Linux: the freedesktop Settings portal
// (PortalSettings). Until it answers: no preference, animations on.
class SystemAppearance : public QObject {
  Q_OBJECT
public:
  enum class Scheme { noPreference, dark, light };

  using QObject::QObject;
  ~SystemAppearance() override = default;

  Scheme colorScheme() const { return scheme_; }
  bool animationsEnabled() const { return animations_; }

Q_SIGNALS:
  void colorSchemeChanged();
  void animationsEnabledChanged();

protected:
  void setColorScheme(Scheme scheme) {
    if (scheme == scheme_)
      return;
    scheme_ = scheme;
    Q_EMIT colorSchemeChanged();
  }
  void setAnimationsEnabled(bool on) {
    if (on == animations_)
      return;
    animations_ = on;
    Q_EMIT animationsEnabledChanged();
  }

private:
  Scheme scheme_ = Scheme::noPreference;
  bool animations_ = true;
};
