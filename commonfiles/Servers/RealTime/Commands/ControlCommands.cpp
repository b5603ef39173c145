// Acting on the site: cameras, their presets and tours, and I/O points.
#include "Bubble/IO/QVIOBasic.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "Servers/RealTime/Commands/CommandCall.h"
#include "Servers/RealTime/QVSockServer.h"
#include "System/App/Audit.h"

using namespace realtime;

namespace
{

std::pair<CQVGUID, CQVGUID> ReadCameraAndTarget(CommandCall& call)
{
    const CQVGUID camera = call.in.GUID();
    const CQVGUID target = call.in.GUID();
    QV_LOG_COMMAND(call, "guid=%s, guid=%s", camera.ToString().c_str(), target.ToString().c_str());
    return {camera, target};
}

// The right is on the camera, so it reaches no other camera's presets and tours.
template <class T>
bool IsMember(const CQVPTZBasic& manager, const CQVList<T>& list, const T* sought)
{
    const auto lock = manager.Lock();
    return list.FindIf([sought](const T& member) { return &member == sought; }) != nullptr;
}

int64_t GetPointValue(const CQVIOBasic& point)
{
    if (const auto* logic = dynamic_cast<const CQVIOLogic*>(&point))
        return static_cast<uint32_t>(logic->GetValue());
    const auto* analog = dynamic_cast<const CQVIOAnalogic*>(&point);
    return analog ? analog->GetValue() : 0;
}

// A logic point is on for any value but 0, and holds 1 for it. Gives the value taken.
int64_t SetRawPointValue(CQVIOBasic& point, int64_t value)
{
    if (auto* logic = dynamic_cast<CQVIOLogic*>(&point))
    {
        logic->SetRawValue(ToLogicValue(value));
        return ToLogicValue(value);
    }
    if (auto* analog = dynamic_cast<CQVIOAnalogic*>(&point))
        analog->SetRawValue(value);
    return value;
}

// The client learns whether the camera took it, for as long as the driver itself waits for the camera, and no lock is held
// meanwhile. One that does not answer in that time, or a driver that cannot tell, counts as done.
bool WasRefused(CQVPTZBasic& manager, CQVPTZPosition& preset)
{
    PTZAwaitedReply awaited;
    manager.CallPreset(&preset, awaited.TakeReply());
    return awaited.Wait(manager.GetReplyTimeout()).verdict == PTZVerdict::Refused;
}

} // namespace

CQVSockServer::Camera CQVSockServer::FindCamera(CQVGUID guid) const
{
    auto* video = dynamic_cast<CQVVideoBasic*>(m_collectors.GetStreamObject(guid));
    return {video, video && video->GetPeriph() ? video->GetPeriph()->GetPTZ() : nullptr};
}

Status CQVSockServer::OnPTZ(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const TPTZMove move{static_cast<PTZMoveKind>(call.in.I32()), call.in.I32(), call.in.I32(), call.in.I32()};
    QV_LOG_COMMAND(call, "guid=%s, mode=%d, p=%d, t=%d, z=%d", guid.ToString().c_str(), static_cast<int>(move.kind), move.x,
                   move.y, move.z);
    if (!call.Allows(Right::PtzWrite, guid))
        return Status::NoRight;
    const Camera camera = FindCamera(guid);
    if (!camera.ptz)
        return Status::NotFound;
    camera.ptz->Move(move.kind, move.x, move.y, move.z, camera.video); // the client is not told of a move that is ignored
    AuditLog(AuditEvent::UserPTZ, {call.GetUserName(), m_collectors.GetCollectorName(guid)});
    return Status::Done;
}

Status CQVSockServer::OnCallPreset(CommandCall& call)
{
    const auto [guid, presetGUID] = ReadCameraAndTarget(call);
    if (!call.Allows(Right::PtzWrite, guid))
        return Status::NoRight;
    CQVPTZBasic* ptz = FindCamera(guid).ptz;
    CQVPTZPosition* preset = m_collectors.GetPreset(presetGUID);
    if (!ptz || !IsMember(*ptz, ptz->GetPositionList(), preset))
        return Status::NotFound;
    if (WasRefused(*ptz, *preset))
        return Status::NotFound;
    AuditLog(AuditEvent::UserPTZPreset, {call.GetUserName(), m_collectors.GetCollectorName(guid), preset->GetName()});
    return Status::Done;
}

Status CQVSockServer::OnCallGuardTour(CommandCall& call)
{
    const auto [guid, tourGUID] = ReadCameraAndTarget(call);
    if (!call.Allows(Right::PtzWrite, guid))
        return Status::NoRight;
    CQVPTZBasic* ptz = FindCamera(guid).ptz;
    CQVPTZRondeVCam* tour = m_collectors.GetGuardTour(tourGUID);
    if (!ptz || !IsMember(*ptz, ptz->GetTourList(), tour))
        return Status::NotFound;
    if (ptz->GetCurrentTour() != tour)
        ptz->SelectTour(tour);
    AuditLog(AuditEvent::UserPTZGuardTour, {call.GetUserName(), m_collectors.GetCollectorName(guid), tour->GetName()});
    return Status::Done;
}

Status CQVSockServer::OnWriteIO(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const int32_t kind = call.in.I32();
    const int32_t defined = call.in.I32();
    const int64_t value = call.in.I64();
    QV_LOG_COMMAND(call, "guid=%s, type=%d, defined=%d, value=%" PRId64, guid.ToString().c_str(), kind, defined, value);
    if (!call.Allows(Right::PtzWrite, guid))
        return Status::NoRight;
    CQVIOBasic* point = m_collectors.GetVirtualInput(guid);
    if (!point)
        return Status::NotFound;
    const int64_t taken = defined != 0 ? SetRawPointValue(*point, value) : value;
    AuditLog(AuditEvent::UserWriteIO, {call.GetUserName(), m_collectors.GetCollectorName(guid), taken});
    return Status::Done;
}

Status CQVSockServer::OnReadIO(CommandCall& call)
{
    const CQVGUID guid = call.ReadLoneGUID();
    if (!call.Allows(Right::LiveRead, guid))
        return Status::NoRight;
    const CQVIOBasic* point = m_collectors.GetIOPoint(guid);
    if (!point)
        return Status::NotFound;
    const bool defined = !point->IsUndefined();
    call.out.I32(point->IsAnalog()).I32(defined).I64(defined ? GetPointValue(*point) : 0);
    AuditLog(AuditEvent::UserReadIO, {call.GetUserName(), m_collectors.GetCollectorName(guid)});
    return Status::Done;
}
