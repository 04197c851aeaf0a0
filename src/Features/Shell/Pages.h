#pragma once

#include "Model/Analytics/AnalyticsModel.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/Contacts/ContactsModel.h"
#include "Model/Conversation/InboxModel.h"
#include "Model/Email/EmailModel.h"
#include "Model/TeamChat/ColleaguesModel.h"
#include "Model/Visitors/VisitorsModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppModel;

// The feature models of one signed-in user, open workspace and interface language, built
// together and stopped together. Building starts nothing: each model begins its own work when
// its views ask for it. A section that lands adds its model here, built in the order inbox,
// contacts, visitors, calls, colleagues, e-mail, analytics.
class Pages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the shell for each session")
  Q_PROPERTY(InboxModel* inbox READ inbox CONSTANT)
  Q_PROPERTY(ContactsModel* contacts READ contacts CONSTANT)
  Q_PROPERTY(VisitorsModel* visitors READ visitors CONSTANT)
  Q_PROPERTY(CallCenterModel* callCenter READ callCenter CONSTANT)
  Q_PROPERTY(ColleaguesModel* colleagues READ colleagues CONSTANT)
  Q_PROPERTY(EmailModel* email READ email CONSTANT)
  Q_PROPERTY(AnalyticsModel* analytics READ analytics CONSTANT)
  Q_PROPERTY(int serial READ serial CONSTANT)

public:
  Pages(AppModel& app, QObject* parent = nullptr);
  ~Pages() override;

  InboxModel* inbox() const { return inbox_; }
  ContactsModel* contacts() const { return contacts_; }
  VisitorsModel* visitors() const { return visitors_; }
  CallCenterModel* callCenter() const { return callCenter_; }
  ColleaguesModel* colleagues() const { return colleagues_; }
  EmailModel* email() const { return email_; }
  AnalyticsModel* analytics() const { return analytics_; }
  // Which set this is, counted over the process: a new number means new models.
  int serial() const { return serial_; }
  static int builtCount();

  // Ends every loop and subscription of the set; harmless when repeated.
  Q_INVOKABLE void stop();
  bool stopped() const { return stopped_; }

private:
  void feedAnalytics();
  void feedEmail();
  void feedCallCenter();
  void feedColleagues();

  QPointer<AppModel> app_;
  InboxModel* inbox_ = nullptr;
  ContactsModel* contacts_ = nullptr;
  VisitorsModel* visitors_ = nullptr;
  CallCenterModel* callCenter_ = nullptr;
  ColleaguesModel* colleagues_ = nullptr;
  EmailModel* email_ = nullptr;
  AnalyticsModel* analytics_ = nullptr;
  int serial_ = 0;
  bool stopped_ = false;
};
