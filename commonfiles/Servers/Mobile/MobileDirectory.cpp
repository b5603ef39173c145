// What a client may see (functions 4 and 42), and acting on cameras and points (10, 43 and 44).
#include "Bubble/IO/QVIOBasic.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Servers/Mobile/MobileReader.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "System/App/Audit.h"
#include "System/Buffer/ByteIO.h"

using mobile::RequestReader;

namespace
{

// Bits as the client receives them, so the values are part of the protocol. Live viewing with PTZ
// rights gives 1 + 4 = 5.
enum RightFlag : int32_t
{
    kFlagLiveRead = 1,
    kFlagConsultation = 2,
    kFlagPtzWrite = 4,
    kFlagExportation = 8
};

// Also sent to the client. Two of the bits state the negative, so 0 stands for a virtual, logic,
// bistable point that is not normally open.
enum PointFlag : int32_t
{
    kNotVirtual = 1,
    kAnalog = 2,
    kNormallyOpen = 4,
    kNotBistableInput = 8
};

int32_t GetRightFlags(const TRights& rights, bool withExportation)
{
    return (rights.Has(Right::LiveRead) ? kFlagLiveRead : 0) | (rights.Has(Right::Consultation) ? kFlagConsultation : 0) |
           (rights.Has(Right::PtzWrite) ? kFlagPtzWrite : 0) |
           (withExportation && rights.Has(Right::Exportation) ? kFlagExportation : 0);
}

// From the record's parameters: logic, then for a logic point normally open, then for a virtual input bistable.
int32_t GetPointFlags(const RT_COLLECTOR& record)
{
    // The order of these reads is the order of the fields, and each && leaves a field unread when
    // the record's type does not have it: an analog point stops after the first.
    ByteReader parameters(record.parameters);
    const bool isVirtual = record.kind == CollectorKind::VirtualInput;
    const bool logic = parameters.U32() != 0;
    const bool normallyOpen = logic && parameters.U32() != 0;
    const bool bistable = logic && isVirtual && parameters.U32() != 0;
    // Anything but a bistable virtual input carries the last bit, so an analog point that is not
    // virtual gives 1 + 2 + 8 = 11.
    return (isVirtual ? 0 : kNotVirtual) | (logic ? 0 : kAnalog) | (normallyOpen ? kNormallyOpen : 0) |
           (isVirtual && bistable ? 0 : kNotBistableInput);
}

// The kind arrives as a bare integer, so it must pass this range test before it is cast to the
// enumeration.
bool IsKnownMove(int32_t kind)
{
    return kind >= static_cast<int32_t>(PTZMoveKind::Center) && kind <= static_cast<int32_t>(PTZMoveKind::Continuous);
}

} // namespace

// The records that the account may see, in the registry's order: an int16 count, then each one's id, name and `fields`.
template <class Shows, class Fields>
void CQVMobileSocket::WriteList(Shows shows, Fields fields)
{
    // A client that has not logged in gets a count of 0 instead of an error. GetRecords returns a
    // copy, so the registry's lock is not held while rights are asked and the reply is written;
    // the filter runs first because the count precedes the records.
    std::vector<RT_COLLECTOR> listed = m_loggedIn ? m_server.GetCollectors().GetRecords() : std::vector<RT_COLLECTOR>();
    std::erase_if(listed, [&](const RT_COLLECTOR& record) { return !shows(record, m_user.GetRights(record.guid)); });
    WriteReplyHeader();
    WriteInt16(static_cast<int16_t>(listed.size()));
    for (const RT_COLLECTOR& record : listed)
    {
        WriteInt32(static_cast<int32_t>(record.guid.Hash()));
        WriteUTF(record.name);
        fields(record, m_user.GetRights(record.guid));
    }
}

auto CQVMobileSocket::HandleVideoList(RequestReader&) -> Parse
{
    // A camera needs the live or the consultation right to be listed; PTZ or export rights alone
    // do not show it.
    WriteList(
        [](const RT_COLLECTOR& record, const TRights& rights) {
            return record.kind == CollectorKind::Video && (rights.Has(Right::LiveRead) || rights.Has(Right::Consultation));
        },
        [this](const RT_COLLECTOR&, const TRights& rights) { WriteInt32(GetRightFlags(rights, true)); });
    return Parse::Done;
}

auto CQVMobileSocket::HandleIOList(RequestReader&) -> Parse
{
    // Here any one of live, consultation or PTZ rights is enough, and the export right is neither
    // tested nor sent.
    WriteList(
        [](const RT_COLLECTOR& record, const TRights& rights) {
            const bool isPoint = record.kind == CollectorKind::VirtualInput || record.kind == CollectorKind::Point;
            return isPoint && GetRightFlags(rights, false) != 0;
        },
        [this](const RT_COLLECTOR& record, const TRights& rights) {
            WriteInt32(GetPointFlags(record));
            WriteInt32(GetRightFlags(rights, false));
        });
    return Parse::Done;
}

auto CQVMobileSocket::HandlePTZMove(RequestReader& in) -> Parse
{
    const int32_t id = in.Int32();
    const int32_t kind = in.Int32();
    const int32_t x = in.Int32();
    const int32_t y = in.Int32();
    const int32_t z = in.Int32();
    if (const auto missing = Incomplete(in))
        return *missing;
    // Set only once the whole request has been read, so a partial one leaves the current camera as
    // it was.
    m_currentId = id;

    const TCamera camera = FindCamera(id);
    // Each link of this chain may be missing: an unknown camera, a stream of another class, no
    // device or no PTZ all end in a null `ptz` and no move. The client gets the same header either
    // way.
    auto* video = camera ? dynamic_cast<CQVVideoBasic*>(camera.stream) : nullptr;
    CQVPeriphBasic* device = video ? video->GetPeriph() : nullptr;
    CQVPTZBasic* ptz = device ? device->GetPTZ() : nullptr;
    if (ptz && IsKnownMove(kind) && Allows(camera.guid, Right::PtzWrite))
    {
        ptz->Move(static_cast<PTZMoveKind>(kind), x, y, z, video);
        AuditLog(AuditEvent::UserPTZ, {m_user.GetName(), camera.name});
    }
    WriteReplyHeader();
    return Parse::Done;
}

auto CQVMobileSocket::HandleIORead(RequestReader& in) -> Parse
{
    const int32_t id = in.Int32();
    if (const auto missing = Incomplete(in))
        return *missing;
    m_currentId = id;

    const CQVIOBasic* point = m_server.GetCollectors().FindIO(static_cast<uint32_t>(id));
    // An unknown point, one that the user may not read and one without a defined value look the
    // same to the client: a false flag and nothing after it.
    const bool defined = point && Allows(point->GetGUID(), Right::LiveRead) && !point->IsUndefined();
    WriteReplyHeader();
    WriteFlag(defined);
    if (!defined)
        return Parse::Done;
    WriteByte(point->IsAnalog() ? 1 : 0);
    // Exactly one 64-bit value follows the type byte in every case; a logic point is reduced to 0
    // or 1.
    if (const auto* analog = dynamic_cast<const CQVIOAnalogic*>(point))
        WriteInt64(analog->GetValue());
    else if (const auto* logic = dynamic_cast<const CQVIOLogic*>(point))
        WriteInt64(logic->GetValue() != 0 ? 1 : 0);
    else
        WriteInt64(0);
    return Parse::Done;
}

auto CQVMobileSocket::HandleIOWrite(RequestReader& in) -> Parse
{
    const int32_t id = in.Int32();
    // This byte has to be read because it lies before the value, but it is not used: the class of
    // the point decides how the value is taken.
    in.Byte();
    const int64_t value = in.Int64();
    if (const auto missing = Incomplete(in))
        return *missing;
    m_currentId = id;

    CQVIOBasic* point = m_server.GetCollectors().FindIO(static_cast<uint32_t>(id));
    // Writing a point asks for the same right as moving a camera.
    if (point && Allows(point->GetGUID(), Right::PtzWrite))
    {
        // For a logic point the audit records the converted value that was set, not the number
        // that the client sent.
        int64_t taken = value;
        if (auto* analog = dynamic_cast<CQVIOAnalogic*>(point))
            analog->SetRawValue(value);
        else if (auto* logic = dynamic_cast<CQVIOLogic*>(point))
            logic->SetRawValue(static_cast<int32_t>(taken = ToLogicValue(value)));
        AuditLog(AuditEvent::UserWriteIO, {m_user.GetName(), m_server.GetCollectors().GetCollectorName(point->GetGUID()), taken});
    }
    WriteReplyHeader();
    return Parse::Done;
}
