/*
 * Maps a severity to a symbol name and to a palette colour name through two switches that must be
 * extended together.
 */
#include "DesignSystem/NoticeStyle.h"

QString NoticeStyle::symbol(int severity) {
  switch (severity) {
  case Severity::Success:
    return QStringLiteral("checkmark.circle.fill");
  case Severity::Warning:
    return QStringLiteral("exclamationmark.triangle.fill");
  case Severity::Error:
    return QStringLiteral("xmark.octagon.fill");
  // Numbers outside the enum end here too, since the parameter is a plain int.
  default:
    return QStringLiteral("info.circle.fill");
  }
}

QString NoticeStyle::colorName(int severity) {
  switch (severity) {
  case Severity::Success:
    return QStringLiteral("success");
  case Severity::Warning:
    return QStringLiteral("warning");
  case Severity::Error:
    return QStringLiteral("danger");
  default:
    return QStringLiteral("brand");
  }
}
