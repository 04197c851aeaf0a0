#pragma once

#include "Model/Contacts/ContactListModel.h"

#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The overview's fact rows of one record (ContactLook::facts), kept by fact: another contact,
// its details arriving or a language switch change the rows' values in place, so a view keeps
// its rows instead of building them again on every pick. Roles: factId, icon, label, value,
// copy, ltr.
//
//   Repeater { model: ContactFactList { record: model.record; language: AppEnvironment.language } }
class ContactFactList : public RecordListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // ContactsModel's record: { item, contact }.
  Q_PROPERTY(QVariantMap record READ record WRITE setRecord NOTIFY recordChanged)
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
  explicit ContactFactList(QObject* parent = nullptr);

  QVariantMap record() const { return record_; }
  void setRecord(const QVariantMap& record);
  QString language() const { return language_; }
  void setLanguage(const QString& language);

  void classBegin() override { complete_ = false; }
  void componentComplete() override;

signals:
  void recordChanged();
  void languageChanged();

private:
  void refresh();

  QVariantMap record_;
  QString language_ = QStringLiteral("en");
  bool complete_ = true;
};
