/*
 * Turns routes into texts and back, and finds the QML file for a section's pane. name() and
 * route() share the prefixes "inbox:" and "channel:", so a change to one must be made in both.
 * page() reduces a route to the section text that paneFile() looks up. Nothing is kept between
 * calls except a constant table.
 */
#include "ShellRoutes.h"

#include <QHash>

QString ShellRoutes::name(const Route& route) {
  switch (route.kind()) {
  case Route::Kind::Inbox:
    return QStringLiteral("inbox:") + route.filterRaw();
  case Route::Kind::Channel:
    return QStringLiteral("channel:") + route.channel();
  case Route::Kind::Colleagues:
    return QStringLiteral("colleagues");
  case Route::Kind::Contacts:
    return QStringLiteral("contacts");
  case Route::Kind::Visitors:
    return QStringLiteral("visitors");
  case Route::Kind::Calls:
    return QStringLiteral("calls");
  case Route::Kind::Email:
    return QStringLiteral("email");
  case Route::Kind::Analytics:
    return QStringLiteral("analytics");
  }
  // Reached only by a kind outside the cases above; with no default there, a compiler can warn
  // when a kind is added without a name.
  return QStringLiteral("inbox:Open");
}

Route ShellRoutes::route(const QString& name) {
  // The prefix is 6 characters, so "inbox:Spam" leaves "Spam"; a filter text that is not
  // recognised becomes the open inbox.
  if (name.startsWith(QLatin1String("inbox:")))
    return Route::inbox(inboxFilter(QStringView(name).mid(6)).value_or(InboxFilter::open));
  // Here 8 characters go: "channel:telegram" leaves "telegram", passed on without a check against
  // the known channels.
  if (name.startsWith(QLatin1String("channel:")))
    return Route::channelInbox(name.mid(8));
  return Route::forPage(name);
}

QString ShellRoutes::page(const Route& route) {
  return route.isInboxOrChannel() ? QStringLiteral("inbox") : name(route);
}

QString ShellRoutes::paneFile(const QString& page, const QString& pane) {
  // File names can't be made by capitalising the section: "calls" with "List" gives
  // "panes/CallCenterListPane.qml".
  static const QHash<QString, QString> sections{{QStringLiteral("colleagues"), QStringLiteral("Colleagues")},
                                                {QStringLiteral("contacts"), QStringLiteral("Contacts")},
                                                {QStringLiteral("visitors"), QStringLiteral("Visitors")},
                                                {QStringLiteral("calls"), QStringLiteral("CallCenter")},
                                                {QStringLiteral("email"), QStringLiteral("Email")},
                                                {QStringLiteral("analytics"), QStringLiteral("Analytics")}};
  // The inbox's list is built with the shell: its rows are the launch's first frame.
  if (page == QLatin1String("inbox") && pane == QLatin1String("Detail"))
    return QStringLiteral("panes/InboxDetailPane.qml");
  const auto section = sections.constFind(page);
  if (section == sections.cend() || (pane != QLatin1String("List") && pane != QLatin1String("Detail")))
    return {};
  return QStringLiteral("panes/%1%2Pane.qml").arg(*section, pane);
}
