/*
 * Maps post-send actions to their wire texts and back, and expands the record macros for the send
 * answer. Parsing compares against rawValue(), so each text is written in one place.
 */
#include "Core/Api/ThreadPage.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(PostSendResult)
VANTIK_DEFINE_RECORD_CODING(SendMessageResponse)

QString rawValue(PostSendAction action) {
  switch (action) {
  case PostSendAction::none:
    return QStringLiteral("none");
  case PostSendAction::waitForCustomer:
    return QStringLiteral("wait_for_customer");
  case PostSendAction::resolve:
    return QStringLiteral("resolve");
  }
  return QStringLiteral("none");
}

std::optional<PostSendAction> postSendAction(QStringView raw) {
  for (PostSendAction a : allPostSendActions())
    if (rawValue(a) == raw)
      return a;
  return std::nullopt;
}

// An action left out of this list would still be written by rawValue() but not parsed back.
const std::array<PostSendAction, 3>& allPostSendActions() {
  static const std::array<PostSendAction, 3> all{PostSendAction::none, PostSendAction::waitForCustomer,
                                                 PostSendAction::resolve};
  return all;
}
