#pragma once

#include "Core/Api/Records/Contact.h"
#include "Core/Api/Records/VisitorProfile.h"
#include "Services/Text.h"

#include <QString>

#include <optional>

// A contact's texts as the views lay them out: cut to what their place shows, so no
// megabyte value reaches the views' scripts (each one read there is copied and collected).
// The model keeps the whole record; copy and mail actions take their values from it.
namespace ContactShown {
// The notes wrap over as many lines as they take: a few thousand characters at most.
inline constexpr qsizetype kNotesLength = 8 * Text::kLinesLength;

// A line's worth of a text.
inline QString line(const QString& text) { return Text::cut(text, Text::kLineLength); }
std::optional<QString> line(const std::optional<QString>& text);

// The record with every text cut: a line's worth each (tags and metadata texts too), the
// notes a few lines'. The id and the avatar link stay whole: one is a key, the other is
// fetched, not laid out.
Contact contact(const Contact& whole);
VisitorProfile profile(const VisitorProfile& whole);
} // namespace ContactShown
