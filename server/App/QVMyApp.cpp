// Construction, the services that modules ask for, and the accessors.
#include "App/QVMyApp.h"

#include "Alarm/LiveImage.h"
#include "App/AppModules.h"
#include "Bubble/Typed/QVBubbleOSD.h"
#include "Network/QVLoginThrottle.h"
#include "Network/QVSocketSSL.h"
#include "System/App/QVDico.h"
#include "System/Log.h"
#include "System/QVExceptionHandler.h"
#include "System/Text/Format.h"
#include "Video/Graphics/QVGdi.h"
#include "Video/QVGraphPrimitive.h"
#include "Video/QVJpeg.h"

namespace
{

constexpr int32_t kApplicationId = 23;
constexpr int32_t kBrand = 0;
constexpr CQVVersion kVersion{4, 12, 0, 0};
constexpr int kOverlayJpegQuality = 70;

// What the first analytics of this camera that draws overlays shows now.
std::vector<CQVGraphPrimitive> FindOverlay(const std::vector<RT_COLLECTOR>& collectors, CQVGUID camera)
{
    const auto source = std::ranges::find_if(collectors, [camera](const RT_COLLECTOR& record) {
        return record.kind == CollectorKind::EventAnalytics && record.parentGUID == camera;
    });
    const auto* filter = source == collectors.end() ? nullptr : source->GetObject<CQVBubbleFilter>();
    std::vector<CQVGraphPrimitive> primitives;
    if (CQVBubbleOSD overlay; filter && filter->GetOutput(0)->ReadLast(overlay))
        std::ignore = overlay.GetPrimitives(primitives);
    return primitives;
}

// The picture stays as it is when it cannot be redrawn.
void DrawOverlay(CQVBuffer& file, const std::vector<CQVGraphPrimitive>& primitives)
{
    CQVJpeg jpeg;
    CQVBitmap bitmap;
    CQVGdi surface;
    if (primitives.empty() || !jpeg.Load(file) || !jpeg.Decode(bitmap) || !surface.Create(bitmap.GetWidth(), bitmap.GetHeight()))
        return;
    surface.DrawImage(bitmap, surface.GetRect());
    for (const CQVGraphPrimitive& primitive : primitives)
        primitive.Draw(surface, surface.GetRect());
    if (surface.CopyToImage(bitmap) && jpeg.Encode(bitmap, kOverlayJpegQuality))
        jpeg.Save(file);
}

template <class Stream>
Stream* FindStream(const std::vector<Stream*>& streams, CQVGUID guid)
{
    const auto found = std::ranges::find(streams, guid, &Stream::GetGUID);
    return found == streams.end() ? nullptr : *found;
}

void WireProtocolServers(TAppModules& modules)
{
    modules.realTimeServer.SetStoreManager(&modules.stores);
    modules.realTimeServer.SetUserList(&modules.users);
    modules.realTimeServer.SetAutomate(&modules.automaton);
    modules.realTimeServer.SetExportManager(&modules.exports);
    modules.mobileServer.SetStoreManager(&modules.stores);
    modules.mobileServer.SetUsers(&modules.users);
    modules.mobileServer.SetStatusSource(&modules.mobileStatus);
    modules.mobileServer.SetExportManager(&modules.exports);
    modules.visionServer.SetStoreManager(&modules.stores);
    modules.visionServer.SetUsers(&modules.users);

    auto rtspSource = std::make_unique<CQVRTSPBubbleWrapper>();
    rtspSource->SetUserList(&modules.users);
    modules.rtspSource = rtspSource.get();
    modules.rtspServer.SetWrapper(std::move(rtspSource));
    modules.webServer.SetRTSPServer(&modules.rtspServer);
}

} // namespace

CQVMyApp::CQVMyApp(std::string_view modulePath) : m_modules(std::make_unique<TAppModules>())
{
    SetGUID(NewGUID());
    SetMinimalVersionUpdate(4, 11, 0, 0);
    Init(kApplicationId, "tovu basic", kVersion, kBrand, modulePath);
    InitSockets();
    CQVSocketSSL::InitLibrary();

    m_modules->root.SetRoot(true);
    m_modules->root.SetName("root");
    WireProtocolServers(*m_modules);
    // The address goes into the qualifier, which holds any IPv4 address, so that the comment has room for the name.
    LoginThrottle().SetJournalHook([this](std::string_view protocol, std::string_view address, std::string_view user) {
        AppLog({}, "APPLICATION", "LOGIN", address,
               Translate("Mots de passe erronés répétés") + Format(" : '%.*s' (%.*s)", QV_TEXT(user), QV_TEXT(protocol)));
    });
    SetDefaults();
}

// Whatever runs must end while the services that it calls still answer.
CQVMyApp::~CQVMyApp()
{
    LoginThrottle().SetJournalHook({});
    if (IsRunning())
        StopServer();
    for (CQVPeriphBasic* unit : std::exchange(m_units, {}))
        unit->StopDevice();
    m_modules->stores.Stop();
    m_modules->stores.StopRebuild();
    m_modules->mail.Stop();
    m_modules->sms.Stop();
    m_modules->journal.Close();
    SetApp(nullptr);
}

CQVObject* CQVMyApp::GetModule(std::string_view name)
{
    if (name == CQVDico::kModuleName)
        return &m_modules->dictionary;
    if (name == "CQVMail")
        return &m_modules->mail;
    return name == "CQVSMS" ? &m_modules->sms : nullptr;
}

bool CQVMyApp::Request(std::string_view name, void* parameters)
{
    if (name != kGetLiveJpeg)
        return false;
    auto& image = *static_cast<TLiveImage*>(parameters);
    const RT_VIDEO_COLLECTOR_ACCESS* camera = GetVideoManager().GetCollectorAccess(image.camera);
    const auto pictures = camera ? camera->GetImageBuffer() : nullptr;
    CQVBubble newest;
    if (CQVBubbleImageBuffer::Sequence none = 0; !pictures || !pictures->GetLastJpeg(newest, none))
        return false;

    image.name = camera->GetStream()->GetName();
    image.time = newest.GetTime();
    image.jpeg.SetData(newest.GetPayload());
    const std::vector<CQVGraphPrimitive> overlay = FindOverlay(*m_modules->collectors.Lock(), image.camera);
    DrawOverlay(image.jpeg, overlay);
    return !image.jpeg.IsEmpty();
}

void CQVMyApp::AuditLog(AuditEvent event, AuditArguments arguments)
{
    m_modules->auditLog.AuditLog(event, arguments);
}

void CQVMyApp::OnCrash(uint32_t code, uint32_t detail)
{
    CQVExceptionHandler::LogAndExit(static_cast<CrashCode>(code), detail);
}

void CQVMyApp::AppLog(std::string_view source, std::string_view category, std::string_view subCategory,
                      std::string_view qualifier, std::string_view comment, const CQVTime* endTime)
{
    if (endTime)
        GetLog().AddWithEnd(source, category, subCategory, qualifier, comment, *endTime);
    else
        GetLog().Add(source, category, subCategory, qualifier, comment);
    m_modules->rotateLog.Write(comment);
}

void CQVMyApp::Journal(const std::string& text, std::string_view subCategory)
{
    AppLog({}, "APPLICATION", subCategory, {}, text);
}

int CQVMyApp::GetDeviceCount() const
{
    const auto lock = GetDeviceList().Lock();
    int count = 0;
    for (const auto& device : GetDeviceList())
        count += device->GetChildList() ? device->GetChildList()->GetSize() : 1;
    return count;
}

CQVVideoBasic* CQVMyApp::FindVideo(CQVGUID guid) const
{
    return FindStream(m_videos, guid);
}

CQVAudioBasic* CQVMyApp::FindAudio(CQVGUID guid) const
{
    return FindStream(m_audioInputs, guid);
}

std::shared_ptr<CQVBubbleFilterStore> CQVMyApp::GetAuditStore() const
{
    return GetStoreManager().FindStore(m_modules->auditLog.GetGUID());
}

// clang-format off
CQVUserRights& CQVMyApp::GetRootUser() const { return m_modules->root; }
CQVListPeriphBasic& CQVMyApp::GetDeviceList() const { return m_modules->devices; }
CQVListUserRights& CQVMyApp::GetUserRightsList() const { return m_modules->users; }
CQVListCalendar& CQVMyApp::GetCalendarList() const { return m_modules->calendars; }
CQVListContact& CQVMyApp::GetContactList() const { return m_modules->contacts; }
CQVListPlaque& CQVMyApp::GetPlaqueList() const { return m_modules->plates; }
CQVListTicketCaisse& CQVMyApp::GetTicketCaisseList() const { return m_modules->tills; }
CQVListBubbleFilterAnalyse& CQVMyApp::GetAnalyseFilterList() const { return m_modules->analyses; }
CQVListAlarm& CQVMyApp::GetAlarmList() const { return m_modules->alarms; }
CQVListFTPAlert& CQVMyApp::GetFTPAlertList() const { return m_modules->ftpAlerts; }
CQVTCPNotifyServer& CQVMyApp::GetTCPNotifyServer() const { return m_modules->notifyServer; }
CQVTCPNotifyClient& CQVMyApp::GetTCPNotifyClient() const { return m_modules->tcpNotifications; }
CQVHTTPNotifyClient& CQVMyApp::GetHTTPNotifyClient() const { return m_modules->httpNotifications; }
CQVAutomate& CQVMyApp::GetAutomate() const { return m_modules->automaton; }
const CQVListIOBasic& CQVMyApp::GetInputPoints() const { return m_modules->inputPoints; }
const CQVListIOBasic& CQVMyApp::GetOutputPoints() const { return m_modules->outputPoints; }
const CQVListIOBasic& CQVMyApp::GetAllIOPoints() const { return m_modules->allPoints; }
std::vector<RT_COLLECTOR> CQVMyApp::GetCollectorList() const { return m_modules->collectors; }
CQVVideoManager& CQVMyApp::GetVideoManager() const { return m_modules->videoManager; }
CQVBubbleStoreManager& CQVMyApp::GetStoreManager() const { return m_modules->stores; }
CQVBubbleExportManager& CQVMyApp::GetExportManager() const { return m_modules->exports; }
CQVFilterLogServer& CQVMyApp::GetFilterLogServer() const { return m_modules->auditLog; }
CQVLog& CQVMyApp::GetLog() const { return m_modules->journal; }
CQVAppStatus& CQVMyApp::GetAppStatus() const { return m_modules->status; }
CQVAppUpdater& CQVMyApp::GetAppUpdater() const { return m_modules->updater; }
CQVMyHTTPServer& CQVMyApp::GetHTTPServer() const { return m_modules->webServer; }
CQVRealTimeServer& CQVMyApp::GetRealTimeServer() const { return m_modules->realTimeServer; }
CQVMobileServeur& CQVMyApp::GetMobileServer() const { return m_modules->mobileServer; }
CQVVisionServeur& CQVMyApp::GetVisionServer() const { return m_modules->visionServer; }
CQVRTSPServer& CQVMyApp::GetRTSPServer() const { return m_modules->rtspServer; }
// clang-format on
