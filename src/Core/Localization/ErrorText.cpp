/*
 * Turns a caught exception into one localized sentence. The pointer overload unwraps its exception
 * and passes it to the reference overload, which picks a string key by the exception's dynamic
 * type, then by the API failure kind, then by the HTTP status.
 */
#include "Core/Localization/ErrorText.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LinkRefused.h"

namespace ErrorText {

QString of(const std::exception& error, const Strings& strings, const std::optional<QString>& unauthorized) {
  if (dynamic_cast<const LinkRefused*>(&error))
    return strings.get(QStringLiteral("errorLinkRefused"));
  const auto* api = dynamic_cast<const ApiError*>(&error);
  if (!api)
    return strings.get(QStringLiteral("offlineBody"));
  const char* key = "offlineBody";
  switch (api->failure) {
  case ApiFailure::transport:
    break;
  case ApiFailure::unauthorized:
    if (unauthorized)
      return *unauthorized;
    key = "sessionExpired";
    break;
  case ApiFailure::decoding:
    key = "errorUnreadableAnswer";
    break;
  case ApiFailure::server: {
    const std::optional<int> status = api->status;
    if (status == 413)
      return strings.get(QStringLiteral("fileTooLarge"));
    if (status == 415)
      return strings.get(QStringLiteral("fileTypeNotAllowed"));
    // English users see the server's own wording ahead of the keys below: a 409 with a message
    // shows that message, one without it shows errorConflict.
    if (strings.language() == Language::en && api->serverMessage && !api->serverMessage->isEmpty())
      return *api->serverMessage;
    // Exact codes are tested before the 4xx range: 404 gives errorNotFound, while 403 reaches the
    // range and gives errorNotAllowed.
    if (!status)
      key = "errorServerProblem";
    else if (*status == 400 || *status == 422)
      key = "errorInvalidInput";
    else if (*status == 404)
      key = "errorNotFound";
    else if (*status == 409)
      key = "errorConflict";
    else if (*status == 429)
      key = "errorTooManyRequests";
    else if (*status >= 400 && *status <= 499)
      key = "errorNotAllowed";
    else
      key = "errorServerProblem";
    break;
  }
  }
  return strings.get(QLatin1String(key));
}

QString of(const std::exception_ptr& error, const Strings& strings, const std::optional<QString>& unauthorized) {
  try {
    // Rethrowing a null pointer is undefined, so null goes straight to the offline text.
    if (error)
      std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return of(e, strings, unauthorized);
  } catch (...) {
  }
  return strings.get(QStringLiteral("offlineBody"));
}

} // namespace ErrorText
