#pragma once

#include "Core/Config/PlatformConfig.h"
#include "Core/Localization/Strings.h"

#include <QList>
#include <QString>

// The help and legal links of the platform configuration as menu entries, in a fixed order:
// support, status, privacy, terms; a link that is not configured has no entry.
namespace HelpLinks {
struct Item {
  QString title; // translated
  QString url;
  QString systemImage;
  friend bool operator==(const Item&, const Item&) = default;
};
QList<Item> items(const PlatformConfig::Links& links, const Strings& strings);
// Opens the link in the browser when it is an https URL; false (nothing opened) otherwise.
bool open(const QString& url);
} // namespace HelpLinks
