/*
 * Answers the settings window's questions with static functions that keep no state between calls.
 * The tab table gives order, title key and symbol; panes filters it by the two conditions, and
 * fallback asks panes, so both agree on which tabs exist. The rest builds the help menu, checks
 * links before opening them, and passes requests on to the system settings and the clipboard.
 */
#include "SettingsRules.h"

#include "Core/Localization/Digits.h"
#include "Model/App/AppModel.h"
#include "Platform/SystemOpener.h"
#include "Platform/SystemSettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QUrl>
#include <QVariantMap>

namespace {
struct Tab {
  const char* pane;
  const char* key;
  const char* symbol;
};
// The order here is the tab order. panes and fallback compare the pane names as text, so renaming
// "account", "storage" or "general" here alone would break their rules.
constexpr Tab kTabs[] = {
    {"general", "settingsGeneral", "gearshape"},           {"account", "settingsAccount", "person.crop.circle"},
    {"notifications", "notifications", "bell.badge"},      {"desktop", "desktop", "macwindow"},
    {"updates", "updates", "arrow.triangle.2.circlepath"}, {"storage", "settingsStorage", "internaldrive"},
};
const Tab* tabOf(const QString& pane) {
  for (const Tab& t : kTabs)
    if (pane == QLatin1String(t.pane))
      return &t;
  return nullptr;
}
} // namespace

QStringList SettingsRules::panes(bool signedIn, bool storage) {
  QStringList out;
  for (const Tab& t : kTabs) {
    const QString pane = QString::fromLatin1(t.pane);
    if ((pane == QLatin1String("account") && !signedIn) || (pane == QLatin1String("storage") && !storage))
      continue;
    out << pane;
  }
  return out;
}

QString SettingsRules::fallback(const QString& pane, bool signedIn, bool storage) {
  return panes(signedIn, storage).contains(pane) ? pane : QStringLiteral("general");
}

// An unknown pane gives an empty string, as tabOf returns null for it.
QString SettingsRules::titleKey(const QString& pane) {
  const Tab* t = tabOf(pane);
  return t ? QString::fromLatin1(t->key) : QString();
}

QString SettingsRules::symbol(const QString& pane) {
  const Tab* t = tabOf(pane);
  return t ? QString::fromLatin1(t->symbol) : QString();
}

// Three links give 200 + 38 * 3 = 314; a negative count is taken as 0.
int SettingsRules::generalHeight(int helpItems) { return 200 + 38 * qMax(0, helpItems); }

QVariantList SettingsRules::helpItems(PlatformState* platform) {
  QVariantList out;
  if (!platform)
    return out;
  const auto& links = platform->config().links;
  const struct {
    const std::optional<QString>& link;
    const char* key;
    const char* symbol;
  } candidates[] = {
      {links.support, "helpSupport", "questionmark.bubble"},
      {links.status, "helpStatus", "waveform.path.ecg"},
      {links.privacy, "helpPrivacy", "hand.raised"},
      {links.terms, "helpTerms", "doc.text"},
  };
  // A link without a value is left out, so the menu has from none to four entries, in the order
  // above.
  for (const auto& c : candidates)
    if (c.link)
      out << QVariantMap{{QStringLiteral("titleKey"), QString::fromLatin1(c.key)},
                         {QStringLiteral("url"), *c.link},
                         {QStringLiteral("systemImage"), QString::fromLatin1(c.symbol)}};
  return out;
}

bool SettingsRules::openLink(const QString& url) {
  // The scheme as written: QUrl lower-cases it, and "HTTPS:" is not taken.
  if (!url.startsWith(QLatin1String("https:")))
    return false;
  const QUrl u(url, QUrl::StrictMode);
  // "https:page" passes the prefix test but has no host, so it is turned down here.
  if (!u.isValid() || u.host().isEmpty())
    return false;
  SystemOpener* opener = SystemOpener::shared();
  return opener && opener->openUrl(u);
}

QString SettingsRules::version(const QString& language) {
  // An unknown language code gets the English digits.
  return Digits::localize(AppModel::version(), Language::fromRaw(language).value_or(Language::en));
}

bool SettingsRules::canOpenSystemSettings() {
  return SystemSettings::shared() && SystemSettings::shared()->canOpen(SystemSettings::Pane::notifications);
}

void SettingsRules::openSystemSettings() {
  // The check also rules out a null shared(), which the call after it dereferences.
  if (canOpenSystemSettings())
    SystemSettings::shared()->open(SystemSettings::Pane::notifications);
}

// Builds the same filter as AccountSettings::photoFilter; a type added to one list has to go into
// the other for both to agree.
QString SettingsRules::photoFilter(const QString& label) {
  // The picture types a photo may come in; a type stays out when no installed image plugin
  // reads it (HEIC has none on a stock system).
  static const char* const kTypes[] = {"png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp", "tif", "tiff"};
  const QList<QByteArray> readable = QImageReader::supportedImageFormats();
  QStringList patterns;
  for (const char* type : kTypes)
    if (readable.contains(QByteArray(type)))
      patterns << QStringLiteral("*.") + QLatin1String(type);
  return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

void SettingsRules::copyPath(const QString& path) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(path);
}
