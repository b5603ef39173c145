/*
 * Builds the tree of everything that can be configured, and separately the template that says
 * which of its nodes a view shows. The two halves meet only in the keys: the Add functions create
 * nodes under a key, the Show functions name the same keys in a nested text, and a node whose key
 * is not named at its place stays hidden. A new kind of node therefore needs a change in both
 * halves. The tree is filled from the lists of the application, so it shows their state at the
 * time of the build.
 */
#include "Configuration/ConfigurationTree.h"

#include "Alarm/QVAlarm.h"
#include "Alarm/QVFTPAlert.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "App/QVMyApp.h"
#include "Automaton/QVAutomate.h"
#include "Configuration/DeviceNodes.h"
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Site/QVCalendar.h"
#include "Site/QVContact.h"
#include "Site/QVPlaque.h"
#include "Site/QVUserRights.h"
#include "System/App/QVDico.h"
#include "Ticket/QVTicketCaisse.h"

#include <map>

namespace
{

// By type code, in the order in which they are listed.
constexpr std::pair<int32_t, std::string_view> kVideoFilterKeys[] = {
    {3, "videoalert"},    {4, "acic"},      {5, "safezone"}, {6, "cif"},     {7, "survision"}, {9, "btd"},
    {10, "hikvisionlpr"}, {11, "quorvane"}, {12, "axispd"},  {13, "vaxtor"}, {14, "absys"}};

constexpr std::string_view kListKeys[] = {"listperiph",       "listvideo",         "list_prepos",      "vcam",
                                          "client_tcpnotify", "client_httpnotify", "server_tcpnotify", "list_alarm_central",
                                          "list_ftp_client"};

void AddItems(CQVTreeObject& parent, std::string_view key, const auto& objects)
{
    for (const auto& object : objects)
        parent.GetOrCreateChild(key, object->GetName(), object.get());
}

// Goes through all the filters for one type, so repeated calls with different types group the
// nodes by type, whatever the order of the filters. A type without filters adds nothing.
void AddFilters(CQVTreeObject& parent, std::string_view key, const CQVMyApp& app, AnalyseType type)
{
    for (const auto& filter : app.GetAnalyseFilterList())
    {
        if (filter->GetType() == type)
            parent.GetOrCreateChild(key, filter->GetName(), filter.get());
    }
}

void AddBasics(CQVTreeObject& section, const CQVMyApp& app, ViewMode view)
{
    // The running view gets neither list of devices. Its template names nothing of this section,
    // so the nodes would not be seen.
    if (view == ViewMode::General)
    {
        CQVTreeObject& list = AddFixedNode(section, "listperiph", "Périphériques");
        for (const auto& device : app.GetDeviceList())
            AddDeviceNodes(list, *device, app.GetAnalyseFilterList());
    }
    else if (view == ViewMode::Videos)
    {
        CQVTreeObject& list = AddFixedNode(section, "listvideo", "Vidéos");
        for (const auto& device : app.GetDeviceList())
            AddDeviceVideoNodes(list, *device, app.GetAnalyseFilterList());
    }
    AddItems(AddFixedNode(section, "users", "Droits Utilisateurs"), "user", app.GetUserRightsList());
    AddFixedNode(section, "archivage", "Enregistrement");
    AddFixedNode(section, "network", "Réseau");
}

void AddAutomaton(CQVTreeObject& section, CQVAutomate& automaton)
{
    AddItems(AddFixedNode(section, "listvinputs", "Entrées virtuelles"), "io.vinput", automaton.GetVirtualInputList());
    AddItems(AddFixedNode(section, "listvoutputs", "Sorties virtuelles"), "io.voutput", automaton.GetVirtualOutputs());
    CQVTreeObject& gates = AddFixedNode(section, "portes", "Portes logiques");
    CQVTreeObject& selections = AddFixedNode(section, "listptzselection", "Sélections PTZ");
    CQVTreeObject& alerts = AddFixedNode(section, "modules", "Alertes");
    // The lists are created while the braces are evaluated, which C++ does from left to right, so
    // they stand in the tree in the order written here, although the map itself sorts by type
    // name.
    const std::map<std::string, CQVTreeObject*> alertLists{
        {"MAILALERT", &AddFixedNode(alerts, "listmailalert", "Alertes email/sms")},
        {"ALARM", &AddFixedNode(alerts, "listalarm", "Alarmes")},
        {"TELEALERT", &AddFixedNode(alerts, "listtelealert", "Alertes télésurveilleur")},
        {"FTPALERT", &AddFixedNode(alerts, "listftpalert", "Alertes FTP")}};

    // Each gate goes to one place by its type name: to its alert list, to the PTZ selections, or
    // else to the logic gates. A gate of type EVENT gets no node at all, and a type unknown here
    // lands among the logic gates.
    for (const auto& gate : automaton.GetGateList())
    {
        const std::string& type = gate->GetTypeName();
        const std::string label = gate->GetDisplayName() + std::string(GetLabelSeparator()) + gate->GetName();
        if (const auto list = alertLists.find(type); list != alertLists.end())
            list->second->GetOrCreateChild(type, label, gate.get());
        else if (type == "PTZSELECTION")
            selections.GetOrCreateChild("ptzselection", label, gate.get());
        else if (type != "EVENT")
            gates.GetOrCreateChild("porte", label, gate.get());
    }
}

void AddTills(CQVTreeObject& list, const CQVMyApp& app)
{
    for (const auto& till : app.GetTicketCaisseList())
    {
        CQVTreeObject* node = list.GetOrCreateChild("ticket", till->GetName(), till.get());
        // Only a till whose data is stored has records to configure.
        if (till->IsStored())
            AddRecordNode(*node);
    }
}

void AddAnalyses(CQVTreeObject& section, const CQVMyApp& app)
{
    CQVTreeObject& video = AddFixedNode(section, "video_processing", "Analyse vidéo");
    // The table fixes the order of the groups. A filter whose type is not in it gets no node here;
    // the plate scenarios are added below for that reason.
    for (const auto& [type, key] : kVideoFilterKeys)
        AddFilters(video, key, app, static_cast<AnalyseType>(type));

    CQVTreeObject& plates = AddFixedNode(section, "plate_management", "Analyse de plaques");
    AddItems(AddFixedNode(plates, "listplate", "Plaques"), "plate", app.GetPlaqueList());
    AddFilters(AddFixedNode(plates, "listplatescenario", "Scénarios"), "platescenario", app, AnalyseType::PlateScenario);
}

void AddCommunication(CQVTreeObject& section, const CQVMyApp& app)
{
    AddItems(AddFixedNode(section, "client_tcpnotify", "Notifications TCP (envoi)"), "tcp_notification_out",
             app.GetTCPNotifyClient());
    AddItems(AddFixedNode(section, "client_httpnotify", "Notifications HTTP (envoi)"), "http_notification_out",
             app.GetHTTPNotifyClient());
    AddItems(AddFixedNode(section, "server_tcpnotify", "Notifications TCP (réception)"), "tcp_notification_in",
             app.GetTCPNotifyServer());
    AddItems(AddFixedNode(section, "list_alarm_central", "Télésurveilleur"), "alarm_central", app.GetAlarmList());
    AddItems(AddFixedNode(section, "list_ftp_client", "Client FTP"), "ftp_client", app.GetFTPAlertList());

    CQVTreeObject& contacts = AddFixedNode(AddFixedNode(section, "messagerie", "Messagerie"), "listcontact", "Carnet d'adresses");
    // Contacts are labelled with their display name, which AddItems does not use, hence the
    // separate loop.
    for (const auto& contact : app.GetContactList())
        contacts.GetOrCreateChild("contact", contact->GetDisplayName(), contact.get());
}

void AddAdvanced(CQVTreeObject& section, const CQVMyApp& app)
{
    AddAutomaton(AddFixedNode(section, "automate", "Gestion d'événements"), app.GetAutomate());
    AddTills(AddFixedNode(section, "listticket", "Caisses"), app);
    AddItems(AddFixedNode(section, "listcal", "Calendriers"), "calendar", app.GetCalendarList());
    AddAnalyses(AddFixedNode(section, "processing", "Filtres d'analyse"), app);
    AddCommunication(AddFixedNode(section, "communication", "Communication"), app);
}

void AddSystem(CQVTreeObject& section)
{
    AddFixedNode(section, "config", "Paramétrage");
    AddFixedNode(section, "syslog", "Historique système");
    // The record node is made in every view; the template decides whether it is seen.
    AddRecordNode(AddFixedNode(section, "log", "Historique"));
    AddFixedNode(section, "stats", "Statistiques");
    AddFixedNode(section, "debug", "Messages");
}

// One key of a view's template, with those below it.
std::string Show(const std::string& key, const std::string& children = {})
{
    // The word "parent" closes the level that the key opened, so keys and closings have to
    // balance. Show("video", Show("record")) gives "video;record;parent;parent;": the first
    // "parent" leaves the record, the second the video.
    return key + ";" + children + "parent;";
}

std::string ShowRecorded(const std::string& key)
{
    return Show(key, Show("record"));
}

// The variant is the suffix of the keys: "sp" gives "audio.sp", "speaker.sp" and "moduleio.sp".
// The parts of a call have the suffix "sip" in either case. The key of the call itself is passed
// apart, so that a caller can hide the calls and keep the rest.
std::string ShowAudioAndIO(const std::string& variant, const std::string& sipKey)
{
    return ShowRecorded("audio." + variant) + Show("speaker." + variant) +
           Show(sipKey, ShowRecorded("audio.sip") + Show("speaker.sip")) + Show("moduleio." + variant);
}

std::string ShowCameraParts(const std::string& variant)
{
    // Here the calls have their real key "sip", so they are shown for a camera and for a channel
    // of a server.
    return ShowRecorded("video") + ShowAudioAndIO(variant, "sip") +
           Show("ptz", Show("list_prepos", Show("prepos")) + Show("rondes", Show("ronde")) + Show("vcam"));
}

std::string ShowDevices()
{
    // No node has the key "sip.normal": a video server's own calls stay hidden, and those of its channels appear only once.
    const std::string server = Show("periph", ShowCameraParts("sp")) + ShowAudioAndIO("normal", "sip.normal");
    // The three kinds of camera share one text. A server differs in that its channels are nested
    // as "periph" nodes with the variant "sp", beside its own sound and contacts with the variant
    // "normal".
    const std::string camera = ShowCameraParts("normal");
    return Show("periph.camera", camera) + Show("periph.cameraptz", camera) + Show("periph.io", camera) +
           Show("periph.bosch7000mp", server) + Show("periph.server", server);
}

// Gates, alerts, tills, calendars and communication; never while the server runs. The analysis filters only with the switch.
std::string ShowAdvanced(bool withAnalyses)
{
    // These levels repeat the nesting that AddAutomaton builds. A list that moves in the tree has
    // to move here too, or it is no longer found at its place.
    const std::string alerts = Show("listmailalert", Show("mailalert")) + Show("listalarm", Show("alarm")) +
                               Show("listtelealert", Show("telealert")) + Show("listftpalert", Show("ftpalert"));
    const std::string automaton = Show("listvinputs", Show("io.vinput")) + Show("listvoutputs", Show("io.voutput")) +
                                  Show("portes", Show("porte")) + Show("listptzselection", Show("ptzselection")) +
                                  Show("modules", alerts);
    std::string filters;
    // Taken from the same table as the nodes, so a type added there is both created and shown.
    for (const auto& [type, key] : kVideoFilterKeys)
        filters += Show(std::string(key));
    const std::string analyses =
        Show("video_processing", filters) +
        Show("plate_management", Show("listplate", Show("plate")) + Show("listplatescenario", Show("platescenario")));
    const std::string communication =
        Show("client_tcpnotify", Show("tcp_notification_out")) + Show("client_httpnotify", Show("http_notification_out")) +
        Show("server_tcpnotify", Show("tcp_notification_in")) + Show("list_alarm_central", Show("alarm_central")) +
        Show("list_ftp_client", Show("ftp_client")) + Show("messagerie", Show("listcontact", Show("contact")));
    // Without the switch the whole "processing" branch is left out of the text, plates included,
    // while its nodes remain in the tree.
    return Show("mode_avance", Show("automate", automaton) + Show("listticket", ShowRecorded("ticket")) +
                                   Show("listcal", Show("calendar")) + (withAnalyses ? Show("processing", analyses) : "") +
                                   Show("communication", communication));
}

} // namespace

void BuildConfigurationTree(CQVTreeObject& root, const CQVMyApp& app, ViewMode view)
{
    // Clears what an earlier build left, since a view may be built again into the same root.
    root.Reset();
    root.SetKey("app");
    root.SetLabel("App");
    AddBasics(AddFixedNode(root, "mode_basic", "Configuration basique"), app, view);
    AddAdvanced(AddFixedNode(root, "mode_avance", "Avancé"), app);
    AddFixedNode(AddFixedNode(root, "mode_operations", "Opérations"), "exportation", "Exportations");
    AddSystem(AddFixedNode(root, "mode_system", "Système"));
    // No template that GetViewTemplate returns names this node or the next one.
    AddFixedNode(root, "view_periphs", "Périphériques");
    AddFixedNode(root, "view_videos", "Vidéos");
}

std::string GetViewTemplate(ViewMode view, bool advanced)
{
    // The switch for the advanced mode has no effect on this view or on the running one; it is
    // read only further down, for the general view.
    if (view == ViewMode::Videos)
        return Show("listvideo", ShowRecorded("video"));
    // While the server runs, only exports, logs and statistics are offered, and the log comes
    // without its record settings, as these may not change now.
    if (view == ViewMode::Running)
        return Show("mode_operations", Show("exportation")) + Show("mode_system", Show("syslog") + Show("log") + Show("stats"));
    const std::string basic =
        Show("mode_basic", Show("listperiph", ShowDevices()) + Show("users", Show("user")) + Show("archivage") + Show("network"));
    // The advanced mode adds two things to the general view: the record settings of the log here,
    // and the analysis filters within ShowAdvanced.
    const std::string log = advanced ? ShowRecorded("log") : Show("log");
    return basic + ShowAdvanced(advanced) + Show("mode_system", Show("config") + Show("syslog") + log);
}

bool StandsForList(const CQVTreeObject& node)
{
    // Compares whole keys. Holding items is not enough to qualify: "users" and "listticket" have
    // children but are not in the table, so they give false.
    return std::ranges::count(kListKeys, node.GetKey()) != 0;
}
