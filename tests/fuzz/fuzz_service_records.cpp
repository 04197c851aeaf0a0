// The other answer decoders (contacts, visitors, calls, team, session, engagement):
// any answer body as a list of each record, with the round trip through the cache form.
#include "FuzzRecords.h"

#include "Core/Api/Records/Availability.h"
#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/Contact.h"
#include "Core/Api/Records/Engagement.h"
#include "Core/Api/Records/LiveVisitor.h"
#include "Core/Api/Records/MediaConnection.h"
#include "Core/Api/Records/PageHistory.h"
#include "Core/Api/Records/Session.h"
#include "Core/Api/Records/Team.h"
#include "Core/Api/Records/VisitorProfile.h"

namespace {
template <class... T> void each(const QByteArray& bytes) { (Fuzz::checkRecord<QList<T>>(bytes), ...); }
} // namespace

VANTIK_FUZZ_TARGET(service_records) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  each<Availability, CallCenterOverview, CallEvent, CallNote, CallDepartment, AgentCallStatus, CallSession, QueueEntry,
       CallInvitation, Contact, DesktopCampaign, DesktopBroadcast, LiveVisitor, StartChatResult, CallConnect,
       CallAccept, CallToken, PageEntry, User, Account, Workspace, NotificationPrefs, Colleague, TeamMessage,
       TeamPresence, WorkspaceMember, VisitorProfile>(bytes);
  return 0;
}
