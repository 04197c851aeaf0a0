/*
 * Works on one workspace's mailbox through client_, with paths built from percent-encoded ids.
 * Sending files takes two stages: each file is staged first, and the send then carries only the
 * references that staging returned. Attachment bytes come from the file cache if they are there,
 * otherwise from the API through the client or from an outside https link through a separate
 * request without the token. Most failures reach the caller as exceptions; the connection lookup
 * instead reports them as no connection, except for a cancellation.
 */
#include "Core/Api/LinkRefused.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Api/ReplyWatch.h"

#include "Core/Api/JSON.h"
#include "Core/Config/AppBrand.h"
#include "Core/Config/TrustedCa.h"
#include "Services/FileCache.h"
#include "Services/Text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

// The workspace's linked mailbox: thread pages, one thread, the read and star marks,
// staging files for sending, sending, the provider connection and attachment bytes.
namespace LumoraMailWire {

// A missing connection key is a valid answer, which mailboxConnection() passes on as no
// connection.
struct ConnectionResponse {
  std::optional<MailboxConnection> connection;
  static constexpr auto fields() { return std::tuple{JSON::optional("connection", &ConnectionResponse::connection)}; }
  VANTIK_RECORD_CODING(ConnectionResponse)
};
VANTIK_DEFINE_RECORD_CODING(ConnectionResponse)

QString mailbox(const QString& workspaceId) {
  // The id is encoded on its own before joining, so the fixed slashes of the path stay as they
  // are.
  return QStringLiteral("/api/email-inbox/") + ApiClient::percentEncode(workspaceId);
}

QString threadPath(const QString& workspaceId, const QString& threadId) {
  return mailbox(workspaceId) + QStringLiteral("/threads/") + ApiClient::percentEncode(threadId);
}

QJsonArray texts(const QStringList& list) {
  QJsonArray out;
  for (const QString& s : list)
    out.append(s);
  return out;
}

// Gives a default BodyValue for an empty list instead of an empty array; sendEmail() uses it for
// cc and bcc, but not for to.
BodyValue unlessEmpty(const QStringList& list) {
  if (list.isEmpty())
    return BodyValue();
  return BodyValue(texts(list));
}

// A plain GET outside the transport: no token, none of its headers. Only https links on
// the service's own hosts get here, and a redirect may only lead to another of them.
QCoro::Task<QByteArray> plainGet(QUrl url, StopToken stop) {
  // A stop that came before the start ends the call here, before any network object is made.
  stop.throwIfStopped();
  QNetworkAccessManager session;
  // Under this policy a redirect is followed only after redirectAllowed is emitted, which the
  // handler below does for the targets it accepts.
  session.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkRequest request(url);
  // In milliseconds, so it equals the 60 seconds of silence given in the limits below.
  request.setTransferTimeout(60000);
  request.setSslConfiguration(TrustedCa::configuration());
  // The answer is not saved in a network cache, and cookies are neither loaded into the request
  // nor stored from the reply.
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  leaveDecompressionToTheCeiling(request);
  // The session is a local of this coroutine and lives until it ends, so the reply stays valid
  // across the await and while its attributes are read below. The reply must not be used after the
  // session is gone.
  QNetworkReply* reply = session.get(request); // owned by the session
  // The request carries no token: a redirect may go to any host, over https only.
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    if (target.scheme() == QLatin1String("https") && !target.host().isEmpty())
      emit reply->redirectAllowed();
  });
  // The same silence, deadline and size limits as the transport's own downloads.
  const ReplyLimits limits{60, 60 * ApiClient::deadlineFactor, ApiClient::maxDownloadBytes};
  auto watching = watchReply(reply, limits, stop);
  const ReplyOutcome outcome = co_await std::move(watching);
  // A cancellation has its own exception so that callers can tell it from a failure; the other
  // early ends become transport errors that describe the limit reached.
  if (outcome.end == ReplyEnd::cancelled)
    throw Cancelled{};
  if (outcome.end != ReplyEnd::finished)
    throw ApiError::transport(describeLimit(outcome.end, limits));
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A reply without an HTTP status never got an answer to judge, so it is a transport error. This
  // must come before the range check, where a missing status would read as code 0.
  if (isNetworkLevel(reply->error(), status.toInt()) || !status.isValid())
    throw ApiError::transport(reply->errorString());
  const int code = status.toInt();
  // Any 2xx code is accepted, even with an empty body; 304, for example, throws as a server error.
  if (code < 200 || code > 299)
    throw ApiError::server(code);
  co_return outcome.body;
}

// Picks the source in a fixed order: an API download path, an API url, then an absolute https url.
// A download path outside the API does not end the search while a url is present. With neither
// field filled in, the result is a 404 error raised locally, without a request.
QCoro::Task<QByteArray> fetchEmailAttachment(ApiClient& client, EmailAttachmentView attachment, StopToken stop) {
  // The closing slash matters: a path such as "/apix/file" does not count as part of the API and
  // is not fetched by the client from here.
  const QString api = QStringLiteral("/api/");
  if (attachment.downloadPath && attachment.downloadPath->startsWith(api)) {
    auto download = client.bytes(*attachment.downloadPath, stop);
    co_return co_await std::move(download);
  }
  if (attachment.url && !attachment.url->isEmpty()) {
    if (attachment.url->startsWith(api)) {
      auto download = client.bytes(*attachment.url, stop);
      co_return co_await std::move(download);
    }
    // Links elsewhere carry no token, so any host will do; but only over https.
    const std::optional<QUrl> resolved = client.absolute(*attachment.url);
    if (resolved && resolved->scheme() == QLatin1String("https") && !resolved->host().isEmpty()) {
      auto download = plainGet(*resolved, stop);
      co_return co_await std::move(download);
    }
    // A url that is present but unusable ends the lookup here, so the download path is not
    // examined again.
    throw LinkRefused(QStringLiteral("attachment link is not https"));
  }
  if (attachment.downloadPath && !attachment.downloadPath->isEmpty())
    throw LinkRefused(QStringLiteral("attachment path is outside the API"));
  throw ApiError::server(404);
}

} // namespace LumoraMailWire

using namespace LumoraMailWire;

QCoro::Task<EmailThreadPage> LumoraAPI::emailThreads(QString workspaceId, EmailFolder folder,
                                                     std::optional<QString> search, std::optional<QString> before,
                                                     StopToken stop) {
  // A search of only spaces and tabs counts as no search: "  " leaves q without a value, while "
  // hi " asks for "hi".
  std::optional<QString> q;
  if (search) {
    const QString trimmed = Text::trimSpacesAndTabs(*search);
    if (!trimmed.isEmpty())
      q = trimmed;
  }
  // Gives "true" or no value, never "false". As a folder is a single value, at most one of unread
  // and starred is set; for other folders neither is.
  const auto flag = [](bool on) { return on ? std::optional<QString>(QStringLiteral("true")) : std::nullopt; };
  Query query{{QStringLiteral("limit"), QStringLiteral("50")},
              {QStringLiteral("q"), q},
              {QStringLiteral("unread"), flag(folder == EmailFolder::unread)},
              {QStringLiteral("starred"), flag(folder == EmailFolder::starred)},
              {QStringLiteral("before"), before}};
  auto request = client_.send<EmailThreadPage>(QStringLiteral("GET"), mailbox(workspaceId) + QStringLiteral("/threads"),
                                               std::move(query), std::nullopt, stop);
  co_return co_await std::move(request);
}

QCoro::Task<EmailThreadDetail> LumoraAPI::emailThread(QString workspaceId, QString threadId, StopToken stop) {
  auto request = client_.get<EmailThreadDetail>(threadPath(workspaceId, threadId), {}, stop);
  co_return co_await std::move(request);
}

QCoro::Task<void> LumoraAPI::setEmailRead(QString workspaceId, QString threadId, bool isRead, StopToken stop) {
  // The wanted state is sent, not a toggle, so repeating the call asks for the same result; false
  // marks the thread unread. The content of the answer is not used.
  auto request = client_.exchange(ApiClient::Exchange::post(threadPath(workspaceId, threadId) + QStringLiteral("/read"),
                                                            Body{{QStringLiteral("is_read"), isRead}}),
                                  stop);
  co_await std::move(request);
}

QCoro::Task<void> LumoraAPI::setEmailStarred(QString workspaceId, QString threadId, bool starred, StopToken stop) {
  auto request = client_.exchange(ApiClient::Exchange::post(threadPath(workspaceId, threadId) + QStringLiteral("/star"),
                                                            Body{{QStringLiteral("starred"), starred}}),
                                  stop);
  co_await std::move(request);
}

QCoro::Task<StagedEmailAttachment> LumoraAPI::stageEmailAttachment(QString workspaceId, QString filename,
                                                                   QString contentType, QByteArray data,
                                                                   StopToken stop) {
  // The body argument is left empty because the raw bytes are attached as an upload below.
  ApiClient::Exchange upload = ApiClient::Exchange::post(
      mailbox(workspaceId) + QStringLiteral("/attachments"), std::nullopt,
      Query{{QStringLiteral("filename"), filename}, {QStringLiteral("content_type"), contentType}});
  // The file's own type travels in the query; the body is always opaque bytes.
  upload.upload = ApiClient::Upload{data, QByteArrayLiteral("application/octet-stream")};
  // Staging gets a longer time limit than the 30 seconds of a send without attachments, as the
  // file's bytes travel in this request.
  upload.timeout = 120;
  auto request = client_.exchange(std::move(upload), stop);
  const ApiClient::Answer answer = co_await std::move(request);
  // Only decoding is inside the try, so request failures pass through unchanged. An empty answer
  // is handed to the decoder as JSON null, and a decoding failure keeps the status that the server
  // gave.
  try {
    co_return JSON::decode<StagedEmailAttachment>(answer.data.isEmpty() ? QByteArrayLiteral("null") : answer.data);
  } catch (const JSON::DecodingError& e) {
    throw ApiError::decoding(answer.status, e.description());
  }
}

QCoro::Task<void> LumoraAPI::sendEmail(QString workspaceId, std::optional<QString> threadId, QStringList to,
                                       QStringList cc, QStringList bcc, QString subject, QString body,
                                       QList<StagedEmailAttachment> attachments, StopToken stop) {
  // Each entry refers to a file already staged by stageEmailAttachment(); no file bytes are sent
  // here. An unknown size is given as 0.
  QJsonArray staged;
  for (const StagedEmailAttachment& a : attachments)
    staged.append(QJsonObject{{QStringLiteral("storageKey"), a.storageKey},
                              {QStringLiteral("filename"), a.filename},
                              {QStringLiteral("contentType"), a.contentType},
                              {QStringLiteral("sizeBytes"), a.sizeBytes.value_or(0)}});
  Body payload{{QStringLiteral("thread_id"), threadId},
               {QStringLiteral("to"), texts(to)},
               {QStringLiteral("subject"), subject},
               {QStringLiteral("text_body"), body},
               {QStringLiteral("cc"), unlessEmpty(cc)},
               {QStringLiteral("bcc"), unlessEmpty(bcc)},
               {QStringLiteral("attachments"), staged.isEmpty() ? BodyValue() : BodyValue(staged)}};
  ApiClient::Exchange send =
      ApiClient::Exchange::post(mailbox(workspaceId) + QStringLiteral("/send"), std::move(payload));
  // A send with attachments gets 180 seconds instead of 30, whatever their number or size.
  send.timeout = attachments.isEmpty() ? 30 : 180;
  auto request = client_.exchange(std::move(send), stop);
  co_await std::move(request);
}

QCoro::Task<std::optional<MailboxConnection>> LumoraAPI::mailboxConnection(QString workspaceId, StopToken stop) {
  try {
    auto request = client_.send<std::optional<ConnectionResponse>>(
        QStringLiteral("GET"), QStringLiteral("/api/plugins/gmail/connection"),
        Query{{QStringLiteral("workspace_id"), workspaceId}}, std::nullopt, stop);
    const std::optional<ConnectionResponse> answer = co_await std::move(request);
    if (answer)
      co_return answer->connection;
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

QCoro::Task<QByteArray> LumoraAPI::emailAttachmentData(EmailAttachmentView attachment, StopToken stop) {
  // The cache is read only under an id that FileCache::valid accepts; otherwise, or if nothing is
  // stored, the bytes are downloaded.
  if (FileCache::valid(attachment.id))
    if (const std::optional<QByteArray> cached = FileCache::read(attachment.id))
      co_return *cached;
  auto download = fetchEmailAttachment(client_, attachment, stop);
  const QByteArray data = co_await std::move(download);
  // A failed download throws before this point, so only complete results are written.
  FileCache::write(attachment.id, data);
  co_return data;
}
