#pragma once

#include <QString>

#include <optional>

// One colour in hue (degrees), saturation and lightness (percent).
struct Hsl {
  double h = 0;
  double s = 0;
  double l = 0;

  struct Rgb {
    double r = 0, g = 0, b = 0;
  };
  // Each component from 0 to 1.
  Rgb rgb() const;
  friend bool operator==(const Hsl&, const Hsl&) = default;
};

// The gradient disc drawn for a person without a photo: fixed art for a known
// operating-system family, else a palette colour picked by a hash of name or e-mail.
struct AvatarArt {
  enum class Os { other, mac, windows, linux, android };

  Os os = Os::other;
  Hsl from;
  Hsl to;
  double angle = 135;

  static AvatarArt make(const std::optional<QString>& name, const std::optional<QString>& email,
                        const std::optional<QString>& os);
  static Os osOf(const std::optional<QString>& text);
  // The regional-indicator pair for a two-letter country code.
  static std::optional<QString> flag(const std::optional<QString>& code);
  static quint32 djb2(const QString& text);

  struct Hue {
    double hue, sat;
  };
  static constexpr Hue palette[12] = {{212, 92}, {262, 78}, {192, 78}, {152, 62}, {172, 70}, {232, 88},
                                      {292, 70}, {332, 78}, {16, 86},  {36, 90},  {142, 64}, {202, 88}};
};
