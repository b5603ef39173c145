/*
 * Finds the function that builds the page for a node of the configuration tree. FindPageFactory
 * asks the list pages first, then walks a constant table from top to bottom, and falls back to the
 * empty page. Each row pairs its conditions with an instance of Make, whose template arguments say
 * which modules of the application the page's constructor receives. Those modules are fetched when
 * the factory is called, not when the table is built, so the table holds no state and needs no
 * application to exist.
 */
#include "Pages/PageTable.h"

#include "Alarm/QVAlarm.h"
#include "App/QVMyApp.h"
#include "Automaton/QVPorteBasic.h"
#include "Pages/Alarm/ReceiverPages.h"
#include "Pages/Analytics/ConnectorPages.h"
#include "Pages/Analytics/QVPropPageAlerteVideo.h"
#include "Pages/Analytics/QVPropPageAnalyseVideo.h"
#include "Pages/Analytics/QVPropPageQuorvane.h"
#include "Pages/Audio/QVPropPageAudio.h"
#include "Pages/Audio/QVPropPageSIP.h"
#include "Pages/Automaton/ListPages.h"
#include "Pages/Automaton/LogicModules.h"
#include "Pages/Automaton/QVPropPageAlarm.h"
#include "Pages/Automaton/QVPropPageAlertFTP.h"
#include "Pages/Automaton/QVPropPageAlertMail.h"
#include "Pages/Automaton/QVPropPagePorteBasic.h"
#include "Pages/Automaton/QVPropPagePorteTempoCalendrier.h"
#include "Pages/Automaton/QVPropPageVirtualIO.h"
#include "Pages/Communication/NotificationPages.h"
#include "Pages/Communication/QVPropPageCommunication.h"
#include "Pages/Detection/QVPropPageDetection.h"
#include "Pages/Detection/QVProppageDetectionAudio.h"
#include "Pages/Devices/QVPropPageFTPCamera.h"
#include "Pages/Devices/QVPropPageListPeriph.h"
#include "Pages/Devices/QVPropPagePeriphBasic.h"
#include "Pages/Devices/QVPropPagePeriphPTZ.h"
#include "Pages/IO/QVPropPageIO.h"
#include "Pages/Logs/QVPropPageLog.h"
#include "Pages/Logs/QVPropPageLogData.h"
#include "Pages/Logs/QVPropPageLogRecord.h"
#include "Pages/Logs/QVPropPageStats.h"
#include "Pages/Logs/QVProppageExportation.h"
#include "Pages/PTZ/PTZListPages.h"
#include "Pages/PTZ/QVPropPagePTZPosition.h"
#include "Pages/PTZ/QVPropPagePTZSelection.h"
#include "Pages/PTZ/TourPages.h"
#include "Pages/Plates/PlatePages.h"
#include "Pages/Recording/QVPropPageArchivage.h"
#include "Pages/Recording/RecordPages.h"
#include "Pages/Server/QVPropPageAvancee.h"
#include "Pages/Server/QVPropPageNetwork.h"
#include "Pages/Site/SitePages.h"
#include "Pages/Tickets/QVPropPageTicket.h"
#include "Pages/Users/QVPropPageUsers.h"
#include "Pages/Video/QVPropPageListVideo.h"
#include "Pages/Video/QVPropPageVideoBasic.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"

#include <functional>

namespace
{

// The page's constructor takes the modules named after it, in that order: each a getter of the application, or a function that
// gathers several modules from it, or names a getter whose const twin a member pointer cannot tell apart.
template <class Page, auto... modules>
std::unique_ptr<CQVMyPropertyPage> Make([[maybe_unused]] CQVMyApp& app)
{
    // std::invoke calls a member getter and a free function alike. Make<CQVPropPageLogRecord,
    // &CQVMyApp::GetFilterLogServer, GetServerSettings> thus passes app.GetFilterLogServer() and
    // then GetServerSettings(app). With no modules the pack is empty and app goes unused, hence
    // the attribute on the parameter.
    return std::make_unique<Page>(std::invoke(modules, app)...);
}

// The result is a reference, so a page given the settings works on the application's own and not
// on a copy.
TServerSettings& GetServerSettings(CQVMyApp& app)
{
    return app.GetSettings();
}

// Bundled, the two lists count as one constructor argument, and a row can still add others after
// them, as "videoalert" and "safezone" do.
TAnalyticsModules GetAnalyticsModules(CQVMyApp& app)
{
    return {app.GetVideoList(), app.GetAnalyseFilterList()};
}

TLogicModules GetLogicModules(CQVMyApp& app)
{
    // Designated initialisers have to follow the order in which TLogicModules declares its
    // members, or this does not compile. A module added there goes in at the same place here.
    return {.automaton = app.GetAutomate(),
            .inputs = app.GetInputPoints(),
            .outputs = app.GetOutputPoints(),
            .allPoints = app.GetAllIOPoints(),
            .calendars = app.GetCalendarList(),
            .contacts = app.GetContactList(),
            .cameras = app.GetVideoList(),
            .ftpClients = app.GetFTPAlertList(),
            .receivers = app.GetAlarmList(),
            .analyses = app.GetAnalyseFilterList()};
}

// One line of the table. All the conditions that a row states must hold together; the last two
// have defaults, so most rows give only a key and a factory. A row that needs accepts but no
// parent kind writes {} in between to keep the places right.
struct TPageRow
{
    std::string_view key; // a whole kind of node, or with a dot one exact key
    TPageFactory make;
    // Tells apart nodes that share a key: "record" opens a different page under "log", "audio",
    // "video" and "ticket".
    std::string_view parentKind = {};
    // For what the key cannot tell, such as the class or type of the object behind the node. It is
    // a plain function pointer, so a lambda given here cannot capture anything.
    bool (*accepts)(const CQVTreeObject& node) = nullptr;

    bool Fits(const CQVTreeObject& node) const
    {
        // Either match is enough. The exact comparison is what serves keys with a dot, such as
        // "io.vinput" and "io.voutput", which share their first part but open different pages.
        const bool keyFits = node.IsKind(key) || node.GetKey() == key;
        // A node without a parent fits no row that names a parent kind; the test for null comes
        // first, so that such a node is not followed upwards.
        const bool parentFits = parentKind.empty() || (node.GetParent() && node.GetParent()->IsKind(parentKind));
        // The extra test runs last, and only once key and parent fit, so it sees no nodes of other
        // kinds.
        return keyFits && parentFits && (!accepts || accepts(node));
    }
};

// The type is a template parameter because a row can hold only a plain function pointer: each
// IsReceiverOf<...> is a function of its own that needs no captured value.
template <AlarmType type>
bool IsReceiverOf(const CQVTreeObject& node)
{
    // A node with no receiver behind it gives null and is refused. The three "alarm_central" rows
    // all use this test, so a receiver of a type that none of them names ends up with the empty
    // page.
    const auto* link = FindObject<CQVAlarm>(node);
    return link && link->GetType() == type;
}

// The first row that fits decides.
constexpr TPageRow kPages[] = {
    {"audio", Make<CQVPropPageAudio>},
    {"speaker", Make<CQVPropPageAudioSpeaker>},
    {"moduleio", Make<CQVPropPageIO>},
    {"record", Make<CQVPropPageLogRecord, &CQVMyApp::GetFilterLogServer, GetServerSettings>, "log"},
    {"record", Make<CQVProppageDetectionAudio, &CQVMyApp::GetAnalyseFilterList, &CQVMyApp::GetVideoManager>, "audio"},
    {"record", Make<CQVPropPageDetection, &CQVMyApp::GetAnalyseFilterList, &CQVMyApp::GetVideoManager>, "video"},
    {"record", Make<CQVPropPageTicketRecord, GetServerSettings>, "ticket"},
    {"listvideo", Make<CQVPropPageListVideo, &CQVMyApp::GetVideoList, &CQVMyApp::GetDeviceList>},
    {"video", Make<CQVPropPageVideoBasic, &CQVMyApp::GetVideoList, &CQVMyApp::GetVideoManager>},
    {"users", Make<CQVPropPageListUser, &CQVMyApp::GetUserRightsList>},
    {"user", Make<CQVPropPageUsers, &CQVMyApp::GetUserRightsList, &CQVMyApp::GetVideoList, &CQVMyApp::GetAudioList,
                  &CQVMyApp::GetAudioSpeakerList, &CQVMyApp::GetAllIOPoints>},
    {"archivage", Make<CQVPropPageArchivage, GetServerSettings, &CQVMyApp::GetStoreManager>},
    {"exportation", Make<CQVProppageExportation, &CQVMyApp::GetExportManager, &CQVMyApp::GetRootUser>},
    {"syslog", Make<CQVPropPageLog, &CQVMyApp::GetLog, &CQVMyApp::GetDataDirectory>},
    {"log", Make<CQVPropPageLogData>},
    {"stats", Make<CQVPropPageStats, &CQVMyApp::GetAppStatus>},
    {"listperiph", Make<CQVPropPageListPeriph, &CQVMyApp::GetDeviceList>},
    {"periph",
     Make<CQVPropPageFTPCamera, &CQVMyApp::GetDeviceList>,
     {},
     [](const CQVTreeObject& node) { return FindObject<CQVPeriphFTPCamera>(node) != nullptr; }},
    {"periph", Make<CQVPropPagePeriphBasic, &CQVMyApp::GetDeviceList>},
    {"ptz", Make<CQVPropPagePeriphPTZ>},
    {"config", Make<CQVPropPageAvancee, GetServerSettings, &CQVMyApp::GetRootUser, &CQVMyApp::GetAppUpdater>},
    {"network", Make<CQVPropPageNetwork, GetServerSettings>},
    // Events, alerts, communication and tills.
    {"automate", Make<CQVPropPageAutomate, &CQVMyApp::GetAutomate, GetServerSettings>},
    {"portes", Make<CQVPropPageListPorteBasic, &CQVMyApp::GetAutomate>},
    {"porte",
     Make<CQVPropPagePorteTempoCalendrier, GetLogicModules>,
     {},
     [](const CQVTreeObject& node) {
         // This row has to stay above the plain "porte" row, which fits every gate and would
         // otherwise take these too. The same holds for the two "periph" rows, where the FTP
         // camera comes first.
         const auto* gate = FindObject<CQVPorteBasic>(node);
         // Any other gate, or a node without a gate object, is refused here and goes on to the
         // general gate page.
         return gate && gate->GetTypeName() == "TEMPOCALENDRIER";
     }},
    {"porte", Make<CQVPropPagePorteBasic, GetLogicModules>},
    {"alarm", Make<CQVPropPageAlarm, GetLogicModules>},
    {"mailalert", Make<CQVPropPageAlertMail, GetLogicModules>},
    {"ftpalert", Make<CQVPropPageAlertFTP, GetLogicModules>},
    {"io.vinput", Make<CQVPropPageVirtualInput, &CQVMyApp::GetAutomate>},
    {"io.voutput", Make<CQVPropPageVirtualOutput, &CQVMyApp::GetAutomate>},
    {"calendar", Make<CQVPropPageCalendar, &CQVMyApp::GetCalendarList>},
    {"contact", Make<CQVPropPageContact, &CQVMyApp::GetContactList>},
    {"messagerie", Make<CQVPropPageCommunication>},
    {"server_tcpnotify", Make<CQVPropPageListTCPServers, &CQVMyApp::GetTCPNotifyServer, GetServerSettings>},
    {"tcp_notification_in", Make<CQVPropPageTCPServer, &CQVMyApp::GetTCPNotifyServer>},
    {"http_notification_out", Make<CQVPropPageHTTPNotificationClient, &CQVMyApp::GetHTTPNotifyClient>},
    {"ftp_client", Make<CQVPropPageFTPClient, &CQVMyApp::GetFTPAlertList>},
    {"list_alarm_central", Make<CQVPropPageCentraleAlarme, &CQVMyApp::GetAlarmList>},
    {"alarm_central", Make<CQVPropPagePFIG, &CQVMyApp::GetAlarmList>, {}, IsReceiverOf<AlarmType::PFIG>},
    {"alarm_central", Make<CQVPropPageSIA, &CQVMyApp::GetAlarmList>, {}, IsReceiverOf<AlarmType::SIA>},
    {"alarm_central", Make<CQVPropPageIMMIX, &CQVMyApp::GetAlarmList>, {}, IsReceiverOf<AlarmType::IMMIX>},
    {"telealert", Make<CQVPropPageAlertTele, GetLogicModules>},
    {"ticket", Make<CQVPropPageTicket, &CQVMyApp::GetTicketCaisseList>},
    {"sip", Make<CQVPropPageSIP>},
    {"tcp_notification_out", Make<CQVPropPageTCPNotificationClient, &CQVMyApp::GetTCPNotifyClient>},

    // Analytics and PTZ.
    {"video_processing", Make<CQVPropPageAnalyseVideo, &CQVMyApp::GetAnalyseFilterList>},
    {"videoalert", Make<CQVPropPageAlerteVideo, GetAnalyticsModules, &CQVMyApp::GetVideoManager>},
    {"acic", Make<CQVPropPageACIC, GetAnalyticsModules>},
    {"safezone", Make<CQVPropPageSafeZone, GetAnalyticsModules, &CQVMyApp::GetUserRightsList>},
    {"cif", Make<CQVPropPageCanonIF, GetAnalyticsModules>},
    {"survision", Make<CQVPropPageSurvision, GetAnalyticsModules>},
    {"btd", Make<CQVPropPageBoschTD, GetAnalyticsModules>},
    {"hikvisionlpr", Make<CQVPropPageHIKVisionLPR, GetAnalyticsModules>},
    {"quorvane", Make<CQVPropPageQuorvane, GetAnalyticsModules>},
    {"axispd", Make<CQVPropPageAxisPD, GetAnalyticsModules>},
    {"vaxtor", Make<CQVPropPageVaxtor, GetAnalyticsModules>},
    {"absys", Make<CQVPropPageAbsys, GetAnalyticsModules>},
    {"list_prepos", Make<CQVPropPageListPrepos>},
    {"prepos", Make<CQVPropPagePTZPosition>},
    {"rondes", Make<CQVPropPageListRondes>},
    {"ronde", Make<CQVPropPagePTZRonde>},
    {"vcam", Make<CQVPropPagePTZVCam>},
    {"listptzselection", Make<CQVPropPageListPTZSelection, &CQVMyApp::GetAutomate>},
    {"ptzselection",
     Make<CQVPropPagePTZSelection, &CQVMyApp::GetAutomate, &CQVMyApp::GetAllIOPoints, &CQVMyApp::GetOutputPoints>},
    {"listplate", Make<CQVPropPageListPlaque, &CQVMyApp::GetPlaqueList>},
    {"plate", Make<CQVPropPagePlaque, &CQVMyApp::GetPlaqueList, &CQVMyApp::GetAnalyseFilterList>},
    {"listplatescenario", Make<CQVPropPageListPlaqueScenario, &CQVMyApp::GetAnalyseFilterList>},
    {"platescenario", Make<CQVPropPagePlaqueScenario, &CQVMyApp::GetAnalyseFilterList, &CQVMyApp::GetPlaqueList>},
};

} // namespace

TPageFactory FindPageFactory(const CQVTreeObject& node)
{
    // The list pages have a lookup of their own, and its answer wins over any row of the table.
    // Null means that it does not know the node.
    if (const TPageFactory list = FindListPageFactory(node))
        return list;
    for (const TPageRow& row : kPages)
    {
        // The search stops at the first fit, so a narrow row placed below a broader one with the
        // same key is never reached.
        if (row.Fits(node))
            return row.make;
    }
    // Some factory is returned in every case, so the caller can call the result without testing
    // it. A "record" under a parent that no row names, for instance, comes here.
    return Make<CQVPropNoSelect>;
}
