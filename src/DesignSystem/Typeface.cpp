/*
 * Chooses the font for a size and weight from one process-wide Persian flag, and pushes changes of
 * that flag to those who follow it. setPersianFlag() emits through a single hidden object, to
 * which each Typeface and, through onChange(), each AppFont is connected. fontFor() turns the
 * result of face() into a QFont, and AppFont::apply() writes that to its target.
 */
#include "DesignSystem/Typeface.h"

#include "Services/Log.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QScreen>
#include <QStringList>

namespace {

bool persianFlag = false;

// The process-wide announcement of a flip of the flag.
class PersianFlag : public QObject {
  Q_OBJECT
Q_SIGNALS:
  void changed();
};

PersianFlag& flagSignal() {
  static PersianFlag* object = new PersianFlag; // lives as long as the process
  return *object;
}

// QFont sizes in points follow the screen's logical resolution; a design point is one
// logical pixel.
double fontPointSize(double pixels) {
  // Falls back to 96 dpi without a screen or a usable resolution. At 96 dpi 13 pixels become 13 *
  // 72 / 96 = 9.75 points.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
  return pixels * 72.0 / dpi;
}

} // namespace

Typeface::Typeface(QObject* parent) : QObject(parent) {
  connect(&flagSignal(), &PersianFlag::changed, this, &Typeface::persianChanged);
}

void Typeface::onChange(QObject* receiver, std::function<void()> slot) {
  // With `receiver` as context the connection ends when it is destroyed.
  connect(&flagSignal(), &PersianFlag::changed, receiver, std::move(slot));
}

bool Typeface::persian() { return persianFlag; }

void Typeface::setPersianFlag(bool persian) {
  if (persianFlag == persian)
    return;
  // Stored before the signal, because the slots read the flag again through face().
  persianFlag = persian;
  Q_EMIT flagSignal().changed();
}

// Persian weights snap down to one of three faces: DemiBold (600) gets Medium (500), and a weight
// under Medium gets Normal, even a lighter one. The extra half point makes 13 into 13.5; without
// the flag size and weight pass unchanged.
Typeface::Face Typeface::face(double size, int weight) {
  if (!persianFlag)
    return {QString(), QString(), weight, size};
  if (weight >= QFont::Bold)
    return {QString::fromLatin1(persianFamily), QStringLiteral("IRANSans-Bold"), QFont::Bold, size + 0.5};
  if (weight >= QFont::Medium)
    return {QString::fromLatin1(persianFamily), QStringLiteral("IRANSans-Medium"), QFont::Medium, size + 0.5};
  return {QString::fromLatin1(persianFamily), QStringLiteral("IRANSans-Regular"), QFont::Normal, size + 0.5};
}

QFont Typeface::fontFor(double size, int weight) {
  const Face f = face(size, weight);
  QFont font = f.family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(f.family);
  font.setPointSizeF(fontPointSize(f.size));
  font.setWeight(QFont::Weight(f.weight));
  return font;
}

QFont Typeface::systemFont(double size, int weight) const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(fontPointSize(size));
  font.setWeight(QFont::Weight(weight));
  return font;
}

QStringList Typeface::persianFaceFiles() {
  return {QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"), QStringLiteral(":/fonts/Vazirmatn-Medium.ttf"),
          QStringLiteral(":/fonts/Vazirmatn-Bold.ttf")};
}

void Typeface::registerFonts(const QStringList& files) {
  // Collected so that several refused files share one log line.
  QStringList failed;
  for (const QString& file : files) {
    if (!QFile::exists(file))
      continue;
    if (QFontDatabase::addApplicationFont(file) < 0)
      failed.append(file);
  }
  if (!failed.isEmpty())
    Log::write(QStringLiteral("[font] IRANSans: the font database refused ") + failed.join(QStringLiteral(", ")));
}

// The target becomes the parent, which is where apply() finds it and what ends this object's life.
// Applying at once gives the defaults to a target that sets only one of the two properties.
AppFont::AppFont(QObject* target) : QObject(target) {
  Typeface::onChange(this, [this] { apply(); });
  apply();
}

void AppFont::setSize(double size) {
  if (qFuzzyCompare(size_, size))
    return;
  size_ = size;
  Q_EMIT sizeChanged();
  apply();
}

void AppFont::setWeight(int weight) {
  if (weight_ == weight)
    return;
  weight_ = weight;
  Q_EMIT weightChanged();
  apply();
}

void AppFont::apply() {
  QObject* target = parent();
  if (!target)
    return;
  QQmlProperty property(target, QStringLiteral("font"));
  // A target without a writable `font` property is left untouched.
  if (!property.isValid() || !property.isWritable())
    return;
  const QFont wanted = Typeface::fontFor(size_, weight_);
  // Starts from the target's present font and replaces only family, size and weight, so its other
  // attributes survive.
  QFont font = property.read().value<QFont>();
  font.setFamily(wanted.family());
  font.setPointSizeF(wanted.pointSizeF());
  font.setWeight(wanted.weight());
  property.write(font);
}

#include "Typeface.moc"
