/*
 * Sends a new mail through the API in the model's inputs and reports the outcome as an optional
 * text. A missing API or workspace gives the offline text at once, a failed request is logged and
 * put into words by EmailModel, and a cancellation is thrown on to the awaiting caller. The
 * compose flag decides whether a failure also becomes the model's notice.
 */
#include "Model/Email/EmailNewMail.h"

#include "Core/Api/LumoraAPI.h"
#include "Model/Email/EmailModel.h"
#include "Services/Detach.h"

#include <QPointer>

void EmailNewMail::setComposing(bool on) {
  if (on == composing_)
    return;
  composing_ = on;
  emit composingChanged();
}

QCoro::Task<std::optional<QString>> EmailNewMail::send(QList<EmailAddress> to, QList<EmailAddress> cc,
                                                       QList<EmailAddress> bcc, QString subject, QString body,
                                                       QList<StagedEmailAttachment> attachments) {
  QPointer<EmailNewMail> self(this);
  const EmailInputs& inputs = model_.inputs();
  if (!inputs.api || !inputs.workspaceId)
    co_return inputs.strings.get(QStringLiteral("offlineBody"));
  try {
    auto request = guarded(self, inputs.api->sendEmail(*inputs.workspaceId, std::nullopt, EmailModel::emailsOf(to),
                                                       EmailModel::emailsOf(cc), EmailModel::emailsOf(bcc), subject,
                                                       body, attachments, model_.lifeToken()));
    co_await std::move(request);
    if (self->model_.lifeToken().stopRequested())
      co_return std::nullopt;
    self->model_.refresh();
    co_return std::nullopt;
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    // This object may have been destroyed during the wait, so the pointer is tested before the
    // model is reached. A failure after a stop is thrown on, neither logged nor shown.
    if (!self || self->model_.lifeToken().stopRequested())
      throw;
    EmailModel& model = self->model_;
    model.log(QStringLiteral("email send"), e);
    const QString text = EmailModel::sendFailure(e, model.inputs().strings);
    // The sheet may have closed while the mail was on its way: then the page says it.
    if (!self->composing_)
      model.setNotice(Notice::error(text));
    co_return text;
  }
}
