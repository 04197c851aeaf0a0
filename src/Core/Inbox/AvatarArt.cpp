/*
 * Turns what is known of a person into gradient art, and a country code into a flag. A recognised
 * operating-system family decides the art alone; the hash of name or e-mail picks a palette hue
 * only when no family matches. No state is kept between calls, so equal input gives equal art.
 */
#include "Core/Inbox/AvatarArt.h"

#include <QList>

#include <algorithm>
#include <cmath>

// c is the spread between the strongest and weakest channel, and m lifts all three to the wanted
// lightness. For h 120, s 100, l 50: hp is 2, c is 1, x and m are 0, so the result is pure green.
Hsl::Rgb Hsl::rgb() const {
  const double hp = std::fmod(h, 360.0) / 60.0;
  const double c = (1 - std::fabs(2 * l / 100 - 1)) * s / 100;
  const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) {
    r = c, g = x;
  } else if (hp < 2) {
    r = x, g = c;
  } else if (hp < 3) {
    g = c, b = x;
  } else if (hp < 4) {
    g = x, b = c;
  } else if (hp < 5) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  const double m = l / 100 - c / 2;
  auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return {clamp(r + m), clamp(g + m), clamp(b + m)};
}

namespace {
// True when `name` occurs in `text`; a short name only where a word begins (after a non-letter
// or at the start), so "Win32" holds "win" but "Darwin" does not.
bool holds(const QString& text, QLatin1String name, bool wordStart) {
  // The search goes on after a rejected hit, so "darwin win" fails at 3 but matches at 7.
  for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1))
    if (!wordStart || at == 0 || !text.at(at - 1).isLetter())
      return true;
  return false;
}
} // namespace

AvatarArt::Os AvatarArt::osOf(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).toLower();
  if (t.isEmpty())
    return Os::other;
  struct Name {
    Os os;
    const char* name;
    bool wordStart;
  };
  // In the order of the families; the first family with a match wins.
  static constexpr Name names[] = {{Os::mac, "mac", true},      {Os::mac, "ios", true},
                                   {Os::mac, "iphone", false},  {Os::mac, "ipad", false},
                                   {Os::windows, "win", true},  {Os::android, "android", false},
                                   {Os::linux, "linux", false}, {Os::linux, "ubuntu", false}};
  for (const Name& n : names)
    if (holds(t, QLatin1String(n.name), n.wordStart))
      return n.os;
  return Os::other;
}

// Works on UTF-16 units and wraps at 32 bits. Changing it would recolour people: "a" gives 177604,
// which modulo 12 picks palette entry 4.
quint32 AvatarArt::djb2(const QString& text) {
  quint32 h = 5381;
  for (QChar u : text)
    h = (h * 33u) ^ quint32(u.unicode());
  return h;
}

AvatarArt AvatarArt::make(const std::optional<QString>& name, const std::optional<QString>& email,
                          const std::optional<QString>& os) {
  AvatarArt art;
  art.os = osOf(os);
  switch (art.os) {
  case Os::mac:
    return {art.os, {220, 8, 42}, {220, 12, 16}, 140};
  case Os::windows:
    return {art.os, {201, 92, 56}, {217, 90, 44}, 140};
  case Os::linux:
    return {art.os, {38, 96, 58}, {22, 90, 48}, 140};
  case Os::android:
    return {art.os, {150, 68, 50}, {142, 72, 34}, 140};
  case Os::other:
    break;
  }
  QString seed = name && !name->isEmpty() ? *name : email ? *email : QString();
  seed = seed.toLower();
  if (seed.isEmpty())
    seed = QStringLiteral("?");
  const Hue p = palette[djb2(seed) % 12];
  art.from = {p.hue, p.sat, 56};
  // The wrap matters for hue 332: adding 28 gives 360, stored as 0.
  art.to = {std::fmod(p.hue + 28, 360.0), p.sat, 44};
  art.angle = 135;
  return art;
}

std::optional<QString> AvatarArt::flag(const std::optional<QString>& code) {
  if (!code)
    return std::nullopt;
  const QList<uint> scalars = code->toUpper().toUcs4();
  if (scalars.size() != 2)
    return std::nullopt;
  QString out;
  for (uint c : scalars) {
    if (c < 'A' || c > 'Z')
      return std::nullopt;
    // Letters map by offset: "I" is 8 past "A", giving 0x1F1EE.
    const char32_t indicator = char32_t(0x1F1E6 + (c - 'A'));
    out += QString::fromUcs4(&indicator, 1);
  }
  return out;
}
