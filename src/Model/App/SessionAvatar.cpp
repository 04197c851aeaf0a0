#include "Model/App/AppModel.h"
#include "Model/App/AvatarUpload.h"
#include "Model/App/SessionState.h"

#include <QPointer>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

QCoro::Task<void> SessionState::uploadAvatar(QString path) {
  QPointer<SessionState> self(this);
  // Decoding a large photo takes a while: off the main thread.
  QFuture<std::optional<QByteArray>> encoding = QtConcurrent::run([path] { return AvatarUpload::encode(path); });
  const std::optional<QByteArray> jpeg = co_await std::move(encoding);
  if (!self)
    throw Cancelled();
  if (!jpeg || jpeg->isEmpty())
    throw AvatarUpload::Failure(AvatarUpload::Error::unreadable);
  if (jpeg->size() > AvatarUpload::kMaxBytes)
    throw AvatarUpload::Failure(AvatarUpload::Error::tooLarge);
  auto upload = app_.api().uploadAvatar(*jpeg, AvatarUpload::kContentType, AvatarUpload::kFileName);
  co_await std::move(upload);
  if (!self)
    throw Cancelled();
  auto reload = reloadAccount();
  co_await std::move(reload);
}
