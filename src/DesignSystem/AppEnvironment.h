#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class PreferencesState;

// What the shared controls read from the application around them: the interface language
// (direction, digits, the texts of their own few keys), how a server address becomes a URL, and
// the engagement service behind campaign cards. The application sets these once it knows them
// (the language when it loads or switches; the resolver when its API client exists); until then
// the controls work in English against the built-in API origin.
//
// QML:   LayoutMirroring.enabled: AppEnvironment.rightToLeft
//        text: Texts.t("noResults")
// The language follows the preferences (follow()), set by the application in one place.
class AppEnvironment : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // "fa", "en" or "tr"; anything else counts as "en".
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)
  // The locale of the language: "fa_IR" (Gregorian calendar), "en_US" or "tr_TR".
  Q_PROPERTY(QString locale READ locale NOTIFY languageChanged)
  // The engagement service for CampaignCard: ad(placement) gives a campaign or null,
  // dismiss(campaign) hides it, and a campaignsChanged() signal tells the cards to ask again.
  Q_PROPERTY(QObject* engagement READ engagement WRITE setEngagement NOTIFY engagementChanged)

public:
  explicit AppEnvironment(QObject* parent = nullptr);

  // Process-wide, like the language: every engine's instance shares them.
  static QString currentLanguage();
  static void setCurrentLanguage(const QString& language);
  // From now on the language (and the Persian faces) follow `preferences`; the application
  // calls this once for its preferences. Another call replaces the one followed.
  static void follow(PreferencesState* preferences);
  using Resolver = std::function<std::optional<QUrl>(const QString&)>;
  // How addresses resolve; the application installs its API client's rule.
  static void setResolver(Resolver resolver);
  // Absolute http(s) addresses, scheme-relative ones (https) and paths on the API origin.
  static std::optional<QUrl> resolve(const QString& text);

  QString language() const { return currentLanguage(); }
  void setLanguage(const QString& language) { setCurrentLanguage(language); }
  bool rightToLeft() const;
  QString locale() const;
  QObject* engagement() const { return engagement_; }
  void setEngagement(QObject* engagement);

  // A server address as a URL; an empty URL when it cannot be resolved.
  Q_INVOKABLE QUrl absolute(const QString& text) const { return resolve(text).value_or(QUrl()); }
  // The string-table text of `key` in `language` with its placeholders filled from `args`
  // (the language is passed so that bindings follow a switch). Views read texts through
  // Texts.t(key, args), which passes the current language.
  Q_INVOKABLE QString text(const QString& key, const QString& language, const QVariantMap& args = {}) const;

Q_SIGNALS:
  void languageChanged();
  void engagementChanged();

private:
  QPointer<QObject> engagement_;
};
