#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Which font every text is drawn in: the system font, or while the interface is Persian the
// Persian faces (Vazirmatn, standing in for IRANSans weight by weight) half a point larger.
// Sizes are points; one point is one logical pixel.
//
// QML:   Text { AppFont.size: 12.5; AppFont.weight: Font.DemiBold }   // follows Typeface.persian
//        font: Typeface.font(13, Font.Normal)                         // a value: re-read on persianChanged
class Typeface : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Process-wide; the application model sets it from the interface language.
  Q_PROPERTY(bool persian READ persian WRITE setPersian NOTIFY persianChanged)

public:
  explicit Typeface(QObject* parent = nullptr);

  // The face a size and weight resolve to; `family` empty means the system font.
  struct Face {
    QString family; // "Vazirmatn" in Persian, else empty
    QString name;   // "IRANSans-Regular", "IRANSans-Medium" or "IRANSans-Bold" in Persian
    int weight;     // the weight drawn (the face's own weight in Persian)
    double size;    // points
  };
  static Face face(double size, int weight);
  static QFont fontFor(double size, int weight = QFont::Normal);
  // Typeface.font(size, weight) in QML: a value, so a binding does not follow a language flip
  // by itself (AppFont does).
  Q_INVOKABLE QFont font(double size, int weight = QFont::Normal) const { return fontFor(size, weight); }

  // The platform's own font at a size and weight, whatever the language (symbols, flags).
  Q_INVOKABLE QFont systemFont(double size, int weight = QFont::Normal) const;

  static bool persian();
  static void setPersianFlag(bool persian);
  void setPersian(bool persian) { setPersianFlag(persian); }

  // Registers the Persian faces from the resources for this process (once, at start). A missing
  // file is passed over silently; faces that will not register log one "[font] IRANSans: " line.
  static void registerFonts(const QStringList& files = persianFaceFiles());
  static QStringList persianFaceFiles();
  static constexpr const char* persianFamily = "Vazirmatn";

  // Runs `slot` (in `receiver`'s context) whenever the flag flips.
  static void onChange(QObject* receiver, std::function<void()> slot);

Q_SIGNALS:
  void persianChanged();
};

// Sets the attached object's `font` to Typeface.font(size, weight) and keeps it there when the
// language flips; other font attributes (letter spacing, capitalisation) are kept.
class AppFont : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("AppFont is an attached property")
  QML_ATTACHED(AppFont)
  Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)

public:
  explicit AppFont(QObject* target);
  static AppFont* qmlAttachedProperties(QObject* target) { return new AppFont(target); }

  double size() const { return size_; }
  void setSize(double size);
  int weight() const { return weight_; }
  void setWeight(int weight);

Q_SIGNALS:
  void sizeChanged();
  void weightChanged();

private:
  void apply();

  double size_ = 13;
  int weight_ = QFont::Normal;
};
