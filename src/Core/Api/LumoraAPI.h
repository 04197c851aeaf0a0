#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Api/JSONValue.h"
#include "Core/Api/Records/Availability.h"
#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/Contact.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Email.h"
#include "Core/Api/Records/Engagement.h"
#include "Core/Api/Records/LiveVisitor.h"
#include "Core/Api/Records/MediaConnection.h"
#include "Core/Api/Records/Message.h"
#include "Core/Api/Records/PageHistory.h"
#include "Core/Api/Records/RealtimeCredentials.h"
#include "Core/Api/Records/Session.h"
#include "Core/Api/Records/Team.h"
#include "Core/Api/Records/VisitorProfile.h"
#include "Core/Api/Records/WebAnalytics.h"
#include "Core/Api/ThreadPage.h"
#include "Core/Api/WorkspacePlan.h"
#include "Services/StopToken.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

// One typed operation per backend endpoint. Holds nothing but its transport; every
// operation runs on the main thread, keeps no state between calls and throws ApiError
// (or Cancelled when its stop token fires).
//
// Operations are grouped by family; each family is defined in a file of its own
// (LumoraAPI.cpp for sign-in, account, workspaces and plan; LumoraAPI+<Family>.cpp for
// the others), and a new family adds its declarations as a section of this class.
class LumoraAPI {
public:
  explicit LumoraAPI(ApiClient& client) : client_(client) {}
  ApiClient& client() const { return client_; }

  // --- Sign-in, sign-out and origin (the transport's own operations) ---
  QCoro::Task<User> login(QString email, QString password, StopToken stop = {});
  QCoro::Task<void> logout(StopToken stop = {});
  QCoro::Task<std::optional<ApiClient::PlatformOrigins>> refreshOrigin(StopToken stop = {});

  // --- Account, workspaces and plan ---
  // The session's user; an answer without one is a 401 (the unauthorized hook is not run).
  QCoro::Task<User> currentUser(StopToken stop = {});
  // The user's workspaces in the server's order; none listed is an empty list.
  QCoro::Task<QList<Workspace>> workspaces(StopToken stop = {});
  // The effective plan with the workspace role and the AI and call-center capability
  // flags laid over it. Only the effective-plan request can fail it.
  QCoro::Task<WorkspacePlan> plan(QString workspaceId, StopToken stop = {});
  // The bytes travel Base64-encoded inside the JSON body (120 s).
  QCoro::Task<void> uploadAvatar(QByteArray data, QString contentType, QString fileName, StopToken stop = {});
  QCoro::Task<void> removeAvatar(StopToken stop = {});
  // `locale`: the two-letter code of the interface language.
  QCoro::Task<void> sendPasswordReset(QString email, QString locale, StopToken stop = {});

  // The plan overlay itself, on answers already read (none: no answer).
  static WorkspacePlan mergePlan(const JSONValue& effective, const std::optional<JSONValue>& role,
                                 const std::optional<JSONValue>& aiCapabilities,
                                 const std::optional<JSONValue>& callCenterCapabilities);

  // Inbox lists, counters, plug-in inboxes and members.
  struct ConversationList {
    std::optional<QList<Conversation>> conversations; // none: not modified, keep the known list
    std::optional<QString> etag;
  };
  QCoro::Task<ConversationList> conversations(QString workspaceId, InboxFilter filter, std::optional<QString> etag,
                                              StopToken stop = {});
  QCoro::Task<SidebarCounts> sidebarCounts(QString workspaceId, QString scope, StopToken stop = {});
  QCoro::Task<QStringList> pluginInboxes(QString workspaceId, StopToken stop = {});
  QCoro::Task<QList<WorkspaceMember>> members(QString workspaceId, StopToken stop = {});

  // Threads and attachments.
  QCoro::Task<ThreadPage> messagePage(QString conversationId, std::optional<QString> since, StopToken stop = {});
  QCoro::Task<void> markSeen(QString conversationId, StopToken stop = {});
  // Reserves an id, then uploads the bytes as Base64; returns the attachment id.
  QCoro::Task<QString> uploadAttachment(QString workspaceId, std::optional<QString> conversationId, QString fileName,
                                        QString mimeType, QByteArray data, StopToken stop = {});
  QCoro::Task<QByteArray> attachmentData(QString attachmentId, StopToken stop = {});

  // Actions on one conversation, its notes, tags and the saved replies.
  QCoro::Task<void> aiSayNow(QString conversationId, QString body, QString attribution, std::optional<QString> locale,
                             StopToken stop = {});
  QCoro::Task<void> takeOver(QString conversationId, QString workspaceId, StopToken stop = {});
  QCoro::Task<void> claim(QString conversationId, QString workspaceId, StopToken stop = {});
  QCoro::Task<void> markSpam(QString conversationId, QString workspaceId, StopToken stop = {});
  QCoro::Task<void> unmarkSpam(QString conversationId, QString workspaceId, StopToken stop = {});
  QCoro::Task<QList<ConversationNote>> notes(QString conversationId, QString workspaceId, StopToken stop = {});
  QCoro::Task<void> addNote(QString conversationId, QString workspaceId, QString body, StopToken stop = {});
  QCoro::Task<void> deleteNote(QString conversationId, QString workspaceId, QString noteId, StopToken stop = {});
  QCoro::Task<void> setTags(QString conversationId, QString workspaceId, QStringList tags, StopToken stop = {});
  QCoro::Task<QList<CannedResponse>> cannedResponses(QString workspaceId, QString locale, QString query,
                                                     StopToken stop = {});
  QCoro::Task<void> trackCannedUse(QString cannedResponseId, QString workspaceId, StopToken stop = {});

  // Call center.
  QCoro::Task<QList<QueueEntry>> callQueue(QString workspaceId, StopToken stop = {});
  QCoro::Task<QList<CallSession>> activeCalls(QString workspaceId, StopToken stop = {});
  QCoro::Task<CallCenterOverview> callOverview(QString workspaceId, StopToken stop = {});
  QCoro::Task<QList<AgentCallStatus>> agentCallStatuses(QString workspaceId, StopToken stop = {});
  QCoro::Task<void> setAgentCallStatus(QString workspaceId, QString status, StopToken stop = {});
  QCoro::Task<QList<CallAgentPresence>> callAgentPresence(QString workspaceId, StopToken stop = {});
  QCoro::Task<QList<CallDepartment>> callDepartments(QString workspaceId, StopToken stop = {});
  QCoro::Task<QList<CallSession>> callHistory(QString workspaceId, int limit, StopToken stop = {});
  QCoro::Task<CallDetail> callDetail(QString workspaceId, QString callId, StopToken stop = {});
  QCoro::Task<QList<CallNote>> callNotes(QString workspaceId, QString callId, StopToken stop = {});
  QCoro::Task<CallAccept> acceptCall(QString workspaceId, QString callId, StopToken stop = {});
  QCoro::Task<void> rejectCall(QString workspaceId, QString callId, StopToken stop = {});
  QCoro::Task<void> endCall(QString workspaceId, QString callId, StopToken stop = {});
  QCoro::Task<void> markCallSpam(QString workspaceId, QString callId, bool spam, StopToken stop = {});
  QCoro::Task<void> addCallNote(QString workspaceId, QString callId, QString note, StopToken stop = {});

  // Call invitations, media-room tokens, transfer and hang-up.
  QCoro::Task<CallInvitation> createInvitation(QString workspaceId, QString conversationId, QString channel,
                                               StopToken stop = {});
  QCoro::Task<CallInvitation> invitation(QString invitationId, StopToken stop = {});
  QCoro::Task<void> cancelInvitation(QString invitationId, StopToken stop = {});
  QCoro::Task<CallToken> callToken(QString callSessionId, std::optional<QString> displayName, StopToken stop = {});
  // The agent the call went to: the server's choice, else the agent asked for.
  QCoro::Task<std::optional<QString>> transferCall(QString workspaceId, QString callId,
                                                   std::optional<QString> toAgentId,
                                                   std::optional<QString> toDepartmentId, std::optional<QString> reason,
                                                   StopToken stop = {});
  QCoro::Task<void> hangUp(QString callSessionId, StopToken stop = {});

  // Visitor network profiles; these never fail (an empty result means nothing is known).
  using ProfileMap = QHash<QString, VisitorProfile>;
  struct Profiles {
    ProfileMap byConversation;
    ProfileMap byContact;
    ProfileMap bySession;
  };
  QCoro::Task<ProfileMap> visitorProfiles(QString workspaceId, QStringList conversationIds, StopToken stop = {});
  QCoro::Task<ProfileMap> sessionProfiles(QString workspaceId, QStringList sessionIds, StopToken stop = {});
  QCoro::Task<std::optional<VisitorProfile>> visitorProfile(QString workspaceId, QString conversationId,
                                                            StopToken stop = {});
  QCoro::Task<ProfileMap> contactProfiles(QString workspaceId, QStringList contactIds, StopToken stop = {});
  // The batch lookup under the four above; throws.
  QCoro::Task<Profiles> profiles(Body body, StopToken stop = {});
  // The profiles of a batch answer (any JSON kind).
  static Profiles readProfiles(const JSONValue& answer);

  // Contacts; contactCalls never fails.
  QCoro::Task<QList<Contact>> contacts(QString workspaceId, StopToken stop = {});
  QCoro::Task<std::optional<Contact>> contact(QString contactId, StopToken stop = {});
  // The same in two steps, so a record of megabytes can be read off the GUI thread: the
  // answer as it came, then read by contactFrom (which throws as contact() does; safe on any
  // thread).
  QCoro::Task<ApiClient::Answer> contactAnswer(QString contactId, StopToken stop = {});
  static std::optional<Contact> contactFrom(const ApiClient::Answer& answer, const QString& contactId);
  QCoro::Task<QList<ContactConversation>> contactConversations(QString contactId, StopToken stop = {});
  QCoro::Task<QList<ContactCall>> contactCalls(QString workspaceId, QString contactId, StopToken stop = {});
  // The same, throwing its failure, so a caller can tell "no calls" from "not loaded".
  QCoro::Task<QList<ContactCall>> contactCallHistory(QString workspaceId, QString contactId, StopToken stop = {});

  // Live visitors, the visitors map, page histories and starting a chat.
  QCoro::Task<QList<LiveVisitor>> liveVisitors(QString workspaceId, bool includeOffline, StopToken stop = {});
  QCoro::Task<JSONValue> visitorMapConfig(QString workspaceId, StopToken stop = {});
  QCoro::Task<JSONValue> visitorMap(QString workspaceId, StopToken stop = {});
  // The same answer undecoded, for a reader that decodes it away from the GUI thread.
  QCoro::Task<ApiClient::Answer> visitorMapAnswer(QString workspaceId, StopToken stop = {});
  static const QString kVisitorMapPath;
  QCoro::Task<PageHistory> pageHistory(QString workspaceId, QString sessionId, StopToken stop = {});
  QCoro::Task<StartChatResult> startChatWithVisitor(QString workspaceId, QString sessionId, StopToken stop = {});

  // Team chat and team presence.
  QCoro::Task<ColleaguesResponse> colleagues(QString workspaceId, StopToken stop = {});
  QCoro::Task<TeamThread> teamThread(QString workspaceId, QString peerId, StopToken stop = {});
  QCoro::Task<void> markTeamRead(QString workspaceId, QString peerId, StopToken stop = {});
  QCoro::Task<void> sendTeamMessage(QString workspaceId, QString recipientId, QString body,
                                    std::optional<QString> attachmentId, StopToken stop = {});
  QCoro::Task<QList<TeamPresence>> teamPresence(QString workspaceId, StopToken stop = {});

  // Realtime credentials.
  QCoro::Task<RealtimeConnect> realtimeConnect(QString workspaceId, QString intent, StopToken stop = {});
  QCoro::Task<RealtimeSubscribe> realtimeInboxSubscribe(QString workspaceId, StopToken stop = {});
  QCoro::Task<RealtimeSubscribe> realtimePresenceSubscribe(QString workspaceId, StopToken stop = {});
  QCoro::Task<RealtimeSubscribe> realtimeUserSubscribe(QString workspaceId, StopToken stop = {});
  QCoro::Task<RealtimeSubscribe> realtimeVisitorsSubscribe(QString workspaceId, StopToken stop = {});

  // Availability, activity, notification preferences and the desktop engagement calls.
  QCoro::Task<Availability> availability(QString locale, StopToken stop = {});
  QCoro::Task<Availability> setForceOffline(bool on, StopToken stop = {});
  QCoro::Task<Availability> setScheduleEnabled(bool on, StopToken stop = {});
  QCoro::Task<void> heartbeat(QString workspaceId, bool interacted, StopToken stop = {});
  QCoro::Task<NotificationPrefs> notificationPrefs(StopToken stop = {});
  // Never fails: an empty list instead.
  QCoro::Task<QList<DesktopCampaign>> desktopCampaigns(QString workspaceId, QString locale, QString platform,
                                                       StopToken stop = {});
  QCoro::Task<DesktopHeartbeat> desktopHeartbeat(QString sessionId, std::optional<QString> workspaceId,
                                                 std::optional<QString> version, std::optional<qint64> afterSeq,
                                                 StopToken stop = {});
  QCoro::Task<void> desktopGoodbye(QString sessionId, StopToken stop = {});
  // The heartbeat's "os": the real system's name and version.
  static QString systemDescription();

  // Web analytics: one report per call for the workspace's website. `start` and `end` are the
  // first and last day of the period (yyyy-MM-dd), sent unchanged.
  QCoro::Task<WebAnalyticsOverview> analyticsOverview(QString workspaceId, QString start, QString end,
                                                      StopToken stop = {});
  // `section`: "traffic-sources", "pages", "geography" or "browsers-systems"; `parameter` is
  // "dimension" or "kind". T: WebAnalyticsRow, or WebAnalyticsPage for the pages report.
  template <class T>
  QCoro::Task<WebAnalyticsRows<T>> analyticsBreakdown(QString workspaceId, QString section, QString parameter,
                                                      QString value, QString start, QString end, StopToken stop = {});
  QCoro::Task<WebAnalyticsRows<WebAnalyticsEvent>> analyticsEvents(QString workspaceId, QString start, QString end,
                                                                   StopToken stop = {});
  // Visitors on the website now. An answer without a usable count fails as unreadable: it
  // says nothing, least of all that nobody is there.
  QCoro::Task<qint64> analyticsLiveVisitors(QString workspaceId, StopToken stop = {});
  // The linked mailbox: threads, marks, staging, sending and the provider connection.
  // `search` is trimmed of spaces and tabs; an empty one sends no "q".
  QCoro::Task<EmailThreadPage> emailThreads(QString workspaceId, EmailFolder folder, std::optional<QString> search,
                                            std::optional<QString> before, StopToken stop = {});
  QCoro::Task<EmailThreadDetail> emailThread(QString workspaceId, QString threadId, StopToken stop = {});
  QCoro::Task<void> setEmailRead(QString workspaceId, QString threadId, bool isRead, StopToken stop = {});
  QCoro::Task<void> setEmailStarred(QString workspaceId, QString threadId, bool starred, StopToken stop = {});
  QCoro::Task<StagedEmailAttachment> stageEmailAttachment(QString workspaceId, QString filename, QString contentType,
                                                          QByteArray data, StopToken stop = {});
  // `threadId` absent: a new mail. Addresses are sent as given.
  QCoro::Task<void> sendEmail(QString workspaceId, std::optional<QString> threadId, QStringList to, QStringList cc,
                              QStringList bcc, QString subject, QString body, QList<StagedEmailAttachment> attachments,
                              StopToken stop = {});
  // Never fails: nothing when the server does not tell.
  QCoro::Task<std::optional<MailboxConnection>> mailboxConnection(QString workspaceId, StopToken stop = {});
  // From the file cache when the id is a UUID already downloaded, else downloaded (and kept).
  QCoro::Task<QByteArray> emailAttachmentData(EmailAttachmentView attachment, StopToken stop = {});

private:
  ApiClient& client_;
};
