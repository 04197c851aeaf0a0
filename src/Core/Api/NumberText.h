#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Numbers written as text are read by the C library's strtod rules in the C locale,
// whatever the process locale is.
namespace NumberText {
// Trims blanks (space, tab, Unicode space separators; not line breaks) and parses the
// rest whole: sign, decimal or hexadecimal form, exponent, inf/infinity/nan. None when
// the text is empty, starts with a line break or NUL, or is not consumed entirely.
// Non-finite results come back as they are; callers decide what to do with them.
std::optional<double> parse(QStringView text);
// The shortest decimal text that reads back as the same double ("3.5", "1e+300").
QString shortest(double value);
// The same digits without an exponent: "1700000000", "90.25", "0.001".
QString plainDecimal(double value);
} // namespace NumberText
