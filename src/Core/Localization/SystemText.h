#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Localization/Strings.h"

#include <optional>

// One sentence for a system message (transfer, closing, queue, rating, call...) from its
// kind and metadata. Pure; safe on any thread.
namespace SystemText {
// None when the metadata is not an object, its kind is unknown, or a rating has no valid score.
std::optional<QString> of(const std::optional<JSONValue>& meta, const Strings& strings);
QString invitationStatus(const QString& status, const Strings& strings);
} // namespace SystemText
