#pragma once

#include <QList>
#include <QString>

#include <optional>

// How the reply box answers the open thread.
enum class ReplyMode { reply, replyAll, forward };

// "reply", "replyAll", "forward".
QString replyModeRaw(ReplyMode mode);
std::optional<ReplyMode> replyModeFromRaw(const QString& raw);
QList<ReplyMode> allReplyModes();
