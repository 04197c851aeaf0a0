#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <utility>

// The one source of colour. Every named colour has a light and a dark value; which one a view
// gets follows `appearance`, so the whole interface switches when it changes. In QML the
// palette is called AppPalette (QtQuick already has a type named Palette).
//
// QML:   color: AppPalette.text2                   // a named colour, follows the appearance
//        color: AppPalette.status(model.status).foreground
//        GradientFill { stops: AppPalette.bubbleOutgoing; radius: 14 }
//        AppPalette.appearance = AppPalette.Dark   // the application sets it
// C++:   Palette::color(Palette::Brand, Palette::Dark)
//
// Views never write a colour literal; everything they draw comes from here.

// A colour defined by its light and dark sides (0xRRGGBB each) and their opacities.
struct DynamicColor {
  quint32 light = 0;
  quint32 dark = 0;
  double lightAlpha = 1;
  double darkAlpha = 1;
};

class ColorPair;
class DotStyle;

class Palette : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppPalette)
  QML_SINGLETON

public:
  // The appearances a colour is resolved against, in best-match order. Unmatched stands for
  // an appearance that is none of the six; it resolves like light.
  enum Appearance { Dark, Light, VibrantDark, VibrantLight, HighContrastDark, HighContrastLight, Unmatched };
  Q_ENUM(Appearance)

  // The named colours, in table order. QML reads them as properties of the same name.
  enum Name {
    AppBackground,
    Surface,
    Surface2,
    Elevated,
    Hover,
    Selected,
    Line,
    LineStrong,
    ChatBackground,
    Text,
    Text2,
    Text3,
    Brand,
    BrandSoft,
    Danger,
    DangerSoft,
    Success,
    SuccessSoft,
    Warning,
    WarningSoft,
    Info,
    Ai,
    AiSoft,
    BubbleIncoming,
    BubbleIncomingBorder,
    NoteBubble,
    NoteBorder,
    WaveIn,
    // Not a named colour of the table: the stand-in for the platform's translucent material
    // behind glass surfaces (this platform has none).
    Material,
    NameCount
  };
  Q_ENUM(Name)

  Q_PROPERTY(Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

  Q_PROPERTY(QColor appBackground READ appBackground NOTIFY darkChanged)
  Q_PROPERTY(QColor surface READ surface NOTIFY darkChanged)
  Q_PROPERTY(QColor surface2 READ surface2 NOTIFY darkChanged)
  Q_PROPERTY(QColor elevated READ elevated NOTIFY darkChanged)
  Q_PROPERTY(QColor hover READ hover NOTIFY darkChanged)
  Q_PROPERTY(QColor selected READ selected NOTIFY darkChanged)
  Q_PROPERTY(QColor line READ line NOTIFY darkChanged)
  Q_PROPERTY(QColor lineStrong READ lineStrong NOTIFY darkChanged)
  Q_PROPERTY(QColor chatBackground READ chatBackground NOTIFY darkChanged)
  Q_PROPERTY(QColor text READ text NOTIFY darkChanged)
  Q_PROPERTY(QColor text2 READ text2 NOTIFY darkChanged)
  Q_PROPERTY(QColor text3 READ text3 NOTIFY darkChanged)
  Q_PROPERTY(QColor brand READ brand NOTIFY darkChanged)
  Q_PROPERTY(QColor brandSoft READ brandSoft NOTIFY darkChanged)
  Q_PROPERTY(QColor danger READ danger NOTIFY darkChanged)
  Q_PROPERTY(QColor dangerSoft READ dangerSoft NOTIFY darkChanged)
  Q_PROPERTY(QColor success READ success NOTIFY darkChanged)
  Q_PROPERTY(QColor successSoft READ successSoft NOTIFY darkChanged)
  Q_PROPERTY(QColor warning READ warning NOTIFY darkChanged)
  Q_PROPERTY(QColor warningSoft READ warningSoft NOTIFY darkChanged)
  Q_PROPERTY(QColor info READ info NOTIFY darkChanged)
  Q_PROPERTY(QColor ai READ ai NOTIFY darkChanged)
  Q_PROPERTY(QColor aiSoft READ aiSoft NOTIFY darkChanged)
  Q_PROPERTY(QColor bubbleIncoming READ bubbleIncoming NOTIFY darkChanged)
  Q_PROPERTY(QColor bubbleIncomingBorder READ bubbleIncomingBorder NOTIFY darkChanged)
  Q_PROPERTY(QColor noteBubble READ noteBubble NOTIFY darkChanged)
  Q_PROPERTY(QColor noteBorder READ noteBorder NOTIFY darkChanged)
  Q_PROPERTY(QColor waveIn READ waveIn NOTIFY darkChanged)
  Q_PROPERTY(QColor material READ material NOTIFY darkChanged)

  // Gradients as stop lists ({position, color} each) for GradientFill, which draws them from
  // the top-leading to the bottom-trailing corner.
  Q_PROPERTY(QVariantList bubbleOutgoing READ bubbleOutgoing NOTIFY darkChanged)
  Q_PROPERTY(QVariantList brandPanel READ brandPanel CONSTANT)
  // The tile tints of the sidebar's section rows, the same in every appearance.
  Q_PROPERTY(QColor tintContacts READ tintContacts CONSTANT)
  Q_PROPERTY(QColor tintVisitors READ tintVisitors CONSTANT)
  Q_PROPERTY(QColor tintAnalytics READ tintAnalytics CONSTANT)
  Q_PROPERTY(QColor tintCalls READ tintCalls CONSTANT)
  Q_PROPERTY(QColor tintColleagues READ tintColleagues CONSTANT)

  explicit Palette(QObject* parent = nullptr);

  // --- The tables, for C++ and tests -------------------------------------------------------
  static const DynamicColor& dynamic(Name name);
  static bool isDark(Appearance appearance);
  static QColor resolve(const DynamicColor& colour, Appearance appearance);
  static QColor color(Name name, Appearance appearance) { return resolve(dynamic(name), appearance); }
  // The two stops of the outgoing bubble, and the three fixed stops of the brand panel.
  static std::array<DynamicColor, 2> bubbleOutgoingStops();
  static std::array<std::pair<double, QColor>, 3> brandPanelStops();

  // The absolute value of the signed 32-bit h = h * 31 + unit over the UTF-16 units; 0 when
  // h ends at the most negative value.
  Q_INVOKABLE static int hash(const QString& text);
  // (foreground, background) of a conversation status and of a priority; exact comparisons.
  static std::pair<Name, Name> statusNames(const QString& status);
  static std::pair<Name, Name> priorityNames(const std::optional<QString>& priority);
  struct Dot {
    Name fill;
    bool ring;
  };
  // The presence dot of a state word; `ring` only for "disconnected".
  static Dot dotOf(const QString& state);

  // --- QML ------------------------------------------------------------------------------------
  Appearance appearance() const { return appearance_; }
  void setAppearance(Appearance appearance);
  bool dark() const { return isDark(appearance_); }
  QColor color(Name name) const { return color(name, appearance_); }
  // The palette colour called `name` ("brand", "text2"...) for the current appearance; an
  // unknown name gives an invalid colour. Prefer the properties in bindings.
  Q_INVOKABLE QColor named(const QString& name) const;

  // Palette-owned, so bindings that read `.foreground` follow appearance changes.
  Q_INVOKABLE ColorPair* status(const QString& status) const;
  // Undefined or null in QML means no priority.
  Q_INVOKABLE ColorPair* priority(const QVariant& priority) const;
  Q_INVOKABLE DotStyle* dot(const QString& state) const;

  QColor appBackground() const { return color(AppBackground); }
  QColor surface() const { return color(Surface); }
  QColor surface2() const { return color(Surface2); }
  QColor elevated() const { return color(Elevated); }
  QColor hover() const { return color(Hover); }
  QColor selected() const { return color(Selected); }
  QColor line() const { return color(Line); }
  QColor lineStrong() const { return color(LineStrong); }
  QColor chatBackground() const { return color(ChatBackground); }
  QColor text() const { return color(Text); }
  QColor text2() const { return color(Text2); }
  QColor text3() const { return color(Text3); }
  QColor brand() const { return color(Brand); }
  QColor brandSoft() const { return color(BrandSoft); }
  QColor danger() const { return color(Danger); }
  QColor dangerSoft() const { return color(DangerSoft); }
  QColor success() const { return color(Success); }
  QColor successSoft() const { return color(SuccessSoft); }
  QColor warning() const { return color(Warning); }
  QColor warningSoft() const { return color(WarningSoft); }
  QColor info() const { return color(Info); }
  QColor ai() const { return color(Ai); }
  QColor aiSoft() const { return color(AiSoft); }
  QColor bubbleIncoming() const { return color(BubbleIncoming); }
  QColor bubbleIncomingBorder() const { return color(BubbleIncomingBorder); }
  QColor noteBubble() const { return color(NoteBubble); }
  QColor noteBorder() const { return color(NoteBorder); }
  QColor waveIn() const { return color(WaveIn); }
  QColor material() const { return color(Material); }
  QVariantList bubbleOutgoing() const;
  QVariantList brandPanel() const;
  static QColor tintContacts() { return QColor(247, 107, 21); }
  static QColor tintVisitors() { return QColor(48, 164, 108); }
  static QColor tintAnalytics() { return QColor(0, 145, 255); }
  static QColor tintCalls() { return QColor(229, 72, 77); }
  static QColor tintColleagues() { return QColor(14, 165, 164); }

Q_SIGNALS:
  void appearanceChanged();
  // The colours changed: the appearance moved between light and dark.
  void darkChanged();

private:
  ColorPair* pair(std::pair<Name, Name> names) const;

  Appearance appearance_ = Light;
  mutable QHash<int, ColorPair*> pairs_;
  mutable QHash<int, DotStyle*> dots_;
};

// A foreground and a background colour that follow the palette's appearance.
class ColorPair : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
public:
  ColorPair(const Palette* palette, Palette::Name foreground, Palette::Name background);
  QColor foreground() const { return palette_->color(foreground_); }
  QColor background() const { return palette_->color(background_); }
Q_SIGNALS:
  void changed();

private:
  const Palette* palette_;
  Palette::Name foreground_;
  Palette::Name background_;
};

// The fill of a presence dot and whether a ring is drawn around it.
class DotStyle : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QColor fill READ fill NOTIFY changed)
  Q_PROPERTY(bool ring READ ring CONSTANT)
public:
  DotStyle(const Palette* palette, Palette::Dot dot);
  QColor fill() const { return palette_->color(dot_.fill); }
  bool ring() const { return dot_.ring; }
Q_SIGNALS:
  void changed();

private:
  const Palette* palette_;
  Palette::Dot dot_;
};
