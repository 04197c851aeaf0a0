#pragma once

#include "Model/Visitors/VisitorMapTypes.h"

#include <QList>

#include <memory>
#include <optional>

// The pins as the map draws them, made once per change and never changed after: the map
// holds them without a copy, and a poll's spots are made on the worker with the read.
struct VisitorMapDots {
  enum Look { OtherLook, IdleLook, OnlineLook, kLooks };
  static int lookOf(const QString& status);
  static std::vector<VisitorMapSpot> spotsOf(const QList<VisitorPin>& pins);

  QList<VisitorPin> pins; // in row order
  std::vector<VisitorMapSpot> spots;
  quint64 version = 0;
  // The rows that may differ from the dots of version `base`, the keys and order staying;
  // none when any row may differ.
  std::optional<QList<int>> changed;
  quint64 base = 0;
};

using VisitorMapDotsPtr = std::shared_ptr<const VisitorMapDots>;
