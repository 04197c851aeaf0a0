/*
 * Holds the design's colours as light and dark values and resolves them for the current
 * appearance. Static functions choose the entries for a status, a priority or a presence state;
 * status(), priority() and dot() wrap the choice in objects for QML, created on first use and
 * shared by equal answers. When the appearance switches between light and dark, setAppearance()
 * signals the palette's own change first and then that of each cached object.
 */
#include "DesignSystem/Palette.h"

#include <QHash>
#include <QMetaEnum>
#include <QQmlEngine>

#include <limits>

namespace {

// Indexed by Name, so the rows must follow the order of the enum. The compiler rejects a surplus
// row but does not notice two that are swapped. The optional last two numbers are the light and
// the dark alpha.
constexpr DynamicColor table[Palette::NameCount] = {
    {0xF4F6F9, 0x0C0E14},             // appBackground
    {0xFFFFFF, 0x13161E},             // surface
    {0xF8F9FB, 0x171B24},             // surface2
    {0xEEF1F5, 0x1D222D},             // elevated
    {0xEEF2F8, 0x1B202A},             // hover
    {0xE7EFFE, 0x1B2740},             // selected
    {0xE3E7EE, 0x242A36},             // line
    {0xD2D8E2, 0x313848},             // lineStrong
    {0xF5F7FA, 0x0F1218},             // chatBackground
    {0x0F1729, 0xE8ECF4},             // text
    {0x5B6577, 0x98A2B3},             // text2
    {0x98A2B3, 0x667085},             // text3
    {0x3B7AF2, 0x5A94FF},             // brand
    {0x3B7AF2, 0x5A94FF, 0.12, 0.16}, // brandSoft
    {0xE5484D, 0xFF6369},             // danger
    {0xE5484D, 0xFF6369, 0.12, 0.14}, // dangerSoft
    {0x30A46C, 0x3DD68C},             // success
    {0x30A46C, 0x3DD68C, 0.14, 0.14}, // successSoft
    {0xF76B15, 0xFF8B3E},             // warning
    {0xF76B15, 0xFF8B3E, 0.14, 0.16}, // warningSoft
    {0x4185C8, 0x5B9BD9},             // info
    {0x7C4DDB, 0xA585F0},             // ai
    {0x7C4DDB, 0xA585F0, 0.12, 0.16}, // aiSoft
    {0xFFFFFF, 0x1B2029},             // bubbleIncoming
    {0xE4E8EF, 0x2A303D},             // bubbleIncomingBorder
    {0xFFF8E6, 0x2A2415},             // noteBubble
    {0xF5D98A, 0x5C4A1C},             // noteBorder
    {0xC7D0DE, 0x434C5E},             // waveIn
    {0xFFFFFF, 0x1D222D, 0.72, 0.72}, // material (stand-in)
};

// The two keys are the ones GradientFill::gradientStops() looks up.
QVariantMap stop(double position, const QColor& colour) {
  return {{QStringLiteral("position"), position}, {QStringLiteral("color"), colour}};
}

} // namespace

Palette::Palette(QObject* parent) : QObject(parent) {}

const DynamicColor& Palette::dynamic(Name name) { return table[name]; }

bool Palette::isDark(Appearance appearance) {
  return appearance == Dark || appearance == VibrantDark || appearance == HighContrastDark;
}

QColor Palette::resolve(const DynamicColor& colour, Appearance appearance) {
  const bool dark = isDark(appearance);
  const quint32 rgb = dark ? colour.dark : colour.light;
  // 0x3B7AF2 splits into 0x3B, 0x7A and 0xF2, that is 59, 122 and 242, each divided by 255. Alpha
  // is not part of the number and is set separately.
  QColor c = QColor::fromRgbF(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f);
  c.setAlphaF(float(dark ? colour.darkAlpha : colour.lightAlpha));
  return c;
}

std::array<DynamicColor, 2> Palette::bubbleOutgoingStops() { return {{{0x4C88F6, 0x4F8BF5}, {0x3169E4, 0x356FDF}}}; }

// Fixed colours that, unlike the bubble stops, do not depend on the appearance.
std::array<std::pair<double, QColor>, 3> Palette::brandPanelStops() {
  return {{{0.0, QColor(0x2F6BFF)}, {0.55, QColor(0x1C47C9)}, {1.0, QColor(0x122E8A)}}};
}

int Palette::hash(const QString& text) {
  quint32 h = 0; // unsigned arithmetic wraps like the signed 32-bit rule asks
  // For "ab" the value is 97 and then 97 * 31 + 98 = 3105. The loop takes UTF-16 units, so a
  // character outside the basic plane counts as two.
  for (const QChar unit : text)
    h = h * 31u + unit.unicode();
  const auto signedH = static_cast<qint32>(h);
  // The smallest 32-bit number has no positive counterpart and negating it would overflow, so 0 is
  // returned. The result is thus never negative.
  if (signedH == std::numeric_limits<qint32>::min())
    return 0;
  return signedH < 0 ? -signedH : signedH;
}

// The comparison is case-sensitive: "Open" gets the neutral pair, as does an unknown status.
std::pair<Palette::Name, Palette::Name> Palette::statusNames(const QString& status) {
  if (status == QLatin1String("open"))
    return {Brand, BrandSoft};
  if (status == QLatin1String("pending"))
    return {Warning, WarningSoft};
  if (status == QLatin1String("resolved") || status == QLatin1String("closed"))
    return {Success, SuccessSoft};
  return {Text2, Elevated};
}

std::pair<Palette::Name, Palette::Name> Palette::priorityNames(const std::optional<QString>& priority) {
  if (priority == QLatin1String("urgent"))
    return {Danger, DangerSoft};
  if (priority == QLatin1String("high"))
    return {Warning, WarningSoft};
  if (priority == QLatin1String("low"))
    return {Text3, Elevated};
  // An empty optional equals none of the strings above, so a missing priority ends here with the
  // unknown ones.
  return {Text2, Elevated};
}

Palette::Dot Palette::dotOf(const QString& state) {
  if (state == QLatin1String("active") || state == QLatin1String("online") || state == QLatin1String("open"))
    return {Success, false};
  if (state == QLatin1String("away") || state == QLatin1String("idle") || state == QLatin1String("pending"))
    return {Warning, false};
  if (state == QLatin1String("resolved"))
    return {Info, false};
  // Shares its colour with unknown states and differs from them by the ring alone.
  if (state == QLatin1String("disconnected"))
    return {Text3, true};
  return {Text3, false};
}

void Palette::setAppearance(Appearance appearance) {
  if (appearance == appearance_)
    return;
  // Read before the assignment to tell a real colour change from one such as Dark to VibrantDark,
  // which emits appearanceChanged alone.
  const bool wasDark = dark();
  appearance_ = appearance;
  Q_EMIT appearanceChanged();
  if (dark() == wasDark)
    return; // the colours are the same
  Q_EMIT darkChanged();
  // The cached objects have their own signal, and bindings to them would not hear darkChanged.
  for (ColorPair* p : std::as_const(pairs_))
    Q_EMIT p->changed();
  for (DotStyle* d : std::as_const(dots_))
    Q_EMIT d->changed();
}

QColor Palette::named(const QString& name) const {
  // Built on the first call from the enum's keys with the first letter lowered, so BrandSoft is
  // found as "brandSoft".
  static const QHash<QString, Name> byName = [] {
    QHash<QString, Name> names;
    const QMetaEnum e = QMetaEnum::fromType<Name>();
    for (int i = 0; i < NameCount; ++i) {
      QString key = QString::fromLatin1(e.key(i));
      key[0] = key[0].toLower();
      names.insert(key, Name(e.value(i)));
    }
    return names;
  }();
  const auto it = byName.constFind(name);
  // An unknown name gives an invalid colour.
  return it == byName.constEnd() ? QColor() : color(*it);
}

ColorPair* Palette::pair(std::pair<Name, Name> names) const {
  // Unique for each ordered pair, since the second name is below NameCount: (0, 1) gives 1 and (1,
  // 0) gives NameCount.
  const int key = names.first * NameCount + names.second;
  ColorPair*& slot = pairs_[key];
  if (!slot) {
    slot = new ColorPair(this, names.first, names.second);
    // The same object is handed out again later, so the QML garbage collector must not delete it.
    QQmlEngine::setObjectOwnership(slot, QQmlEngine::CppOwnership);
  }
  return slot;
}

ColorPair* Palette::status(const QString& status) const { return pair(statusNames(status)); }

ColorPair* Palette::priority(const QVariant& priority) const {
  // Covers both undefined and null from QML, which would otherwise be turned into text.
  const bool none = !priority.isValid() || priority.isNull();
  return pair(priorityNames(none ? std::nullopt : std::optional<QString>(priority.toString())));
}

DotStyle* Palette::dot(const QString& state) const {
  const Dot d = dotOf(state);
  // The lowest bit holds the ring: fill 5 gives 10 without it and 11 with it. States that look
  // alike therefore share one DotStyle.
  const int key = d.fill * 2 + int(d.ring);
  DotStyle*& slot = dots_[key];
  if (!slot) {
    slot = new DotStyle(this, d);
    QQmlEngine::setObjectOwnership(slot, QQmlEngine::CppOwnership);
  }
  return slot;
}

QVariantList Palette::bubbleOutgoing() const {
  const auto stops = bubbleOutgoingStops();
  return {stop(0, resolve(stops[0], appearance_)), stop(1, resolve(stops[1], appearance_))};
}

QVariantList Palette::brandPanel() const {
  QVariantList list;
  for (const auto& [position, colour] : brandPanelStops())
    list.append(stop(position, colour));
  return list;
}

// The palette is also the parent and deletes the object along with itself. QObject takes a
// non-const parent, hence the cast.
ColorPair::ColorPair(const Palette* palette, Palette::Name foreground, Palette::Name background)
    : QObject(const_cast<Palette*>(palette)), palette_(palette), foreground_(foreground), background_(background) {}

DotStyle::DotStyle(const Palette* palette, Palette::Dot dot)
    : QObject(const_cast<Palette*>(palette)), palette_(palette), dot_(dot) {}
