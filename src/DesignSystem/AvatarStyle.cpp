/*
 * Turns the loosely typed values QML passes into optional texts, hands them to AvatarArt and
 * converts the answers back into types QML can draw. An absent value stays distinct from an empty
 * text until the final step, where a missing flag becomes an empty string and a missing tint a
 * null variant. The functions keep no state, so they can be called in any order.
 */
#include "DesignSystem/AvatarStyle.h"

#include <cmath>

namespace {

// QML hands over undefined, null or a text.
std::optional<QString> text(const QVariant& v) {
  if (!v.isValid() || v.isNull())
    return std::nullopt;
  return v.toString();
}

constexpr double pi = 3.14159265358979323846;

} // namespace

int AvatarStyle::dotDiameter(double size) {
  if (size <= 28)
    return 9;
  if (size <= 40)
    return 11;
  if (size <= 48)
    return 13;
  return int(std::round(0.24 * size)); // std::round takes halves away from zero
}

QString AvatarStyle::flag(double size, const QVariant& countryCode) {
  if (size < 32)
    return {};
  return AvatarArt::flag(text(countryCode)).value_or(QString());
}

int AvatarStyle::family(const QVariant& os) { return int(AvatarArt::osOf(text(os))); }

QColor AvatarStyle::rgb(const Hsl& hsl) {
  const Hsl::Rgb c = hsl.rgb();
  return QColor::fromRgbF(float(c.r), float(c.g), float(c.b));
}

AvatarStyle::Gradient AvatarStyle::gradient(const AvatarArt& art) {
  // The angle runs clockwise from straight up, with y growing downwards. At 0 the line goes from
  // (0.5, 1) to (0.5, 0), at 90 from (0, 0.5) to (1, 0.5). The factor k lengthens it for slanted
  // angles so that the end colours fall on the corners: at 45, k is about 1.41 and the line goes
  // from (0, 1) to (1, 0).
  const double theta = art.angle * pi / 180;
  const double s = std::sin(theta), c = std::cos(theta);
  const double k = std::abs(s) + std::abs(c);
  return {rgb(art.from), rgb(art.to), {0.5 - s * k / 2, 0.5 + c * k / 2}, {0.5 + s * k / 2, 0.5 - c * k / 2}};
}

QVariantMap AvatarStyle::visitorArt(const QVariant& name, const QVariant& email, const QVariant& os) {
  const AvatarArt art = AvatarArt::make(text(name), text(email), text(os));
  const Gradient g = gradient(art);
  return {{QStringLiteral("family"), int(art.os)},
          {QStringLiteral("stops"), QVariantList{g.from, g.to}},
          {QStringLiteral("start"), g.start},
          {QStringLiteral("end"), g.end}};
}

std::optional<QString> AvatarStyle::seed(const std::optional<QString>& name, const std::optional<QString>& email) {
  if (name && !name->isEmpty())
    return name;
  if (email && !email->isEmpty())
    return email;
  return std::nullopt;
}

std::optional<QColor> AvatarStyle::skeletonTint(const std::optional<QString>& seed) {
  if (!seed)
    return std::nullopt;
  // Lower-casing first gives the same tint to seeds that differ only in case.
  const AvatarArt::Hue entry = AvatarArt::palette[AvatarArt::djb2(seed->toLower()) % 12];
  return rgb({entry.hue, entry.sat, 54});
}

QVariant AvatarStyle::placeholderTint(const QVariant& name, const QVariant& email) {
  const auto tint = skeletonTint(seed(text(name), text(email)));
  return tint ? QVariant(*tint) : QVariant();
}
