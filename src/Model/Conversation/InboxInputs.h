#pragma once

#include "ChatInputs.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>

class ConversationLists;

// What the inbox model takes from the application around it: everything an open conversation
// takes (handed on to each one it opens), and the list cache, its poll interval, the visitor
// profiles and the background kick. Until an API and a workspace are given the model does
// nothing.
struct InboxInputs : ChatInputs {
  // The conversation lists of this workspace; null while none is open or they belong to another.
  std::function<ConversationLists*()> lists;
  std::function<double()> listInterval; // seconds between list reads
  // The conversations with the visitor profiles the lookups hold for them.
  std::function<QCoro::Task<QList<Conversation>>(QList<Conversation>)> withVisitorProfiles;
  std::function<void()> kickBackground; // after a local change (the unread notifier polls)
};
