/*
 * Declares the slots of a table-driven Qt test. Qt Test pairs them by name: before a slot runs,
 * its partner ending in _data fills the table, and the slot then runs once per row, so both must
 * be renamed together. A slot without such a partner runs once.
 */
#pragma once

#include <QObject>

// The record tests; the tables live in tst_records.cpp, out of moc's sight.
class RecordsTest : public QObject {
  Q_OBJECT

private slots:
  void decoding_data();
  void decoding();
  void equality_data();
  void equality();
  void channelKey_data();
  void channelKey();
  void aiStateValue_data();
  void aiStateValue();
  void lastActivity_data();
  void lastActivity();
  void operatorSide_data();
  void operatorSide();
  void operatorSideOfNone();
  void defaultedFieldsSurviveTheCache();
  void isSpam_data();
  void isSpam();
  void spamFollowsReplacedMetadata();
  void isVideo_data();
  void isVideo();
  void displayName_data();
  void displayName();
  void visitorCode_data();
  void visitorCode();
  void pageViewId_data();
  void pageViewId();
  void metaString_data();
  void metaString();
  void inboxFilter_data();
  void inboxFilter();
  void inboxFiltersInOrder();
  void campaignDefaults();
  void notificationDefaults();
  void callSessionMadeInCode();
};
