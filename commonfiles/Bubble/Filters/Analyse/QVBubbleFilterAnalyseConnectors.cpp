/*
 * Holds the settings of analysis filters that are tied to outside engines and cameras, and carries
 * them through loading and saving. Each class adds its own keys to those of its base: it calls the
 * base first, then takes the section lock for its own fields. That order matters, because the
 * basic filter takes the lock itself and prepares the filter outside it. The connectors receive
 * nothing when started; those without points of their own keep the saved IO branches and write
 * them back as they came.
 */
#include "Bubble/Filters/Analyse/QVBubbleFilterAnalyseConnectors.h"

#include "Bubble/IO/QVEventInputs.h"
#include "Network/QVPortManager.h"
#include "System/Config/QVTVX.h"
#include "System/Log.h"

namespace
{

constexpr std::string_view kAnyAddress = "0.0.0.0";
// Cannot be 0, which is the event type of the face engines in the table below.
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

// Does not call the base's Start, so no analysis begins here, yet it answers true so that the
// caller does not take the filter for failed.
bool CQVBubbleFilterAnalyseConnector::Start()
{
    QV_WARNING("system", "analysis filter '%s': the %.*s connector keeps its settings but receives nothing", GetName().c_str(),
               static_cast<int>(m_engine.size()), m_engine.data());
    return true;
}

void CQVBubbleFilterAnalyseConnector::SaveTVX(CQVTVX& tree) const
{
    CQVBubbleFilterAnalyseBasic::SaveTVX(tree);
    for (const TKeptBranch& point : m_keptPoints)
        tree.AddKeptBranch(point);
}

void CQVBubbleFilterAnalyseConnector::LoadTVX(CQVTVX& tree)
{
    CQVBubbleFilterAnalyseBasic::LoadTVX(tree);
    m_keptPoints.clear();
    // A connector without points has nowhere to load these branches, so it keeps them whole for
    // SaveTVX. A configuration with two IO branches is thus saved again with both. The list is
    // cleared first, or a second load would double them.
    if (!m_hasPoints)
        tree.ForEachBranch("IO", [&] { m_keptPoints.push_back(tree.KeepBranch()); });
}

CQVBubbleFilterAnalyseRemote::CQVBubbleFilterAnalyseRemote(std::string_view engine, uint16_t defaultPort)
    : CQVBubbleFilterAnalyseConnector(engine), m_defaultPort(defaultPort), m_address(kAnyAddress), m_port(defaultPort)
{
}

// Mode 0 puts the server settings back to their defaults, and any other mode leaves them as they
// are.
void CQVBubbleFilterAnalyseRemote::SetMode(int32_t mode)
{
    CQVAutoCriticalSection lock(m_section);
    m_mode = mode;
    if (mode == 0)
        ResetServer();
}

// Expects the section lock to be held, as SetMode does.
void CQVBubbleFilterAnalyseRemote::ResetServer()
{
    m_address = kAnyAddress;
    m_port = m_defaultPort;
}

void CQVBubbleFilterAnalyseRemote::SaveTVX(CQVTVX& tree) const
{
    CQVBubbleFilterAnalyseConnector::SaveTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    tree.AddInt("MODE", m_mode);
    tree.AddString("ADDRESS", m_address);
    tree.AddInt("PORT", m_port);
}

void CQVBubbleFilterAnalyseRemote::LoadTVX(CQVTVX& tree)
{
    CQVBubbleFilterAnalyseConnector::LoadTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    // Fills m_mode directly: going through SetMode, a stored mode 0 would also reset the server
    // settings.
    tree.GetInt("MODE", m_mode);
    tree.GetString("ADDRESS", m_address);
    tree.GetInt("PORT", m_port);
}

// Extends the base's reset, so that the two identifiers are dropped along with the address and
// port. The lock is the caller's here too.
void CQVBubbleFilterAnalyseACIC::ResetServer()
{
    CQVBubbleFilterAnalyseRemote::ResetServer();
    m_externalId.clear();
    m_streamId.clear();
}

void CQVBubbleFilterAnalyseACIC::SaveTVX(CQVTVX& tree) const
{
    CQVBubbleFilterAnalyseRemote::SaveTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    tree.AddString("EXT_ID", m_externalId);
    tree.AddString("STREAM_ID", m_streamId);
}

void CQVBubbleFilterAnalyseACIC::LoadTVX(CQVTVX& tree)
{
    CQVBubbleFilterAnalyseRemote::LoadTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    tree.GetString("EXT_ID", m_externalId);
    tree.GetString("STREAM_ID", m_streamId);
}

// Moves the port only when it is still the default of the variant being left. With the Server
// variant, kWintelPort becomes kServerPort, while a port that is neither default stays. The
// remaining variant never changes the port.
void CQVBubbleFilterAnalyseSafeZone::SetVariant(SafeZoneVariant variant)
{
    CQVAutoCriticalSection lock(m_section);
    m_variant = variant;
    if (variant == SafeZoneVariant::Server && m_port == kWintelPort)
        m_port = kServerPort;
    else if (variant == SafeZoneVariant::Wintel && m_port == kServerPort)
        m_port = kWintelPort;
}

void CQVBubbleFilterAnalyseSafeZone::SaveTVX(CQVTVX& tree) const
{
    CQVBubbleFilterAnalyseConnector::SaveTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    tree.AddInt("MODE", m_variant);
    tree.AddString("ADDRESS", m_address);
    tree.AddInt("PORT", m_port);
    tree.AddString("REFERENCE", m_reference);
    tree.AddGUID("USER", m_user);
}

void CQVBubbleFilterAnalyseSafeZone::LoadTVX(CQVTVX& tree)
{
    CQVBubbleFilterAnalyseConnector::LoadTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    // The clamp keeps the cast within the values 0 to 2: a stored 7 becomes 2, and -1 becomes 0.
    // The field is set directly, since SetVariant could replace a port.
    m_variant = static_cast<SafeZoneVariant>(std::clamp(tree.GetIntOr("MODE", 0), 0, 2));
    tree.GetString("ADDRESS", m_address);
    tree.GetInt("PORT", m_port);
    tree.GetString("REFERENCE", m_reference);
    tree.GetGUID("USER", m_user);
}

CQVBubbleFilterAnalyseQuorvane::CQVBubbleFilterAnalyseQuorvane() : CQVBubbleFilterAnalyseConnector("SmartVis", true)
{
    // m_inputs points at inputs that the base's list owns. All of them exist from the start, and
    // the engine type only decides which have an event.
    for (CQVInputLogic*& input : m_inputs)
        input = &AddPoint(std::make_unique<CQVIOQuorvane>(), "quorvane");
    SetEngineType(0);
}

// Counts only the inputs that have an event, so the index is a rank among those offered. The index
// goes down only on such an input, because the event test comes first. With engine type 3, indexes
// 0 and 1 give the first two inputs and 2 gives null.
CQVInputLogic* CQVBubbleFilterAnalyseQuorvane::GetIO(int index) const
{
    for (CQVInputLogic* input : m_inputs)
    {
        if (input->GetEventType() != kNoEvent && index-- == 0)
            return input;
    }
    return nullptr;
}

// Type 1 gives the inputs events 1 to 4, and type 3 gives 5, 6 and none for the rest. A type
// outside the table, such as 6 or -1, is still stored and saved, but leaves every input without an
// event.
void CQVBubbleFilterAnalyseQuorvane::SetEngineType(int32_t type)
{
    CQVAutoCriticalSection lock(m_section);
    m_engineType = type;
    const bool known = type >= 0 && type < std::ssize(kEngineEvents);
    for (size_t input = 0; input < m_inputs.size(); ++input)
        m_inputs[input]->SetEventType(known ? kEngineEvents[static_cast<size_t>(type)][input] : kNoEvent);
}

void CQVBubbleFilterAnalyseQuorvane::SaveTVX(CQVTVX& tree) const
{
    CQVBubbleFilterAnalyseConnector::SaveTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    tree.AddInt("FILTER_TYPE", m_engineType);
    // FPS carries m_intervalMs as it stands, with no conversion to a rate; LoadTVX reads it back
    // the same way.
    tree.AddInt("FPS", m_intervalMs);
    tree.AddFloat("ROI_LEFT", m_region.left);
    tree.AddFloat("ROI_TOP", m_region.top);
    tree.AddFloat("ROI_RIGHT", m_region.right);
    tree.AddFloat("ROI_BOTTOM", m_region.bottom);
}

void CQVBubbleFilterAnalyseQuorvane::LoadTVX(CQVTVX& tree)
{
    CQVBubbleFilterAnalyseConnector::LoadTVX(tree);
    // Runs after the base has loaded the points, so that their event types follow the engine type.
    SetEngineType(tree.GetIntOr("FILTER_TYPE", 0));
    CQVAutoCriticalSection lock(m_section);
    tree.GetInt("FPS", m_intervalMs);
    tree.GetFloat("ROI_LEFT", m_region.left);
    tree.GetFloat("ROI_TOP", m_region.top);
    tree.GetFloat("ROI_RIGHT", m_region.right);
    tree.GetFloat("ROI_BOTTOM", m_region.bottom);
}

// Holds a port from its construction on, before any settings are loaded, and the destructor gives
// it back.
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
    CQVAutoCriticalSection lock(m_section);
    // An unchanged port keeps its reservation, so loading the same settings again neither frees it
    // nor warns.
    if (port == m_port)
        return;
    GetPortManager().Release(m_port);
    m_port = port;
    // Port 0 is stored without a reservation.
    if (port != 0 && !GetPortManager().Reserve(port))
        QV_WARNING("system", "analysis filter '%s': port %u is already taken", GetName().c_str(), port);
}

void CQVBubbleFilterAnalyseLPRVaxtor::SaveTVX(CQVTVX& tree) const
{
    CQVBubbleFilterAnalyseConnector::SaveTVX(tree);
    tree.AddInt("PORT", GetPort());
}

void CQVBubbleFilterAnalyseLPRVaxtor::LoadTVX(CQVTVX& tree)
{
    CQVBubbleFilterAnalyseConnector::LoadTVX(tree);
    // Goes through SetPort, so that the port reserved by the constructor is released when the
    // stored one differs.
    SetPort(tree.GetIntOr<uint16_t>("PORT", GetPort()));
}

void CQVBubbleFilterAnalyseLPRAbsys::SaveTVX(CQVTVX& tree) const
{
    CQVBubbleFilterAnalyseConnector::SaveTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    tree.AddString("IP", m_address);
    tree.AddInt("PORT", m_port);
}

void CQVBubbleFilterAnalyseLPRAbsys::LoadTVX(CQVTVX& tree)
{
    CQVBubbleFilterAnalyseConnector::LoadTVX(tree);
    CQVAutoCriticalSection lock(m_section);
    tree.GetString("IP", m_address);
    tree.GetInt("PORT", m_port);
}

namespace
{

// AxisPD is the default here and in CameraEventsEngine, so a new type needs a case in both or it
// will pass for that one.
constexpr std::string_view CameraEventsClass(AnalyseType type)
{
    switch (type)
    {
    case AnalyseType::CanonIF: return "CQVBubbleFilterAnalyseCanonIF";
    case AnalyseType::BoschTamper: return "CQVBubbleFilterAnalyseBoschTamperDetection";
    case AnalyseType::HikvisionLPR: return "CQVBubbleFilterAnalyseLPRHikvision";
    default: return "CQVBubbleFilterAnalyseAxisPD";
    }
}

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

// The template's members are defined in this source file, so a type used elsewhere needs its
// instantiation here, or the link fails.
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::CanonIF>;
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::BoschTamper>;
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::HikvisionLPR>;
template class CQVBubbleFilterAnalyseCameraEvents<AnalyseType::AxisPD>;
