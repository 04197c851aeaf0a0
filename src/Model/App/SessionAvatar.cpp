/*
 * Encodes the chosen picture as JPEG on a worker thread, uploads it and reloads the account.
 * Encoding and size problems are thrown before anything is sent.
 */
#include "Model/App/AppModel.h"
#include "Model/App/AvatarUpload.h"
#include "Model/App/SessionState.h"
#include "Services/Detach.h"

#include <QPointer>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

QCoro::Task<void> SessionState::uploadAvatar(QString path) {
  QPointer<SessionState> self(this);
  // Decoding a large photo takes a while: off the main thread.
  auto encoding = guarded(self, QtConcurrent::run([path] { return AvatarUpload::encode(path); }));
  const std::optional<QByteArray> jpeg = co_await std::move(encoding);
  if (!jpeg || jpeg->isEmpty())
    throw AvatarUpload::Failure(AvatarUpload::Error::unreadable);
  // Exactly kMaxBytes still passes.
  if (jpeg->size() > AvatarUpload::kMaxBytes)
    throw AvatarUpload::Failure(AvatarUpload::Error::tooLarge);
  auto upload = guarded(self, app_.api().uploadAvatar(*jpeg, AvatarUpload::kContentType, AvatarUpload::kFileName));
  co_await std::move(upload);
  // Fetches the profile with the new picture; reloadAccount() logs a failed request itself, so
  // that does not make the upload fail.
  auto reload = reloadAccount();
  co_await std::move(reload);
}
