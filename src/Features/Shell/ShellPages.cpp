/*
 * Keeps one set of page models matched to who is signed in, where and in which language. Signals
 * from the application model and QML's completion callback all end in follow(), which joins those
 * facts into one text and calls rebuild() only when it differs from the text last built for.
 * Stopping leaves that text alone, so resume() has to call rebuild() itself.
 */
#include "ShellPages.h"

#include "Model/App/AppModel.h"

namespace {
QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }
} // namespace

ShellPages::ShellPages(QObject* parent) : QObject(parent) {}

void ShellPages::setApp(AppModel* app) {
  if (app == app_)
    return;
  if (app_) {
    disconnect(app_->session(), nullptr, this, nullptr);
    disconnect(app_->workspace(), nullptr, this, nullptr);
    disconnect(app_->preferences(), nullptr, this, nullptr);
  }
  app_ = app;
  if (app) {
    connect(app->session(), &SessionState::phaseChanged, this, &ShellPages::follow);
    connect(app->session(), &SessionState::userChanged, this, &ShellPages::follow);
    connect(app->workspace(), &WorkspaceState::workspaceChanged, this, &ShellPages::follow);
    connect(app->preferences(), &PreferencesState::stringsChanged, this, &ShellPages::follow);
  }
  emit appChanged();
  follow();
}

ShellPages::~ShellPages() {
  if (pages_)
    pages_->stop();
}

// User "u1" with no workspace and language "en" gives "u1|-|en".
QString ShellPages::sessionKey(const QString& userId, const QString& workspaceId, const QString& language) {
  return orDash(userId) + QLatin1Char('|') + orDash(workspaceId) + QLatin1Char('|') + language;
}

void ShellPages::componentComplete() {
  complete_ = true;
  follow();
}

void ShellPages::follow() {
  AppModel* app = app_;
  if (!app)
    return;
  const QString key = sessionKey(app->session()->userId(), app->workspace()->id(), app->preferences()->languageCode());
  if (key != sessionKey_) {
    sessionKey_ = key;
    emit sessionKeyChanged();
  }
  const QString text = (app->session()->signedIn() ? QStringLiteral("true|") : QStringLiteral("false|")) + key;
  // builtFor_ is left alone until QML completes the object, so componentComplete() still finds a
  // difference and builds once.
  if (!complete_ || text == builtFor_)
    return;
  builtFor_ = text;
  rebuild();
}

void ShellPages::rebuild() {
  AppModel* app = app_;
  Pages* old = pages_;
  if (old)
    old->stop();
  // The new set is announced before the old one goes, and deleteLater() waits for the event loop,
  // so bindings move over while the old objects still exist.
  pages_ = app && app->session()->signedIn() ? new Pages(*app, this) : nullptr;
  emit pagesChanged();
  if (old)
    old->deleteLater();
}

void ShellPages::resume() {
  if (pages_ && pages_->stopped())
    rebuild();
}

void ShellPages::stop() {
  if (pages_)
    pages_->stop();
}
