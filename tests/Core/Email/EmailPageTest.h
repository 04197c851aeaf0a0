#pragma once

#include "Core/Localization/Strings.h"

#include <QObject>

// The thread page, byte for byte; the tables live in tst_email_page.cpp, out of moc's sight.
class EmailPageTest : public QObject {
  Q_OBJECT
  const Strings en{Language::en};
  const Strings fa{Language::fa};

private slots:
  void initTestCase();
  void emptyThreads_data();
  void emptyThreads();
  void oneTextMessageWhole();
  void order_data();
  void order();
  void sendingState_data();
  void sendingState();
  void bodyForms_data();
  void bodyForms();
  void inlineImages();
  void onlyImageSourcesAreReferences();
  void attachmentIdsAreEncoded();
  void senders_data();
  void senders();
  void persian();
  void darkAndLightDifferOnlyInThePalette();
  void plainText_data();
  void plainText();
  void policySources_data();
  void policySources();
};
