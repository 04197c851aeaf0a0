#pragma once

#include "Model/App/Route.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Routes as short texts for the shell's QML, which has no use for the route's enum:
// "inbox:Open" ... "inbox:Spam", "channel:<name>", and the section names "colleagues",
// "contacts", "visitors", "calls", "email", "analytics".
class ShellRoutes : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;

  Q_INVOKABLE static QString name(const Route& route);
  // The route a name stands for; the open inbox for a name that is none of them.
  Q_INVOKABLE static Route route(const QString& name);
  // The section the panes show: "inbox" for inbox and channel routes, else the name.
  Q_INVOKABLE static QString page(const Route& route);
  // The file of a section's pane ("List" or "Detail"), beside the shell's page list, that is read
  // when the section is first shown; "" for the inbox's list, which is built with the shell.
  Q_INVOKABLE static QString paneFile(const QString& page, const QString& pane);
};
