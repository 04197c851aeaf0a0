#pragma once

#include "ContactItem.h"
#include "ContactListModel.h"
#include "ContactsInputs.h"
#include "Core/Api/Records/Contact.h"
#include "Model/Common/ActiveCount.h"
#include "Services/StopToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

// The contacts page: every contact of the open workspace, loaded at once (no paging, no
// polling) and joined with the visitor profiles of their browser sessions, searched and
// shown at most 500 at a time; one selected contact with its record, conversations and calls
// loaded together; the contact named by "--contact=" on the command line, opened once.
// Built by the shell for each session, workspace and language and inert until its inputs are
// set; its panes count themselves with activate()/deactivate(). Main thread only.
//
// ContactsModel.cpp holds the list half, ContactsModel+Detail.cpp the selection half.
class ContactsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the shell for each session")
  // The visible contacts (at most 500; the search applied).
  Q_PROPERTY(ContactListModel* contacts READ contactList CONSTANT)
  // Every contact of the workspace (the count chip).
  Q_PROPERTY(int count READ count NOTIFY allChanged)
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY selectedIdChanged)
  // The profile is drawn while both are set.
  Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
  Q_PROPERTY(QVariantMap shown READ shownValue NOTIFY shownChanged)
  Q_PROPERTY(QVariantMap detail READ detailValue NOTIFY detailChanged)
  // Both at once, "item" and "contact": told once when either or both change, so the profile
  // is built once per pick.
  Q_PROPERTY(QVariantMap record READ recordValue NOTIFY recordChanged)
  Q_PROPERTY(RecordListModel* chats READ chatList CONSTANT)
  Q_PROPERTY(bool chatsLoaded READ chatsLoaded NOTIFY chatsChanged)
  Q_PROPERTY(RecordListModel* calls READ callList CONSTANT)
  Q_PROPERTY(bool callsLoaded READ callsLoaded NOTIFY callsChanged)
  // The calls could not be loaded (the calls panel shows this, not "no calls").
  Q_PROPERTY(QString callsError READ callsErrorText NOTIFY callsErrorChanged)
  Q_PROPERTY(bool detailLoading READ detailLoading NOTIFY detailLoadingChanged)
  Q_PROPERTY(QString detailError READ detailErrorText NOTIFY detailErrorChanged)
  // "overview", "chats", "calls" or "notes".
  Q_PROPERTY(QString tab READ tabRaw WRITE setTabRaw NOTIFY tabChanged)
  // The plan offers call recordings (the calls' recording chip).
  Q_PROPERTY(bool callRecordings READ callRecordings NOTIFY lookupsChanged)

public:
  static constexpr int kShown = 500;

  explicit ContactsModel(QObject* parent = nullptr);
  ~ContactsModel() override;

  // What the model works with; a start after a change of workspace forgets the old one's data.
  void setInputs(ContactsInputs inputs);
  const ContactsInputs& inputs() const { return inputs_; }

  // --- Lifecycle ---
  // A pane came on screen: the first one starts the model (start()).
  Q_INVOKABLE void activate();
  // A pane left the screen: the last one stops its loads (stop()), keeping the data.
  Q_INVOKABLE void deactivate();
  bool active() const { return panes_.active(); }

  // --- The list ---
  // Loads the list (a new workspace's after a change of inputs) and an unfinished profile.
  Q_INVOKABLE void start();
  Q_INVOKABLE void reload();
  // Stops every load at once, whatever the panes.
  Q_INVOKABLE void stop();
  Q_INVOKABLE void relabel();
  // The items the list shows: the first 500 of `all`, or the first 500 that match the search.
  QList<ContactItem> visible() const;

  // --- The selection ---
  void select(const std::optional<QString>& id);
  Q_INVOKABLE void select(const QString& id) { select(std::optional<QString>(id)); }
  // Opens the contact's first conversation in the inbox.
  Q_INVOKABLE void openLatest();
  // Opens one of the contact's conversations in the inbox (a chat or call card).
  Q_INVOKABLE void openConversation(const QString& conversationId);
  // Puts a value on the clipboard as it is (a copied menu entry).
  Q_INVOKABLE void copy(const QString& text);
  // Puts the shown contact's whole e-mail, phone or visitor code ("email", "phone", "code":
  // the overview's copyable facts) on the clipboard; the views hold only their cut forms.
  Q_INVOKABLE void copyFact(const QString& factId);
  // A listed contact's whole "email" and "phone" (null when it has none), for its row's menu.
  Q_INVOKABLE QVariantMap reachOf(const QString& contactId) const;
  // Opens a new mail to the shown contact's whole address; false when nothing opened.
  Q_INVOKABLE bool writeEmail() const;
  bool callRecordings() const { return inputs_.callRecordings && inputs_.callRecordings(); }

  // The process's arguments unless given (tests); read after the first load.
  void setLaunchArguments(QStringList arguments) { launchArguments_ = std::move(arguments); }
  // The sort key, newest first: updatedAt, else createdAt; none sorts after every date.
  static std::optional<QDateTime> stamp(const Contact& contact);

  // --- State ---
  const QList<ContactItem>& all() const { return all_; }
  const QList<std::pair<Contact, std::optional<VisitorProfile>>>& raw() const { return raw_; }
  const std::optional<QString>& loadedWorkspace() const { return loadedWorkspace_; }
  bool loading() const { return loading_; }
  const std::optional<QString>& error() const { return error_; }
  const QString& search() const { return search_; }
  void setSearch(const QString& text);
  const std::optional<QString>& selectedId() const { return selectedId_; }
  const std::optional<ContactItem>& shown() const { return shown_; }
  const std::optional<Contact>& detail() const { return detail_; }
  const std::optional<QList<ContactConversation>>& chats() const { return chats_; }
  const std::optional<QList<ContactCall>>& calls() const { return calls_; }
  const std::optional<QString>& callsError() const { return callsError_; }
  bool detailLoading() const { return detailLoading_; }
  const std::optional<QString>& detailError() const { return detailError_; }
  ContactTab tab() const { return tab_; }
  void setTab(ContactTab tab);
  int listGeneration() const { return listGeneration_; }
  int detailGeneration() const { return detailGeneration_; }

  // QML forms.
  ContactListModel* contactList() { return &contactList_; }
  RecordListModel* chatList() { return &chatList_; }
  RecordListModel* callList() { return &callList_; }
  int count() const { return int(all_.size()); }
  QString errorText() const { return error_.value_or(QString()); }
  bool hasError() const { return error_.has_value(); }
  QString selectedIdText() const { return selectedId_.value_or(QString()); }
  bool hasProfile() const { return shown_ && detail_; }
  QVariantMap shownValue() const { return shownMap_; }
  QVariantMap detailValue() const { return detailMap_; }
  QVariantMap recordValue() const;
  bool chatsLoaded() const { return chats_.has_value(); }
  bool callsLoaded() const { return calls_.has_value(); }
  QString callsErrorText() const { return callsError_.value_or(QString()); }
  QString detailErrorText() const { return detailError_.value_or(QString()); }
  QString tabRaw() const { return contactTabRaw(tab_); }
  void setTabRaw(const QString& raw);

  // A contact's QML form, its texts cut as ContactShown cuts them; reads only its argument,
  // so a worker thread can build it.
  static QVariantMap contactValue(const Contact& contact);
  static QVariantMap chatValue(const ContactConversation& chat);
  static QVariantMap callValue(const ContactCall& call);

signals:
  void activeChanged();
  void allChanged();
  void loadingChanged();
  void errorChanged();
  void searchChanged();
  void selectedIdChanged();
  void shownChanged();
  void detailChanged();
  void recordChanged();
  void profileChanged();
  void chatsChanged();
  void callsChanged();
  void callsErrorChanged();
  void detailLoadingChanged();
  void detailErrorChanged();
  void tabChanged();
  // What the plan offers may have changed.
  void lookupsChanged();

private:
  static QCoro::Task<void> load(QPointer<ContactsModel> self, int generation, StopToken stop);
  static QCoro::Task<void> loadDetail(QPointer<ContactsModel> self, ContactItem item, int generation, StopToken stop);
  void openLaunchContact();
  void clearSelection();
  void startDetail(const ContactItem& item);
  void failList(const std::exception& e);
  void failDetail(const std::exception& e);
  void refreshVisible();
  const Strings& strings() const;

  void setAll(QList<ContactItem> all);
  void setLoading(bool on);
  void setError(std::optional<QString> error);
  void setSelectedId(std::optional<QString> id);
  void setShown(std::optional<ContactItem> item);
  // `contactMap`: the contact's QML form when already built (off the GUI thread); `differs`:
  // the contact is known to differ from the held one (compared there too).
  void setDetail(std::optional<Contact> contact, std::optional<QVariantMap> contactMap = std::nullopt,
                 bool differs = false);
  void setRecord(std::optional<ContactItem> item, std::optional<Contact> contact,
                 std::optional<QVariantMap> contactMap = std::nullopt, bool contactDiffers = false);
  void setChats(std::optional<QList<ContactConversation>> chats);
  void setCalls(std::optional<QList<ContactCall>> calls);
  void setCallsError(std::optional<QString> error);
  void setDetailLoading(bool on);
  void setDetailError(std::optional<QString> error);

  ContactsInputs inputs_;
  ActiveCount panes_;
  std::optional<StopSource> listTask_;
  std::optional<StopSource> detailTask_;
  int listGeneration_ = 0;
  int detailGeneration_ = 0;
  QList<std::pair<Contact, std::optional<VisitorProfile>>> raw_;
  std::optional<QString> loadedWorkspace_;
  bool launchContactHandled_ = false;
  QStringList launchArguments_;

  QList<ContactItem> all_;
  bool loading_ = true;
  std::optional<QString> error_;
  QString search_;
  std::optional<QString> selectedId_;
  std::optional<ContactItem> shown_;
  std::optional<Contact> detail_;
  // Counts the changes of detail_: a fetched record compared with it off the GUI thread
  // applies that comparison only while it is unchanged.
  quint64 detailRevision_ = 0;
  // Their QML forms, built once per change: a megabyte field costs milliseconds to encode.
  QVariantMap shownMap_;
  QVariantMap detailMap_;
  std::optional<QList<ContactConversation>> chats_;
  std::optional<QList<ContactCall>> calls_;
  std::optional<QString> callsError_;
  bool detailLoading_ = false;
  std::optional<QString> detailError_;
  ContactTab tab_ = ContactTab::overview;

  ContactListModel contactList_;
  RecordListModel chatList_;
  RecordListModel callList_;
};
