/*
 * Keeps one language code and one address resolver for the whole process, and lets every
 * AppEnvironment object present them to QML. A switch goes through setCurrentLanguage(), which
 * stores the code and then emits one shared signal that each instance passes on as its own
 * languageChanged(). follow() drives that same path from a PreferencesState. Only the engagement
 * object is kept per instance.
 */
#include "DesignSystem/AppEnvironment.h"

#include "Core/Config/AppBrand.h"
#include "Core/Localization/Language.h"
#include "Core/Localization/Strings.h"
#include "DesignSystem/Typeface.h"
#include "Model/App/PreferencesState.h"

#include <QLocale>

namespace {

QString& languageCode() {
  static QString code = QStringLiteral("en");
  return code;
}

AppEnvironment::Resolver& resolver() {
  static AppEnvironment::Resolver r;
  return r;
}

// The process-wide announcement of a language switch.
class LanguageSignal : public QObject {
  Q_OBJECT
Q_SIGNALS:
  void changed();
};

LanguageSignal& languageSignal() {
  static LanguageSignal* object = new LanguageSignal; // lives as long as the process
  return *object;
}

Language languageOf(const QString& code) { return Language::fromRaw(code).value_or(Language::en); }

} // namespace

AppEnvironment::AppEnvironment(QObject* parent) : QObject(parent) {
  connect(&languageSignal(), &LanguageSignal::changed, this, &AppEnvironment::languageChanged);
}

QString AppEnvironment::currentLanguage() { return languageCode(); }

void AppEnvironment::setCurrentLanguage(const QString& language) {
  // Normalised before the comparison: while "en" is current, an unknown code also becomes "en" and
  // so announces nothing.
  const QString code = languageOf(language).rawValue();
  if (code == languageCode())
    return;
  // Stored before the signal, because listeners read the new language back through the getters.
  languageCode() = code;
  Q_EMIT languageSignal().changed();
}

void AppEnvironment::follow(PreferencesState* preferences) {
  // Kept between calls so that a new call replaces the connection instead of adding a second; null
  // just stops following.
  static QMetaObject::Connection following;
  QObject::disconnect(following);
  if (!preferences)
    return;
  const auto apply = [preferences] {
    setCurrentLanguage(preferences->languageCode());
    Typeface::setPersianFlag(preferences->rightToLeft());
  };
  // `preferences` is the context object too, so the connection ends with it and the lambda cannot
  // run on a destroyed object.
  following = QObject::connect(preferences, &PreferencesState::stringsChanged, preferences, apply);
  // The signal reports later changes only, so the present values are applied here.
  apply();
}

void AppEnvironment::setResolver(Resolver r) { resolver() = std::move(r); }

std::optional<QUrl> AppEnvironment::resolve(const QString& text) {
  // An installed resolver decides alone: when it returns none, the rules below are not tried.
  if (resolver())
    return resolver()(text);
  QUrl url;
  if (text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://")))
    url = QUrl(text, QUrl::StrictMode);
  else if (text.startsWith(QLatin1String("//")))
    url = QUrl(QStringLiteral("https:") + text, QUrl::StrictMode);
  else if (text.startsWith(QLatin1Char('/')))
    url = AppBrand::apiOrigin().resolved(QUrl(text, QUrl::StrictMode));
  else
    return std::nullopt;
  if (!url.isValid() || url.isRelative())
    return std::nullopt;
  return url;
}

bool AppEnvironment::rightToLeft() const { return languageOf(languageCode()).isRightToLeft(); }

QString AppEnvironment::locale() const { return languageOf(languageCode()).locale().name(); }

void AppEnvironment::setEngagement(QObject* engagement) {
  if (engagement == engagement_)
    return;
  // A QPointer, so it turns null when the service is destroyed; engagementChanged() is not emitted
  // for that.
  engagement_ = engagement;
  Q_EMIT engagementChanged();
}

QString AppEnvironment::text(const QString& key, const QString& language, const QVariantMap& args) const {
  QVariantHash values;
  for (auto it = args.begin(); it != args.end(); ++it)
    values.insert(it.key(), it.value());
  return Strings(languageOf(language), Strings::shared()).get(key, values);
}

#include "AppEnvironment.moc"
