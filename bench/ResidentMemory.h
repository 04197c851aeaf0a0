#pragma once

#include <QFile>
#include <QList>

namespace bench {

// This process's resident memory in MB, from /proc/self/statm; 0 where it cannot be read.
inline double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / (1024 * 1024) : 0;
}

} // namespace bench
