#pragma once

#include <QString>

// The one diagnostic log: "vantik.log" in the folder "VANTIK" under the XDG state
// folder. write() never blocks and never fails; lines are appended in call order on
// the log's own thread.
namespace Log {
void write(const QString& message);
// The folder, created on every call (failures ignored).
QString folder();
QString filePath();
// Blocks until every line queued so far has been handled (tests, orderly shutdown).
void flush();
// "[error] <area>: <description>"
void failure(const QString& area, const QString& description);
} // namespace Log
