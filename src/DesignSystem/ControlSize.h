#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The sizes of buttons: GlassButton { controlSize: ControlSize.Small }.
namespace ControlSize {
Q_NAMESPACE
QML_ELEMENT

enum Value { Mini, Small, Regular, Large };
Q_ENUM_NS(Value)
} // namespace ControlSize
