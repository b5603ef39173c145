// Opening, keeping and closing a session, and what a client asks before it begins.
#include "Servers/RealTime/Commands/CommandCall.h"
#include "Servers/RealTime/QVSockServer.h"
#include "Site/QVRightsAsso.h"
#include "System/App/QVApp.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"
#include "System/TimeZone.h"

using namespace realtime;

namespace
{

constexpr size_t kZoneNameUnits = 32;

// One period takes 84 bytes: 64 of name, 16 of start date and 4 of bias. Written after the general
// bias, the two periods complete the layout of the Windows TIME_ZONE_INFORMATION structure.
void WriteZonePeriod(ByteWriter& out, const TimeZoneRule::Period& period)
{
    // One unit is held back, so the name always ends in a zero. Twelve letters are followed by 20
    // zero units.
    const std::string name = period.name.substr(0, kZoneNameUnits - 1);
    for (const char letter : name)
        out.U16(static_cast<uint8_t>(letter));
    out.Zeros((kZoneNameUnits - name.size()) * sizeof(uint16_t));
    const TimeZoneRule::Start& start = period.start;
    constexpr uint16_t kEveryYear = 0;
    // A year of 0 makes the date recur every year, and the fourth value is then the week of the
    // month rather than a day. The last two are seconds and milliseconds.
    out.U16(kEveryYear).U16(start.month).U16(start.dayOfWeek).U16(start.week).U16(start.hour).U16(start.minute).U16(0).U16(0);
    out.I32(period.biasMinutes);
}

void WriteRights(CQVBuffer& reply, const RT_COLLECTOR& record, const TRights& rights)
{
    const CQVRightsAsso entry{
        static_cast<uint32_t>(record.kind), record.guid, record.parentGUID, record.name, rights, record.parameters};
    entry.Write(reply);
}

} // namespace

Status CQVSockServer::OnPing(CommandCall& call)
{
    // A session that is gone is no error here: the ping still answers Done.
    if (const SessionPtr session = m_server.AcquireSession(GetSessionGUID()))
        session->KeepAlive();
    QV_LOG_COMMAND(call, "");
    return Status::Done;
}

Status CQVSockServer::OnVersion(CommandCall& call)
{
    const int32_t identifier = call.in.I32();
    const int32_t label = call.in.I32();
    const CQVVersion version = CQVVersion::FromPacked(call.in.U32());
    QV_LOG_COMMAND(call, "app=%d, label=%d, version=%s", identifier, label, version.ToString().c_str());
    // What the client says of itself is only logged. Without an application object the reply stays
    // empty.
    if (const CQVApp* app = GetApp())
        call.out.I32(app->GetIdentifier()).I32(app->GetBrand()).U32(app->GetVersion().GetPacked());
    return Status::Done;
}

Status CQVSockServer::OnLogin(CommandCall& call)
{
    const std::string user = UnscrambleText(call.ReadText());
    const std::string password = UnscrambleText(call.ReadText());
    QV_LOG_COMMAND(call, "user=%s, password=*****", user.c_str());
    SessionPtr session = m_server.OpenSession(user, password, m_peerAddress);
    // The wait comes first in the condition, so failed logins go through it too. If the turn is
    // not granted, the session already opened must be closed, or it would stay behind without a
    // client.
    if (!WaitForLoginTurn("native", user, session != nullptr) && session)
    {
        m_server.CloseSession(session->GetGUID());
        session.reset();
    }
    if (!session)
        return Status::LoginRefused;
    // From here on the login has succeeded; the session's GUID goes back to the client in the
    // control block.
    Admit();
    call.control.guid = session->GetGUID();
    SetUser(user);
    return Status::Done;
}

Status CQVSockServer::OnLogout(CommandCall& call)
{
    if (!call.control.guid)
        return Status::NoSession;
    // The GUID is used to close the session before it is cleared, after which a second logout
    // answers NoSession.
    m_server.CloseSession(*call.control.guid);
    call.control.guid.reset();
    return Status::Done;
}

Status CQVSockServer::OnRights(CommandCall& call)
{
    QV_LOG_COMMAND(call, "");
    TRights steeringOnly;
    steeringOnly.Set(Right::PtzWrite);
    for (const RT_COLLECTOR& record : m_collectors.GetRecords())
    {
        // Collectors on which the user has no right at all are left out.
        if (const TRights rights = call.session->GetUser().GetRights(record.guid); rights.HasAny())
            WriteRights(call.reply, record, rights);
        // Presets and tours also follow the right to steer their parent. Such an entry grants
        // steering alone, and comes in addition to one for the user's own rights on the record.
        const bool belongsToCamera = record.kind == CollectorKind::Preset || record.kind == CollectorKind::Tour;
        if (belongsToCamera && call.Allows(Right::PtzWrite, record.parentGUID))
            WriteRights(call.reply, record, steeringOnly);
    }
    return Status::Done;
}

Status CQVSockServer::OnSynchroDate(CommandCall& call)
{
    QV_LOG_COMMAND(call, "");
    const TimeZoneRule zone = GetTimeZone();
    // The order is fixed: current time, general bias, standard period, daylight period.
    call.out.U64(GetCurrentFileTime()).I32(zone.biasMinutes);
    WriteZonePeriod(call.out, zone.standard);
    WriteZonePeriod(call.out, zone.daylight);
    return Status::Done;
}
