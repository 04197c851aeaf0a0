#pragma once

#include "Core/Localization/Language.h"

namespace Digits {
// Persian turns the ASCII digits into U+06F0..U+06F9; other languages keep the text.
QString localize(const QString& text, Language language);
} // namespace Digits
