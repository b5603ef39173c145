// Commands 1002, 1009, 1010, 1018, 1019, 1025 and 1026: which cameras and points there are, what a user may do with them, and
// setting a virtual input. All but 1002 carry the user's name and password, and a success logs that user in.
#include "Bubble/IO/QVIOBasic.h"
#include "Bubble/IO/QVInputs.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "Servers/Vision/QVVisionSocket.h"
#include "System/App/Audit.h"
#include "System/Buffer/ByteIO.h"

namespace
{

// Answers the list and rights commands from the registry's records, and writes virtual inputs.
// Where an account is sent, ReadAccount checks it first, the user's rights then decide record by
// record what the reply may hold, and LogIn runs only when something was granted. The reply is
// built in the frame that brought the request, so every field has to be read before ClearPayload.
// HandleCameraList takes no account and relies on the earlier login kept in m_user.
constexpr size_t kListNameSize = 50;

namespace CameraFlag
{
enum : uint32_t
{
    kCameraLiveRead = 1,
    kCameraConsultation = 2,
    kCameraPtzWrite = 4,
    kCameraExportation = 8
};
} // namespace CameraFlag

namespace PointFlag
{
enum : uint32_t
{
    kPointRead = 1,
    kPointWrite = 2
};
} // namespace PointFlag

// The bits are independent: a user with LiveRead and PtzWrite gets 1 | 4 = 5, and one with none of
// the four rights gets 0, which callers take as "not listed".
uint32_t GetCameraFlags(const TRights& rights)
{
    return (rights.Has(Right::LiveRead) ? uint32_t{CameraFlag::kCameraLiveRead} : 0) |
           (rights.Has(Right::Consultation) ? uint32_t{CameraFlag::kCameraConsultation} : 0) |
           (rights.Has(Right::PtzWrite) ? uint32_t{CameraFlag::kCameraPtzWrite} : 0) |
           (rights.Has(Right::Exportation) ? uint32_t{CameraFlag::kCameraExportation} : 0);
}

// Points borrow the camera rights: live-read lets a user read a point, ptz-write lets him write
// it. A user with Consultation alone gets 0 here.
uint32_t GetPointFlags(const TRights& rights)
{
    return (rights.Has(Right::LiveRead) ? uint32_t{PointFlag::kPointRead} : 0) |
           (rights.Has(Right::PtzWrite) ? uint32_t{PointFlag::kPointWrite} : 0);
}

// A boolean point of the automaton, or null.
CQVIOBasic* GetLogicPoint(const RT_COLLECTOR& record)
{
    if (record.kind != CollectorKind::VirtualInput && record.kind != CollectorKind::Point)
        return nullptr;
    // The cast gives null for a null object as well as for one of another class, so callers have a
    // single pointer to test.
    auto* point = dynamic_cast<CQVIOBasic*>(record.object);
    return point && point->IsLogic() ? point : nullptr;
}

} // namespace

// The blocks of a list, built while the registry is walked and written once it is done.
struct CQVVisionSocket::TList
{
    // The blocks are parallel: entry n of each describes the same object. Code that adds an id
    // must add to every other block its handler sends, or the client pairs values with the wrong
    // object.
    CQVBuffer ids;
    CQVBuffer names;
    CQVBuffer values;
    CQVBuffer extra;
    // Counts calls to Add. ListForAccount logs the user in only when this is above zero.
    size_t count = 0;

    void Add(uint32_t id, std::string_view name)
    {
        ByteWriter(ids).U32(id);
        ByteWriter(names).TerminatedText(name);
        ++count;
    }
};

// Runs addRow on each record for the account in the frame and returns the filled blocks. A wrong
// password and a user without rights both give an empty list. The payload is empty on return, so
// the caller can only write.
CQVVisionSocket::TList CQVVisionSocket::ListForAccount(CQVDataVector& frame, const ListRow& addRow)
{
    const std::shared_ptr<CQVUserRights> user = ReadAccount(frame);
    TList list;
    if (user)
    {
        for (const RT_COLLECTOR& record : m_server.GetCollectors().GetRecords())
            addRow(list, *user, record);
    }
    // Rows are added only when the user was found, so a count above zero also proves that the
    // pointer is not null.
    if (list.count > 0)
        LogIn(*user);
    frame.ClearPayload();
    return list;
}

bool CQVVisionSocket::HandleCameraList(CQVDataVector& frame)
{
    const uint32_t capacity = frame.U32At(8);
    // Gathered before anything is written, because the reply puts the count first, then all names,
    // then all ids. Three cameras take 4 + 3 * 50 + 3 * 4 = 166 bytes.
    std::vector<RT_COLLECTOR> cameras;
    // Only the cameras on which the logged-in user holds some right, as the user list says now.
    if (const std::shared_ptr<CQVUserRights> user = m_loggedIn ? FindUser(m_user.GetName(), m_user.GetPassword()) : nullptr)
    {
        for (RT_COLLECTOR& record : m_server.GetCollectors().GetRecords())
        {
            // The client states how many cameras it has room for; a capacity of 0 gives a count of
            // 0 and nothing after it.
            if (cameras.size() >= capacity)
                break;
            if (record.kind == CollectorKind::Video && user->HasAnyRight(record.guid))
                cameras.push_back(std::move(record));
        }
    }
    frame.ClearPayload();
    frame.WriteU32(static_cast<uint32_t>(cameras.size()));
    for (const RT_COLLECTOR& camera : cameras)
    {
        // The field starts as zeros and takes at most 49 bytes of the name, so its last byte is
        // always a terminator.
        std::array<uint8_t, kListNameSize> field{};
        const std::string_view name = std::string_view(camera.name).substr(0, kListNameSize - 1);
        std::copy(name.begin(), name.end(), field.begin());
        frame.WriteNext(field.data(), field.size());
    }
    for (const RT_COLLECTOR& camera : cameras)
        frame.WriteU32(camera.guid.Hash());
    return true;
}

// Lists a camera only when the user holds both live-read and consultation. With just one of them
// it is left out here, though HandleUserCamerasRights still shows it.
bool CQVVisionSocket::HandleUserCameras(CQVDataVector& frame)
{
    const TList list = ListForAccount(frame, [](TList& list, const CQVUserRights& user, const RT_COLLECTOR& record) {
        const TRights rights = user.GetRights(record.guid);
        if (record.kind == CollectorKind::Video && rights.Has(Right::LiveRead) && rights.Has(Right::Consultation))
            list.Add(record.guid.Hash(), record.name);
    });
    frame.WriteBlock(list.ids);
    frame.WriteBlock(list.names);
    return true;
}

bool CQVVisionSocket::HandleCameraAccess(CQVDataVector& frame)
{
    const std::shared_ptr<CQVUserRights> user = ReadAccount(frame);
    const uint32_t id = frame.U32();
    // Each step falls back to null or to an empty set of rights, so a wrong password, an unknown
    // id and a missing right all end in the same answer, 0.
    const RT_VIDEO_COLLECTOR_ACCESS* camera = user ? m_server.GetCollectors().FindVideo(id) : nullptr;
    const TRights rights = camera ? user->GetRights(camera->GetStreamGUID()) : TRights();
    const bool allowed = rights.Has(Right::LiveRead) && rights.Has(Right::Consultation);
    if (allowed)
        LogIn(*user);
    frame.ClearPayload();
    frame.WriteI32(allowed ? 1 : 0);
    return true;
}

bool CQVVisionSocket::HandleUserCamerasRights(CQVDataVector& frame)
{
    const TList list = ListForAccount(frame, [](TList& list, const CQVUserRights& user, const RT_COLLECTOR& record) {
        const uint32_t flags = GetCameraFlags(user.GetRights(record.guid));
        // Tested before anything is added, so that a skipped record leaves no entry in any of the
        // three blocks.
        if (record.kind != CollectorKind::Video || flags == 0)
            return;
        list.Add(record.guid.Hash(), record.name);
        ByteWriter(list.values).U32(flags);
    });
    frame.WriteBlock(list.ids);
    frame.WriteBlock(list.names);
    frame.WriteBlock(list.values);
    return true;
}

// Looks the id up among records of every kind, not just cameras, yet answers in camera bits:
// ptz-write on a point reads 4 here, but 2 in HandleIOList.
bool CQVVisionSocket::HandleObjectRights(CQVDataVector& frame)
{
    const std::shared_ptr<CQVUserRights> user = ReadAccount(frame);
    const uint32_t id = frame.U32();
    uint32_t flags = 0;
    if (user)
    {
        const std::vector<RT_COLLECTOR> records = m_server.GetCollectors().GetRecords();
        const auto found =
            std::find_if(records.begin(), records.end(), [id](const RT_COLLECTOR& record) { return record.guid.Hash() == id; });
        if (found != records.end() && user->HasAnyRight(found->guid))
            flags = GetCameraFlags(user->GetRights(found->guid));
    }
    if (flags != 0)
        LogIn(*user);
    frame.ClearPayload();
    frame.WriteU32(flags);
    return true;
}

bool CQVVisionSocket::HandleIOList(CQVDataVector& frame)
{
    const TList list = ListForAccount(frame, [](TList& list, const CQVUserRights& user, const RT_COLLECTOR& record) {
        const CQVIOBasic* point = GetLogicPoint(record);
        // Without a logic point the flags are 0, so one test drops both unsuitable records and
        // those the user may neither read nor write.
        const uint32_t flags = point ? GetPointFlags(user.GetRights(record.guid)) : 0;
        if (flags == 0)
            return;
        const auto* logic = dynamic_cast<const CQVIOLogic*>(point);
        const auto* input = dynamic_cast<const CQVInputBistable*>(point);
        const bool isVirtual = record.kind == CollectorKind::VirtualInput;
        list.Add(record.guid.Hash(), record.name); // the point's full name, as the native protocol gives it
        // Four bytes per point: not virtual, normally open, bistable or not virtual, and a
        // constant 0. A bistable virtual input that is not normally open gives 0, 0, 1, 0.
        ByteWriter(list.extra)
            .U8(isVirtual ? 0 : 1)
            .U8(logic && logic->IsNormallyOpen() ? 1 : 0)
            .U8(!isVirtual || (input && input->IsBistable()) ? 1 : 0)
            .U8(0);
        ByteWriter(list.values).U32(flags);
    });
    frame.WriteBlock(list.ids);
    frame.WriteBlock(list.names);
    frame.WriteBlock(list.extra);
    frame.WriteBlock(list.values);
    return true;
}

// A bistable input changes state whatever the value; a pulse input takes the value.
bool CQVVisionSocket::HandleIOWrite(CQVDataVector& frame)
{
    const std::shared_ptr<CQVUserRights> user = ReadAccount(frame);
    const uint32_t id = frame.U32();
    const int32_t value = frame.I32();
    // Without a user the vector is empty, so neither loop runs and the null user is never
    // dereferenced.
    const std::vector<RT_COLLECTOR> records = user ? m_server.GetCollectors().GetRecords() : std::vector<RT_COLLECTOR>();
    bool loggedIn = false;
    for (const RT_COLLECTOR& record : records)
    {
        // An id of 0 matches nothing, which makes such a request a plain reading of the states.
        if (id == 0 || record.guid.Hash() != id || record.kind != CollectorKind::VirtualInput ||
            !user->HasRight(record.guid, Right::PtzWrite))
            continue;
        auto* input = dynamic_cast<CQVIOLogic*>(record.object);
        if (!input)
            continue;
        const auto* bistable = dynamic_cast<const CQVInputBistable*>(input);
        // A bistable input starts at 0 when undefined and otherwise flips: raw 0 becomes logic
        // true, any other raw value logic false.
        const int32_t taken = !bistable || !bistable->IsBistable() ? ToLogicValue(value)
                              : input->IsRawUndefined()            ? 0
                                                                   : ToLogicValue(input->GetRawValue() == 0);
        input->SetRawValue(taken);
        AuditLog(AuditEvent::UserWriteIO, {user->GetName(), record.name, taken});
        loggedIn = true;
    }
    TList list;
    for (const RT_COLLECTOR& record : records)
    {
        const CQVIOBasic* point = GetLogicPoint(record);
        if (!point || !user->HasRight(record.guid, Right::LiveRead))
            continue;
        const auto* logic = dynamic_cast<const CQVIOLogic*>(point);
        ByteWriter(list.ids).U32(record.guid.Hash());
        // Read after the write loop. -1 stands for a point that is undefined or has no logic
        // value.
        ByteWriter(list.values).I32(point->IsUndefined() || !logic ? -1 : logic->GetValue());
        loggedIn = true;
    }
    if (loggedIn)
        LogIn(*user);
    frame.ClearPayload();
    // This is 1 whatever happened above, even for a wrong password, so it does not tell whether an
    // input was written.
    frame.WriteI32(1);
    frame.WriteBlock(list.ids);
    frame.WriteBlock(list.values);
    return true;
}
