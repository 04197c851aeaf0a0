#pragma once

#include <QObject>

// The fixture corpus and the simulator's demo data; tables in tst_record_fixtures.cpp.
class RecordFixturesTest : public QObject {
  Q_OBJECT

private slots:
  void corpusDecodes_data();
  void corpusDecodes();
  void fieldsReadAsExpected_data();
  void fieldsReadAsExpected();
  void oneBadDateFailsTheWholeList();
  void cacheRoundTrip_data();
  void cacheRoundTrip();
  void derivedMembersOfTheCorpus();
  void planFromTheCorpus();
  void simulatorDemoDataDecodes_data();
  void simulatorDemoDataDecodes();
  void simulatorPlansParse();
  void everySimulatorFileIsAccountedFor();
};
