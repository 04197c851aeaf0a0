#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/Team.h"
#include "Core/Localization/Strings.h"
#include "Services/StopToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class LiveCall;

// What the transfer panel offers for the running call: the colleagues who may take it (by
// availability, then by name in the interface language's order) and the departments that take
// its channel, loaded once when the panel opens. Members, presence and departments load at once;
// each failure empties only its own part. Also sends the pick.
class CallTransferChoices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(LiveCall* call READ call WRITE setCall NOTIFY callChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loaded)
  // {id, name, status, calls, statusText, rank}; in the interface language, again at each change.
  Q_PROPERTY(QVariantList people READ peopleList NOTIFY peopleChanged)
  // The interface language ("en", "fa", "tr") the people's order and status lines are in.
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
  // {id, name}
  Q_PROPERTY(QVariantList departments READ departmentList NOTIFY loaded)

public:
  struct Person {
    QString id;
    QString name;
    QString status; // "offline" when the backend gave none
    qint64 calls = 0;
    friend bool operator==(const Person&, const Person&) = default;
  };
  // The roles that may take a transferred call.
  static const QStringList& assignable();

  explicit CallTransferChoices(QObject* parent = nullptr);
  ~CallTransferChoices() override;

  LiveCall* call() const { return call_; }
  void setCall(LiveCall* call);
  bool loading() const { return loading_; }
  QString language() const { return language_; }
  void setLanguage(const QString& language);
  QVariantList peopleList() const;
  QVariantList departmentList() const;
  const QList<Person>& people() const { return people_; }
  const QList<CallDepartment>& departments() const { return departments_; }

  // Starts the one load (again only after another call is set).
  Q_INVOKABLE void load();
  // Sends the pick: an agent in operators mode, a department otherwise; the reason trimmed.
  Q_INVOKABLE void submit(bool toDepartment, const QString& agentId, const QString& departmentId,
                          const QString& reason);

  // --- The rules ---
  static int rank(const QString& status);
  static QList<Person> candidates(const QList<WorkspaceMember>& members, const QList<CallAgentPresence>& presence,
                                  const std::optional<QString>& selfId, Language language);
  static QList<CallDepartment> offered(const QList<CallDepartment>& departments, const QString& channel);
  static QString statusText(const Person& person, const Strings& strings);
  // The name the call carries after a transfer to the department or agent `id`.
  static QString targetName(bool toDepartment, const QString& id, const QList<CallDepartment>& departments,
                            const QList<Person>& people, const Strings& strings);

Q_SIGNALS:
  void callChanged();
  void loaded();
  void peopleChanged();
  void languageChanged();

private:
  QCoro::Task<void> run(StopToken stop);
  Strings strings() const;

  QPointer<LiveCall> call_;
  bool loading_ = true;
  bool started_ = false;
  QList<Person> people_;
  // What the people were drawn from, to order them again in another language.
  QList<WorkspaceMember> members_;
  QList<CallAgentPresence> presence_;
  std::optional<QString> selfId_;
  QString language_;
  QList<CallDepartment> departments_;
  StopSource stop_;
};
