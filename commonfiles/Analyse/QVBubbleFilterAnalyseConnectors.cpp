/*
 * Loads, saves and changes the settings of the connectors to outside analysis engines. Each
 * Exchange calls its base class first and then passes its own keys through the archive, with the
 * same calls for loading and saving. A value that has consequences, such as an engine type or a
 * reserved port, is loaded into a local variable and applied through its setter. The setters and
 * the Exchange methods take the base's m_section, which is recursive, so one may call another
 * while holding it.
 */
#include "Analyse/QVBubbleFilterAnalyseConnectors.h"

#include "Bubble/IO/QVEventInputs.h"
#include "Network/QVPortManager.h"
#include "System/Config/QVTVX.h"
#include "System/Log.h"

namespace
{

constexpr std::string_view kAnyAddress = "0.0.0.0";
// 0 is a real event type in the table below, so an absent input needs a negative number.
constexpr int32_t kNoEvent = -1;

// The event types of the four inputs, by engine type: face detection, then intrusion, crossing, loitering and condition, then
// the two events of the counting and describing engines.
constexpr std::array<std::array<int32_t, CQVBubbleFilterAnalyseQuorvane::kEventInputs>, 6> kEngineEvents{{
    {0, kNoEvent, kNoEvent, kNoEvent}, // FaceDetector
    {1, 2, 3, 4},                      // SafeZoneEdge2d
    {0, kNoEvent, kNoEvent, kNoEvent}, // FaceLog
    {5, 6, kNoEvent, kNoEvent},        // SafeMetadataDescriber
    {5, 6, kNoEvent, kNoEvent},        // TvTool
    {5, 6, kNoEvent, kNoEvent},        // Counting
}};

} // namespace

bool CQVBubbleFilterAnalyseConnector::Start()
{
    // The engine name is a string_view, which need not end in a null, so its length goes along as
    // the precision.
    QV_WARNING("system", "analysis filter '%s': the %.*s connector keeps its settings but receives nothing", GetName().c_str(),
               static_cast<int>(m_engine.size()), m_engine.data());
    return true;
}

void CQVBubbleFilterAnalyseConnector::Exchange(SettingsArchive& archive)
{
    // The base ignores stored points beyond those the filter has. A connector without points would
    // therefore lose them at the next save, if they were not kept below.
    CQVBubbleFilterAnalyseBasic::Exchange(archive);
    CQVTVX* tree = archive.GetTree();
    if (!tree)
        return;
    if (archive.IsLoading())
    {
        // Emptied first, so that loading twice does not double the points.
        m_keptPoints.clear();
        // A connector with points of its own has them loaded and saved by the base. Keeping the
        // branches as well would write them twice.
        if (!m_hasPoints)
            tree->ForEachBranch("IO", [&] { m_keptPoints.push_back(tree->KeepBranch()); });
        return;
    }
    for (const TKeptBranch& point : m_keptPoints)
        tree->AddKeptBranch(point);
}

CQVBubbleFilterAnalyseRemote::CQVBubbleFilterAnalyseRemote(std::string_view engine, uint16_t defaultPort)
    : CQVBubbleFilterAnalyseEndpoint(engine, kAnyAddress, defaultPort), m_defaultPort(defaultPort)
{
}

void CQVBubbleFilterAnalyseRemote::SetMode(int32_t mode)
{
    const std::scoped_lock lock(m_section);
    m_mode = mode;
    // The call is virtual and runs with m_section held: an override also clears what belongs to
    // its own server settings. Other modes leave the address and port alone.
    if (mode == 0)
        ResetServer();
}

void CQVBubbleFilterAnalyseRemote::ResetServer()
{
    m_address = kAnyAddress;
    m_port = m_defaultPort;
}

void CQVBubbleFilterAnalyseRemote::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseEndpoint::Exchange(archive);
    const std::scoped_lock lock(m_section);
    // Goes straight to the field and not through SetMode, which at mode 0 would reset the address
    // and port. So a key that is missing from the file keeps its value.
    archive.Value({"MODE"}, m_mode);
    archive.Value({"ADDRESS"}, m_address);
    archive.Value({"PORT"}, m_port);
}

// Reached from SetMode(0), which already holds m_section. The two ids go back to empty, which
// means no restriction to a source or stream.
void CQVBubbleFilterAnalyseACIC::ResetServer()
{
    CQVBubbleFilterAnalyseRemote::ResetServer();
    m_externalId.clear();
    m_streamId.clear();
}

void CQVBubbleFilterAnalyseACIC::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseRemote::Exchange(archive);
    const std::scoped_lock lock(m_section);
    archive.Value({"EXT_ID"}, m_externalId);
    archive.Value({"STREAM_ID"}, m_streamId);
}

void CQVBubbleFilterAnalyseSafeZone::SetVariant(SafeZoneVariant variant)
{
    const std::scoped_lock lock(m_section);
    m_variant = variant;
    // Only the other variant's usual port moves: on a change to Server, 5000 becomes 3333, but a
    // chosen 4000 stays. A change to Edge moves nothing.
    if (variant == SafeZoneVariant::Server && m_port == kWintelPort)
        m_port = kServerPort;
    else if (variant == SafeZoneVariant::Wintel && m_port == kServerPort)
        m_port = kWintelPort;
}

// A variant that this program does not know is read as the nearest one; a file without one has the edge.
void CQVBubbleFilterAnalyseSafeZone::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseEndpoint::Exchange(archive);
    const std::scoped_lock lock(m_section);
    // A missing key leaves the variable as it is, so a load starts from 0, the edge, and not from
    // the present variant.
    auto variant = archive.IsLoading() ? 0 : static_cast<int32_t>(m_variant);
    archive.Value({"MODE"}, variant);
    // Clamped before the cast, so that the field holds only named variants: -1 becomes Edge and 7
    // becomes Wintel. SetVariant is not used, and the stored port is taken as it stands.
    if (archive.IsLoading())
        m_variant = static_cast<SafeZoneVariant>(std::clamp(variant, 0, static_cast<int32_t>(SafeZoneVariant::Wintel)));
    archive.Value({"ADDRESS"}, m_address);
    archive.Value({"PORT"}, m_port);
    archive.Value({"REFERENCE"}, m_reference);
    archive.Value({"USER"}, m_user);
}

CQVBubbleFilterAnalyseQuorvane::CQVBubbleFilterAnalyseQuorvane() : CQVBubbleFilterAnalyseConnector("SmartVis", true)
{
    // The base owns the points; m_inputs only points at them. All four exist from the start,
    // whatever the engine type, so their places in the settings do not shift when it changes.
    for (CQVInputLogic*& input : m_inputs)
        input = &AddPoint(std::make_unique<CQVIOQuorvane>(), "quorvane");
    SetEngineType(0);
}

CQVInputLogic* CQVBubbleFilterAnalyseQuorvane::GetIO(int index) const
{
    // The index counts only inputs that have an event, since the && decrements it for those alone.
    // With engine type 3, index 1 passes the input of event 5 and returns that of event 6, and
    // index 2 gives null. A negative index never reaches 0 and gives null too.
    for (CQVInputLogic* input : m_inputs)
    {
        if (input->GetEventType() != kNoEvent && index-- == 0)
            return input;
    }
    return nullptr;
}

void CQVBubbleFilterAnalyseQuorvane::SetEngineType(int32_t type)
{
    const std::scoped_lock lock(m_section);
    m_engineType = type;
    // An unknown type is kept, and so saved again unchanged, but it hides all the inputs. The
    // check must come before the table is indexed.
    const bool known = type >= 0 && type < std::ssize(kEngineEvents);
    for (size_t input = 0; input < m_inputs.size(); ++input)
        m_inputs[input]->SetEventType(known ? kEngineEvents[static_cast<size_t>(type)][input] : kNoEvent);
}

// A file without an engine type has the first.
void CQVBubbleFilterAnalyseQuorvane::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseConnector::Exchange(archive);
    const std::scoped_lock lock(m_section);
    int32_t engineType = archive.IsLoading() ? 0 : m_engineType;
    archive.Value({"FILTER_TYPE"}, engineType);
    // Through the setter, which also gives the inputs their event types. It comes after the base
    // has loaded the points.
    if (archive.IsLoading())
        SetEngineType(engineType);
    // Despite its key, the value is a time in milliseconds between images: 333 means about three a
    // second.
    archive.Value({"FPS"}, m_intervalMs);
    archive.Value({"ROI_LEFT"}, m_region.left);
    archive.Value({"ROI_TOP"}, m_region.top);
    archive.Value({"ROI_RIGHT"}, m_region.right);
    archive.Value({"ROI_BOTTOM"}, m_region.bottom);
}

CQVBubbleFilterAnalyseLPRVaxtor::CQVBubbleFilterAnalyseLPRVaxtor()
    : CQVBubbleFilterAnalyseConnector("Vaxtor"), m_port(GetPortManager().ReserveFrom(kFirstPort))
{
}

CQVBubbleFilterAnalyseLPRVaxtor::~CQVBubbleFilterAnalyseLPRVaxtor()
{
    GetPortManager().Release(m_port);
}

void CQVBubbleFilterAnalyseLPRVaxtor::SetPort(uint16_t port)
{
    const std::scoped_lock lock(m_section);
    if (port == m_port)
        return;
    GetPortManager().Release(m_port);
    m_port = port;
    // Port 0 stands for no port and reserves nothing.
    if (port != 0 && !GetPortManager().Reserve(port))
        QV_WARNING("system", "analysis filter '%s': port %u is already taken", GetName().c_str(), port);
}

// The port goes through its setter, which moves the reservation.
void CQVBubbleFilterAnalyseLPRVaxtor::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseConnector::Exchange(archive);
    // Loaded into a copy, because SetPort compares with m_port: had the archive written there
    // directly, the two would be equal and the reservation would not move.
    uint16_t port = GetPort();
    archive.Value({"PORT"}, port);
    if (archive.IsLoading())
        SetPort(port);
}

void CQVBubbleFilterAnalyseLPRAbsys::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseEndpoint::Exchange(archive);
    const std::scoped_lock lock(m_section);
    // This connector stores its address under IP, where others use ADDRESS. With another key,
    // addresses already saved would no longer be found.
    archive.Value({"IP"}, m_address);
    archive.Value({"PORT"}, m_port);
}

namespace
{

constexpr std::string_view CameraEventsClass(AnalyseType type)
{
    switch (type)
    {
    case AnalyseType::CanonIF: return "CQVBubbleFilterAnalyseCanonIF";
    case AnalyseType::BoschTamper: return "CQVBubbleFilterAnalyseBoschTamperDetection";
    case AnalyseType::HikvisionLPR: return "CQVBubbleFilterAnalyseLPRHikvision";
    // The default serves AxisPD. A further type instantiated below needs its own case here and in
    // CameraEventsEngine, or it would take the names of that one.
    default: return "CQVBubbleFilterAnalyseAxisPD";
    }
}

// Gives only literals, which last as long as the program: the connector keeps the view and not a
// copy.
constexpr std::string_view CameraEventsEngine(AnalyseType type)
{
    switch (type)
    {
    case AnalyseType::CanonIF: return "Canon";
    case AnalyseType::BoschTamper: return "Bosch";
    case AnalyseType::HikvisionLPR: return "HIKVision";
    default: return "AXIS";
    }
}

} // namespace

template <AnalyseType type>
CQVBubbleFilterAnalyseCameraEvents<type>::CQVBubbleFilterAnalyseCameraEvents()
    : CQVBubbleFilterAnalyseConnector(CameraEventsEngine(type))
{
}

template <AnalyseType type>
std::string_view CQVBubbleFilterAnalyseCameraEvents<type>::GetClassName() const
{
    return CameraEventsClass(type);
}

// The template's constructor and GetClassName are defined only in this source, so each type that
// others use must be instantiated here, or linking fails.
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::CanonIF>;
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::BoschTamper>;
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::HikvisionLPR>;
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::AxisPD>;
