/*
 * Moves messages and attachment files between the caller and the conversation endpoints. A thread
 * read may pass a cursor, and the page it returns says whether the messages are a delta or must be
 * taken as a whole, with the cursor the server sent. An upload first reserves an id and then sends
 * the content under it; that id is what the caller gets back and what a later download needs.
 * Failures in these steps reach the caller as exceptions.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// Thread reads, the seen mark, the two-step upload and attachment downloads.
namespace LumoraMessagesWire {

// Both fields are optional: without a mode the page is not a delta, and without a cursor the page
// carries none.
struct MessagesSync {
  std::optional<QString> mode;
  std::optional<QString> cursor;
  static constexpr auto fields() {
    return std::tuple{JSON::optional("mode", &MessagesSync::mode), JSON::optional("cursor", &MessagesSync::cursor)};
  }
  VANTIK_RECORD_CODING(MessagesSync)
};
VANTIK_DEFINE_RECORD_CODING(MessagesSync)

struct MessagesResponse {
  std::optional<QList<Message>> messages;
  std::optional<MessagesSync> sync;
  static constexpr auto fields() {
    return std::tuple{JSON::optional("messages", &MessagesResponse::messages),
                      JSON::optional("sync", &MessagesResponse::sync)};
  }
  VANTIK_RECORD_CODING(MessagesResponse)
};
VANTIK_DEFINE_RECORD_CODING(MessagesResponse)

struct AttachmentReserve {
  // Optional for decoding only; uploadAttachment() cannot go on without it.
  std::optional<QString> attachmentId;
  static constexpr auto fields() {
    return std::tuple{JSON::optional("attachmentId", &AttachmentReserve::attachmentId)};
  }
  VANTIK_RECORD_CODING(AttachmentReserve)
};
VANTIK_DEFINE_RECORD_CODING(AttachmentReserve)

QString conversationPath(const QString& id, QStringView tail) {
  // Only the id is encoded. The tail is appended as it stands, so it must bring its own leading
  // slash.
  return QStringLiteral("/api/conversations/") + ApiClient::percentEncode(id) + tail.toString();
}

QString attachmentPath(const QString& id, QStringView tail) {
  return QStringLiteral("/api/conversation-attachments/") + ApiClient::percentEncode(id) + tail.toString();
}

} // namespace LumoraMessagesWire

using namespace LumoraMessagesWire;

QCoro::Task<ThreadPage> LumoraAPI::messagePage(QString conversationId, std::optional<QString> since, StopToken stop) {
  const bool withCursor = since.has_value();
  auto reading = client_.send<MessagesResponse>(QStringLiteral("GET"), conversationPath(conversationId, u"/messages"),
                                                Query{{QStringLiteral("since"), since}}, std::nullopt, stop);
  const MessagesResponse answer = co_await std::move(reading);
  ThreadPage page;
  // A missing list becomes an empty one, so in a delta it means that no messages were sent.
  page.messages = answer.messages.value_or(QList<Message>{});
  // A delta only answers a read that carried a cursor.
  page.isDelta = withCursor && answer.sync && answer.sync->mode == QStringLiteral("delta");
  page.cursor = answer.sync ? answer.sync->cursor : std::nullopt;
  co_return page;
}

QCoro::Task<void> LumoraAPI::markSeen(QString conversationId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(conversationPath(conversationId, u"/seen")), stop);
}

QCoro::Task<QString> LumoraAPI::uploadAttachment(QString workspaceId, std::optional<QString> conversationId,
                                                 QString fileName, QString mimeType, QByteArray data, StopToken stop) {
  // The first step announces the file and its raw length in bytes, before base64 makes it longer.
  auto reserving = client_.post<AttachmentReserve>(QStringLiteral("/api/conversation-attachments/init"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId},
                                                        {QStringLiteral("conversation_id"), conversationId},
                                                        {QStringLiteral("file_name"), fileName},
                                                        {QStringLiteral("mime_type"), mimeType},
                                                        {QStringLiteral("size_bytes"), qint64(data.size())}},
                                                   {}, stop);
  const AttachmentReserve reserve = co_await std::move(reserving);
  // Without an id there is no path to upload to, so the call ends before the content is sent.
  if (!reserve.attachmentId || reserve.attachmentId->isEmpty())
    throw ApiError::decoding();
  const QString id = *reserve.attachmentId;
  // The content travels as base64 text inside the JSON body, four characters for every three
  // bytes: a 300-byte file is announced as 300 and sent as 400 characters.
  ApiClient::Exchange upload = ApiClient::Exchange::post(
      attachmentPath(id, u"/upload"), Body{{QStringLiteral("workspace_id"), workspaceId},
                                           {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}});
  upload.timeout = 120;
  auto uploading = client_.perform(std::move(upload), stop);
  // The id is returned only after the upload has succeeded. If this step throws, the caller does
  // not learn the reserved id.
  co_await std::move(uploading);
  co_return id;
}

QCoro::Task<QByteArray> LumoraAPI::attachmentData(QString attachmentId, StopToken stop) {
  return client_.bytes(attachmentPath(attachmentId, u"/file"), stop);
}
