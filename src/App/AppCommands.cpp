/*
 * Connects the QML menus to the application model in both directions. Plan, platform configuration
 * and string changes come in as signals and are reduced to a set of gates and a list of link maps,
 * announced only when the result differs from the one held. Commands go out to the model's
 * navigation, updater and window control, or to the frame. A file-level pointer holds the current
 * object, which has to be constructed before QML asks for the singleton, because the factory only
 * hands out what exists.
 */
#include "App/AppCommands.h"

#include "App/AppFrame.h"
#include "App/HelpLinks.h"
#include "Model/App/AppModel.h"

#include <QJSEngine>
#include <QKeySequence>
#include <QVariantMap>

namespace {
AppCommands* currentCommands = nullptr;
}

AppCommands::AppCommands(AppModel& app, QObject* parent) : QObject(parent), app_(app) {
  currentCommands = this;
  connect(app_.workspace(), &WorkspaceState::planChanged, this, &AppCommands::updateGates);
  connect(app_.platform(), &PlatformState::configChanged, this, &AppCommands::updateGates);
  connect(app_.platform(), &PlatformState::configChanged, this, &AppCommands::updateHelpLinks);
  connect(app_.preferences(), &PreferencesState::stringsChanged, this, &AppCommands::updateHelpLinks);
  // The signals report later changes only, so both are computed once for whatever is loaded
  // already.
  updateGates();
  updateHelpLinks();
}

AppCommands::~AppCommands() {
  // A newer object may have taken the pointer; destroying the older one must not clear it.
  if (currentCommands == this)
    currentCommands = nullptr;
}

AppCommands* AppCommands::instance() { return currentCommands; }

AppCommands* AppCommands::create(QQmlEngine*, QJSEngine*) {
  AppCommands* commands = instance();
  // The engine owns what a singleton factory returns unless told otherwise, and would delete an
  // object that C++ built.
  if (commands)
    QJSEngine::setObjectOwnership(commands, QJSEngine::CppOwnership);
  return commands;
}

void AppCommands::updateGates() {
  const WorkspacePlan plan = app_.workspace()->gatePlan();
  Gates g;
  g.contacts = plan.contacts();
  g.visitors = plan.visitors();
  g.callCenter = plan.callCenter();
  g.teamChat = plan.teamChat();
  // Two conditions at once: any role other than owner or admin keeps this gate closed even when
  // the plan includes the module.
  g.email = (plan.role == QStringLiteral("owner") || plan.role == QStringLiteral("admin")) &&
            plan.moduleInPlan(u"email_inbox");
  if (g == gates_)
    return;
  gates_ = g;
  emit gatesChanged();
}

void AppCommands::updateHelpLinks() {
  QVariantList links;
  for (const HelpLinks::Item& item : HelpLinks::items(app_.platform()->config().links, app_.preferences()->strings()))
    links.append(QVariantMap{{QStringLiteral("title"), item.title},
                             {QStringLiteral("url"), item.url},
                             {QStringLiteral("symbol"), item.systemImage}});
  if (links == helpLinks_)
    return;
  helpLinks_ = links;
  emit helpLinksChanged();
}

bool AppCommands::canCheckForUpdates() const { return app_.updates()->status() != UpdateService::Status::Unavailable; }

QString AppCommands::shortcutText(const QString& sequence) {
  return QKeySequence(sequence).toString(QKeySequence::NativeText);
}

void AppCommands::openInbox() {
  app_.showMainWindow();
  app_.navigation()->setRoute(Route::inbox(InboxFilter::open));
}

void AppCommands::showInbox(const QString& filter) {
  app_.navigation()->setRoute(app_.navigation()->inboxRoute(filter));
}

void AppCommands::showSection(const QString& page) {
  const Route route = Route::forPage(page);
  if (route == Route::fallback())
    return;
  // Stays false for a route kind without a gate below, so such a page is ignored rather than
  // opened unchecked.
  bool open = false;
  switch (route.kind()) {
  case Route::Kind::Contacts:
    open = gates_.contacts;
    break;
  case Route::Kind::Visitors:
    open = gates_.visitors;
    break;
  case Route::Kind::Calls:
    open = gates_.callCenter;
    break;
  case Route::Kind::Colleagues:
    open = gates_.teamChat;
    break;
  case Route::Kind::Email:
    open = gates_.email;
    break;
  default:
    break;
  }
  if (open)
    app_.navigation()->setRoute(route);
}

void AppCommands::checkForUpdates() { app_.updates()->checkForUpdates(); }

void AppCommands::showSettings() {
  if (WindowControl* windows = app_.windowControl())
    windows->showSettings();
}

bool AppCommands::openLink(const QString& url) { return HelpLinks::open(url); }

void AppCommands::quit() {
  if (AppFrame* frame = AppFrame::instance())
    frame->quit();
}
