#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The severity of every notice shown to the user (banners, the notices of the conversation,
// call-desk and e-mail models). QML: Severity.Info ... Severity.Error.
namespace Severity {
Q_NAMESPACE
QML_ELEMENT

enum Value { Info, Success, Warning, Error };
Q_ENUM_NS(Value)
} // namespace Severity
