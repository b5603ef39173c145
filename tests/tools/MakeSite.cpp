// Writes a configuration through the product's own classes, for tests, benchmarks and the demo, where the tovuserver beside this
// program will look for it. No part of the installed product.
#include "Alarm/QVAlarm.h"
#include "Alarm/QVFTPAlert.h"
#include "Analyse/QVBubbleFilterAnalyseThreshold.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "App/QVMyApp.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/Gates/QVPorteLogic.h"
#include "Automaton/Gates/QVPorteSequential.h"
#include "Automaton/QVAutomate.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Pipeline/QVVideoManager.h"
#include "Site/QVContact.h"
#include "Site/QVUserRights.h"
#include "System/IO/Files.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "Ticket/QVTicketCaisse.h"

#include <cstdio>
#include <regex>

namespace
{

// Goes to stderr when the options cannot be read, or when a till or a limited user is refused. The
// names and texts that it promises, such as "siren", "ALARM" or alarm_1.jpg, are set by the
// functions below, so a change there needs one here.
constexpr const char* kUsage =
    "usage: make-site --storage DIR --user NAME:PASSWORD --http-port N --rtsp-port N --native-port N\n"
    "                 [--mobile-port N] [--vision-port N] [--notify-port N] [--limited-user NAME:PASSWORD:RIGHT,...]\n"
    "                 [--monitor] [--continuous] [--no-decode] [--switch] [--pulse] [--ptz-selection] [--io-follower]\n"
    "                 [--own-parameters 0|1] [--audio-in] [--tcp-notify PORT] [--http-notify PORT] [--mail-alert PORT]\n"
    "                 [--ftp-alert PORT] [--ftp-clip] [--mail-centre PORT] [--xml-centre PORT] [--sia-centre PORT]\n"
    "                 [--sms-alert] [--alert-host HOST]\n"
    "                 [--till PROTOCOL:PORT|PROTOCOL:SERIAL-DEVICE]\n"
    "                 [--picture-folder DIR]\n"
    "                 --camera URL [--second-stream URL] | "
    "--device "
    "0xTYPE[/CODEC]=[USER:PASSWORD@]HOST:PORT[,STREAM-PORT] [...]\n"
    "A second stream is the RTSP camera's own, on the same host, and motion detection decodes it.\n"
    "A limited user has the rights named (live, consultation, exportation, ptz) on the first camera\n"
    "and on every point, and none elsewhere. A PTZ selection sends the first PTZ camera to its preset \"gate\"\n"
    "(pan 0.25, tilt -0.5, zoom 0.125) when the virtual input \"button\" rises. With --audio-in, each device (or ONVIF\n"
    "camera) whose model has a microphone gets its audio-in object, recorded. An I/O follower is a gate \"follower\"\n"
    "through which the first output of the first I/O module follows the first input of that module. A pulse is a\n"
    "virtual input \"bell\" that is not bistable, whose every rise toggles the virtual output \"chime\". An FTP camera\n"
    "(0x01070001) takes its pictures from the local folder of --picture-folder, and from none without it.\n"
    "The alerts go to 127.0.0.1, or to the host of --alert-host, when the virtual input \"switch\"\n"
    "rises: the TCP notification \"siren\" sends ALARM, the HTTP notification \"relay\" asks GET /relay?on=1, and the mail\n"
    "alert \"intrusion\" mails \"Intrusion\" from server@site.test to guard@site.test, and the FTP alert uploads the first\n"
    "camera's picture as alarm_1.jpg to the destination \"archive\", as the user camera with the password \"p@ss word\"\n"
    "(with --ftp-clip, its pictures of the event as one clip alarm_1.avi). With --sms-alert, the SMS alert \"texting\"\n"
    "sends \"Door open\", under the subject \"Intrusion\", to +33600000001 through the gateway of provider 3 (user site,\n"
    "password \"p@ss word\", sender Site), whose host and port are those of Setup.ini.\n"
    "The receiving centre \"centre\", which takes its events by mail (IMMIX, S number 77) through the mail server of\n"
    "--mail-centre, gets the event BA of zone 1 when the switch rises and BR when it falls; with --xml-centre it takes them\n"
    "as XML over TCP on that port instead, and with --sia-centre in SIA DC-09 frames (SIA-DCS, account 7C9).\n"
    "A till (0 raw text, 1 Strator, 2 Magic, 3 Tactic4$h, 4 Pharmagest) listens on the TCP port or reads the serial\n"
    "device; the first is named \"till 1\", the next \"till 2\", and their tickets are recorded.\n"
    "The TCP notification server listens on the notification port, and its input \"door\" rises at DOOR.\n";

// The receiving centres that a site may have, by the option that gives the port of their peer.
constexpr std::pair<std::string_view, AlarmType> kCentres[] = {
    {"--mail-centre", AlarmType::IMMIX}, {"--xml-centre", AlarmType::PFIG}, {"--sia-centre", AlarmType::SIA}};

// What the command line asks for, as text until a function below needs a number. The keys of the
// three maps are also the list of options that ReadOptions accepts by name, so a new option of
// these kinds starts with an entry here.
struct TSite
{
    // All of these are required: ReadOptions gives nothing while one is still empty.
    std::map<std::string, std::string> values{
        {"--storage", ""}, {"--user", ""}, {"--http-port", ""}, {"--rtsp-port", ""}, {"--native-port", ""}};
    std::map<std::string, bool> flags{{"--monitor", false},     {"--continuous", false},    {"--no-decode", false},
                                      {"--switch", false},      {"--ptz-selection", false}, {"--audio-in", false},
                                      {"--io-follower", false}, {"--pulse", false},         {"--ftp-clip", false},
                                      {"--sms-alert", false}};
    // Empty means not given, and what the option would set up is then left out or keeps its
    // default.
    std::map<std::string, std::string> optional{{"--mobile-port", ""}, {"--vision-port", ""},    {"--notify-port", ""},
                                                {"--tcp-notify", ""},  {"--http-notify", ""},    {"--mail-alert", ""},
                                                {"--ftp-alert", ""},   {"--mail-centre", ""},    {"--xml-centre", ""},
                                                {"--sia-centre", ""},  {"--picture-folder", ""}, {"--alert-host", ""}};
    std::vector<std::string> cameras;
    std::map<size_t, std::string> secondStreams; // by the camera's index
    std::vector<std::string> limitedUsers;
    std::vector<std::string> devices;
    std::vector<std::string> tills;
    std::optional<bool> ownParameters; // the devices' DEFAUT_PARAMS; their driver's default when not given
};

// Reads the arguments in one pass. Order matters for --second-stream, which belongs to the last
// --camera before it. An unknown option, a missing value or a required option left empty gives
// nothing. Cameras, devices, tills and limited users add up, while for the other options with a
// value the last one given wins.
std::optional<TSite> ReadOptions(int argc, char** argv)
{
    TSite site;
    for (int index = 1; index < argc; ++index)
    {
        const std::string option = argv[index];
        // Flags come first because they take no value, so one may be the last argument. For any
        // other option, the condition that tests for --camera also steps the index over the value,
        // and the branches after it use that same value.
        if (site.flags.contains(option))
            site.flags[option] = true;
        else if (index + 1 == argc)
            return std::nullopt;
        else if (const std::string value = FromNative(platform::NativeString(argv[++index])); option == "--camera")
            site.cameras.push_back(value);
        else if (option == "--second-stream" && !site.cameras.empty())
            site.secondStreams[site.cameras.size() - 1] = value;
        else if (option == "--device")
            site.devices.push_back(value);
        else if (option == "--till")
            site.tills.push_back(value);
        else if (option == "--limited-user")
            site.limitedUsers.push_back(value);
        else if (option == "--own-parameters" && (value == "0" || value == "1"))
            site.ownParameters = value == "1";
        else if (site.values.contains(option) || site.optional.contains(option))
            (site.values.contains(option) ? site.values : site.optional)[option] = value;
        else
            return std::nullopt;
    }
    const bool isWhole = std::ranges::none_of(site.values, [](const auto& entry) { return entry.second.empty(); });
    // AddUser splits the login at its colon, so one without a colon is refused here.
    return isWhole && site.values["--user"].find(':') != std::string::npos ? std::optional(site) : std::nullopt;
}

// It must answer now, because it is asked what it offers.
bool AddOnvifCamera(CQVListPeriphBasic& devices, const std::smatch& url, uint16_t port, bool audioIn)
{
    std::unique_ptr<CQVPeriphBasic> camera = devices.CreateByModel(BrandIndex::ONVIF, "");
    // Address, port and login have to be set before AutoDetect, which asks the camera with them.
    camera->SetAddress(url.str(4));
    camera->SetPort(port);
    // Group 2 matches only when the URL has a login, so the first argument tells whether there is
    // one.
    camera->SetCredentials(url[2].matched, url.str(2), url.str(3));
    if (!camera->AutoDetect())
        return false;
    // The list takes the camera over, so `camera` is empty from here on and only `added` may be
    // used.
    CQVPeriphBasic* added = devices.AddWithObjects(std::move(camera), true);
    if (CQVAudioBasic* audio = added && audioIn && added->GetDescriptor().HasAudioIn() ? added->CreateAudio() : nullptr)
    {
        // The camera is in the list by now, so its index is the size less one: the first gets
        // "cam0-audio".
        audio->SetName("cam" + std::to_string(devices.GetSize() - 1) + "-audio");
        audio->SetStored(true);
    }
    return added != nullptr;
}

// A virtual input "switch" that drives a virtual output "lamp", and the first relay of each device that has one.
CQVInputVirtual& AddSwitch(CQVAutomate& automaton, const CQVListPeriphBasic& devices)
{
    CQVInputVirtual* input = automaton.GetVirtualInputList().AddNew();
    CQVOutputVirtual* output = automaton.GetVirtualOutputs().AddNew();
    input->SetName("switch");
    output->SetName("lamp");
    output->SetLink(input);
    for (const auto& device : devices)
    {
        for (const auto& module : device->GetModuleIOList())
        {
            // The first output of each module follows the switch, so a device with two modules has
            // two such relays. The test for empty is needed, as front() of an empty list is
            // undefined.
            if (!module->GetOutputs().empty())
                module->GetOutputs().front()->SetLink(input);
        }
    }
    return *input;
}

// What an operator makes on the alert pages, for each port given: the channels that the switch sets off.
void AddAlerts(CQVMyApp& app, CQVIOBasic& trigger, TSite& site)
{
    const std::string host = site.optional["--alert-host"].empty() ? "127.0.0.1" : site.optional["--alert-host"];
    if (const std::string& port = site.optional["--tcp-notify"]; !port.empty())
    {
        CQVTCPNotifyOut& siren = *app.GetTCPNotifyClient().AddNew();
        siren.SetName("siren");
        siren.SetAddress(host);
        siren.SetPort(ParseUInt16(port));
        siren.SetMessage("ALARM");
        // The TCP and HTTP notifications have an I/O point of their own, which follows the switch
        // directly. The alerts by mail, SMS, FTP and receiving centre go through a gate instead,
        // which has to be added and listed before its input can be linked.
        siren.GetIO().SetLink(&trigger);
    }
    if (const std::string& port = site.optional["--http-notify"]; !port.empty())
    {
        CQVHTTPNotifyOut& relay = *app.GetHTTPNotifyClient().AddNew();
        relay.SetName("relay");
        relay.SetAddress(host);
        relay.SetPort(ParseUInt16(port));
        relay.SetRequest("/relay?on=1");
        relay.GetIO().SetLink(&trigger);
    }
    if (const std::string& port = site.optional["--mail-alert"]; !port.empty())
    {
        auto& mail = *FindModule<CQVMail>("CQVMail");
        mail.SetServer(host, ParseUInt16(port));
        mail.SetSender("Site", "server@site.test");
        CQVContact& guard = *app.GetContactList().AddNew();
        guard.SetName("guard");
        guard.SetMail("guard@site.test");
        // AddGate takes the gate over and gives it back as its base class. The cast holds because
        // the gate is the very one made on this line.
        auto& gate = static_cast<CQVPorteMAILALERT&>(*app.GetAutomate().AddGate(std::make_unique<CQVPorteMAILALERT>()));
        gate.SetName("intrusion");
        gate.SetSubject("Intrusion");
        gate.SetMessage("Door open");
        // The flags after the GUID choose the way to the contact: mail here, and SMS for the
        // contact "watch" below.
        gate.GetContactList() = {{guard.GetGUID(), true, false}};
        app.RefreshAll(); // the automaton links only the points that it lists
        app.GetAutomate().SetGateInputLink(gate, 0, &trigger);
    }
    if (site.flags["--sms-alert"])
    {
        auto& sms = *FindModule<CQVSMS>("CQVSMS");
        sms.SetProvider(3);
        sms.SetAuthentication("", "site", "p@ss word");
        sms.SetSender("Site");
        CQVContact& guard = *app.GetContactList().AddNew();
        guard.SetName("watch");
        guard.SetPhone("+33600000001");
        // The same class of gate as the mail alert; what makes it an SMS is the contact's phone
        // number and its second flag.
        auto& gate = static_cast<CQVPorteMAILALERT&>(*app.GetAutomate().AddGate(std::make_unique<CQVPorteMAILALERT>()));
        gate.SetName("texting");
        gate.SetSubject("Intrusion");
        gate.SetMessage("Door open");
        gate.GetContactList() = {{guard.GetGUID(), false, true}};
        app.RefreshAll();
        app.GetAutomate().SetGateInputLink(gate, 0, &trigger);
    }
    // Each option given makes a centre and a gate of its own, always named "centre" and "remote".
    // With two of the options, two centres share a name, and each gate finds its own by GUID.
    for (const auto& [option, type] : kCentres)
    {
        const std::string& port = site.optional[std::string(option)];
        if (port.empty())
            continue;
        CQVAlarm& centre = *app.GetAlarmList().AddNew();
        centre.SetName("centre");
        centre.SetType(type);
        centre.SetAddress(host);
        centre.SetPort(ParseUInt16(port));
        // The usage text gives the number 77 for the centre by mail and the account 7C9 for SIA;
        // both are set whatever the type is.
        centre.SetSNumber("77");
        centre.SetAccount("7C9");
        auto& gate = static_cast<CQVPorteTELEALERT&>(*app.GetAutomate().AddGate(std::make_unique<CQVPorteTELEALERT>()));
        gate.SetName("remote");
        gate.SetTime(0);
        gate.SetAlarm(centre.GetGUID());
        gate.GetAlarmEvent().SetZone("1");
        gate.GetAlarmEvent().SetSetCode("BA");
        gate.GetAlarmEvent().SetResetCode("BR");
        app.RefreshAll();
        app.GetAutomate().SetGateInputLink(gate, 0, &trigger);
    }
    app.RefreshAll(); // which lists the cameras
    // This alert uploads the picture of a camera, so on a site without one the option makes
    // nothing and is no error.
    if (const std::string& port = site.optional["--ftp-alert"]; !port.empty() && !app.GetVideoList().empty())
    {
        CQVFTPAlert& archive = *app.GetFTPAlertList().AddNew();
        archive.SetName("archive");
        archive.SetAddress(host);
        archive.SetPort(ParseUInt16(port));
        archive.SetUser("camera");
        archive.SetPassword("p@ss word");
        auto& gate = static_cast<CQVPorteFTPALERT&>(*app.GetAutomate().AddGate(std::make_unique<CQVPorteFTPALERT>()));
        gate.SetName("upload");
        gate.SetFTP(archive.GetGUID());
        gate.SetVideo(app.GetVideoList().front()->GetGUID());
        // The number of the picture takes the place of %i, as in the alarm_1.jpg of the usage
        // text.
        gate.GetCapture().filePattern = "alarm_%i";
        gate.GetCapture().makeVideo = site.flags["--ftp-clip"];
        app.RefreshAll();
        app.GetAutomate().SetGateInputLink(gate, 0, &trigger);
    }
}

// A gate of one input and one output, linked as the gate page links them; the automaton links only the points that it lists.
void AddGate(CQVMyApp& app, std::unique_ptr<CQVPorteBasic> kind, std::string_view name, CQVIOBasic* input, CQVIOBasic* output)
{
    // The caller makes the input and the output first, so that the one RefreshAll here lists them
    // together with the gate, before the two links.
    CQVAutomate& automaton = app.GetAutomate();
    CQVPorteBasic& gate = *automaton.AddGate(std::move(kind));
    gate.SetName(name);
    app.RefreshAll();
    automaton.SetGateInputLink(gate, 0, input);
    automaton.SetOutputLink(gate, 0, output);
}

// A push button: a pulse input that a client writes, and a toggle that turns its rises into a state that stays.
void AddPulse(CQVMyApp& app)
{
    CQVAutomate& automaton = app.GetAutomate();
    CQVInputVirtual& bell = *automaton.GetVirtualInputList().AddNew();
    bell.SetName("bell");
    // The input does not hold its state, so the gate has to: one rise turns "chime" on, and the
    // next turns it off again.
    bell.SetBistable(false);
    CQVOutputVirtual& chime = *automaton.GetVirtualOutputs().AddNew();
    chime.SetName("chime");
    AddGate(app, std::make_unique<CQVPorteBASCULE>(), "toggle", &bell, &chime);
}

// What an operator makes on the PTZ pages: a preset of the first camera that steers, and a selection that goes there on a rise.
bool AddPTZSelection(CQVMyApp& app)
{
    CQVListPeriphBasic& devices = app.GetDeviceList();
    // GetPTZ gives null for a device that cannot be steered, so the first one with a PTZ object is
    // taken. Without any, the function gives false before it has made anything.
    const auto camera = std::ranges::find_if(devices, [](const auto& device) { return device->GetPTZ() != nullptr; });
    if (camera == devices.end())
        return false;
    CQVPTZPosition& preset = *(*camera)->GetPTZ()->AddPosition(std::make_unique<CQVPTZPosition>());
    preset.SetName("gate");
    preset.SetPan(0.25F);
    preset.SetTilt(-0.5F);
    preset.SetZoom(0.125F);
    preset.SetValid(true);
    CQVInputVirtual& button = *app.GetAutomate().GetVirtualInputList().AddNew();
    button.SetName("button");
    // The preset has an I/O point of its own, which the gate drives as its output, so a rise of
    // "button" sends the camera there.
    AddGate(app, std::make_unique<CQVPortePTZSELECTION>(), "selection", &button, &preset.GetIO());
    return true;
}

// What an operator links on the gate page: an input of a device that drives one of its relays.
bool AddIOFollower(CQVMyApp& app)
{
    const std::vector<CQVModuleIOBasic*>& modules = app.GetModuleIOList();
    // Input and output come from the same module: one with inputs alone is passed over, even when
    // the next has outputs alone.
    const auto module = std::ranges::find_if(
        modules, [](const CQVModuleIOBasic* each) { return !each->GetInputs().empty() && !each->GetOutputs().empty(); });
    if (module == modules.end())
        return false;
    // The two points are read from the list before AddGate runs its RefreshAll, so nothing here
    // uses the list after that.
    AddGate(app, std::make_unique<CQVPorteOUI>(), "follower", (*module)->GetInputs().front(), (*module)->GetOutputs().front());
    return true;
}

// Groups: 1 scheme, 2 user, 3 password, 4 host, 5 port, 6 path with its slash. Login, port and
// path may be missing, so callers test groups 2, 5 and 6 for a match. The password runs to the
// last "@" before the path, so it may hold "@" and ":" but no "/".
const std::regex kUrl("(rtsp|http|onvif)://(?:([^:@/]*):([^/]*)@)?([^:/]+)(?::([0-9]+))?(/.*)?");

// The camera delivers it itself, so the server re-encodes nothing.
bool AddSecondStream(CQVPeriphHTTPRTSP& camera, const std::string& url)
{
    std::smatch parts;
    // The hosts are compared as text, so a name and the number it stands for count as different.
    // The camera must have its address by now. A login in this URL is not read; the camera keeps
    // its own.
    if (!std::regex_match(url, parts, kUrl) || parts[1] != "rtsp" || parts.str(4) != camera.GetAddress())
        return false;
    // The setters count streams in two ways: SetVideoPort and GetVideoSettings from 0, SetProtocol
    // and SetRequestUrl from 1. The second stream is thus 1 in the former and 2 in the latter. 554
    // is the standard port of RTSP.
    camera.SetVideoPort(1, parts[5].matched ? ParseUInt16(parts.str(5)) : 554);
    camera.SetProtocol(2, StreamProtocol::Rtsp);
    camera.SetRequestUrl(2, parts[6].matched ? parts.str(6) : "/");
    camera.GetVideoSettings(1).codec = kCodecH264;
    camera.SetUseSecondStream(true);
    // Overrides the value that AddCamera has set from `decode`, so it has to come after that.
    camera.SetRebuildSecondStream(false);
    return true;
}

// An RTSP or HTTP camera is set up from its URL alone, without AutoDetect, while an ONVIF one goes
// to AddOnvifCamera, which uses neither the second URL nor `decode`. When a URL does not fit, the
// function gives false before the device has entered the list.
bool AddCamera(CQVListPeriphBasic& devices, const std::string& url, const std::string& secondUrl, bool decode, bool audioIn)
{
    std::smatch parts;
    if (!std::regex_match(url, parts, kUrl))
        return false;
    const bool isRtsp = parts[1] == "rtsp";
    // Without a port in the URL, RTSP gets 554, and HTTP and ONVIF get 80.
    const uint16_t port = parts[5].matched ? ParseUInt16(parts.str(5)) : isRtsp ? 554 : 80;
    if (parts[1] == "onvif")
        return AddOnvifCamera(devices, parts, port, audioIn);
    // Taken before the device is added, so the first camera is "cam0".
    const std::string name = "cam" + std::to_string(devices.GetSize());

    std::unique_ptr<CQVPeriphBasic> device = devices.CreateByType(CQVPeriphHTTPRTSP::kType);
    // A reference to the object and not to its pointer, so it can still be used below, once the
    // list has taken the device over.
    auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(*device);
    camera.SetName(name);
    camera.SetAddress(parts.str(4));
    camera.SetCredentials(parts[2].matched, parts.str(2), parts.str(3));
    // The port of an RTSP URL is that of the stream alone, so the device keeps the port its driver
    // gave it. With HTTP, the one port serves both.
    camera.SetPort(isRtsp ? camera.GetPort() : port);
    camera.SetVideoPort(0, port);
    camera.SetProtocol(1, isRtsp ? StreamProtocol::Rtsp : StreamProtocol::Http);
    camera.SetRequestUrl(1, parts[6].matched ? parts.str(6) : "/");
    camera.GetVideoSettings(0).codec = isRtsp ? kCodecH264 : kCodecMJPEG;
    camera.SetRebuildSecondStream(decode);
    // Runs before the device is added, so a second stream that is refused leaves no half-made
    // camera in the list.
    if (!secondUrl.empty() && !AddSecondStream(camera, secondUrl))
        return false;
    devices.AddWithObjects(std::move(device), true);

    CQVVideoBasic& video = *camera.GetVideoList(0)->GetHead();
    video.SetName(name);
    video.SetStored(true);
    return true;
}

void ApplySettings(TServerSettings& settings, TSite& site)
{
    // Made absolute because the server may start in another folder than this program, where a
    // relative path would lead elsewhere.
    settings.storagePath = AbsolutePath(site.values["--storage"]);
    settings.http = {true, ParseUInt16(site.values["--http-port"])};
    settings.rtsp = {true, ParseUInt16(site.values["--rtsp-port"])};
    settings.realTime = {true, ParseUInt16(site.values["--native-port"])};
    // The option's presence is the switch. The port is written only when there is one, so a
    // service that stays off keeps the port it had.
    settings.mobile.active = !site.optional["--mobile-port"].empty();
    if (settings.mobile.active)
        settings.mobile.port = ParseUInt16(site.optional["--mobile-port"]);
    settings.visionV3.active = !site.optional["--vision-port"].empty();
    if (settings.visionV3.active)
        settings.visionV3.port = ParseUInt16(site.optional["--vision-port"]);
    // Only the switch is set here; main gives the port to the notification server itself.
    settings.notificationActive = !site.optional["--notify-port"].empty();
    settings.displayWizard = false;
    settings.checkUpdates = false;
    settings.startWithSession = false;
    settings.useMonitor = site.flags["--monitor"];
}

void AddUser(CQVMyApp& app, const std::string& login)
{
    CQVUserRights& user = *app.GetUserRightsList().AddNew();
    // The first colon divides, so "admin:a:b" is the user admin with the password "a:b".
    // ReadOptions has made sure that there is one.
    user.SetName(login.substr(0, login.find(':')));
    user.SetPassword(login.substr(login.find(':') + 1));
    // Rights are given object by object, for what the application lists at this moment. So main
    // calls this after everything else has been added; a camera added later would get no rights
    // here.
    for (const RT_COLLECTOR& object : app.GetCollectorList())
        user.SetRights(object.guid, TRights::All());
}

// NAME:PASSWORD:RIGHT,RIGHT... with the rights on the first camera, and those on I/O points alike.
bool AddLimitedUser(CQVMyApp& app, const std::string& description)
{
    static const std::map<std::string, Right> kRights{{"live", Right::LiveRead},
                                                      {"consultation", Right::Consultation},
                                                      {"exportation", Right::Exportation},
                                                      {"ptz", Right::PtzWrite}};
    // In "guard:pw:live,ptz" the colons are at 5 and 8, so the name is "guard", the password is
    // the 8 - 5 - 1 = 2 characters "pw", and the rights are live and ptz. Unlike that of --user,
    // this password cannot hold a colon.
    const size_t first = description.find(':');
    const size_t second = description.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    CQVUserRights& user = *app.GetUserRightsList().AddNew();
    user.SetName(description.substr(0, first));
    user.SetPassword(description.substr(first + 1, second - first - 1));
    std::vector<Right> rights;
    for (const std::string& name : SplitString(description.substr(second + 1), ","))
    {
        // The user is in the list already, but main ends on false without saving, so no user with
        // half the rights reaches the file.
        if (!kRights.contains(name))
            return false;
        rights.push_back(kRights.at(name));
    }
    const std::vector<RT_COLLECTOR> records = app.GetCollectorList();
    // The first record of the kind Video stands for the first camera; on a site without one this
    // is the end of the list.
    const auto camera = std::ranges::find(records, CollectorKind::Video, &RT_COLLECTOR::kind);
    for (const RT_COLLECTOR& object : records)
    {
        const bool isPoint = object.kind == CollectorKind::VirtualInput || object.kind == CollectorKind::Point;
        // The end of the list has no guid to read, so it is tested first. Without a camera, the
        // user has rights on the points alone.
        if (isPoint || (camera != records.end() && object.guid == camera->guid))
        {
            for (const Right right : rights)
                user.SetRight(object.guid, right, true);
        }
    }
    return true;
}

} // namespace

// The channels of a video server stream from the same port as the server, and are recorded.
void SetUpChannels(CQVListPeriphBasic& channels, const std::string& name, const std::string& codec,
                   std::optional<uint16_t> streamPort, std::optional<bool> ownParameters)
{
    for (const auto& channel : channels)
    {
        // An empty codec, like a port or a parameter choice that is not given, leaves the channel
        // as its driver made it.
        if (!codec.empty())
            channel->SetStreamCodec(0, codec);
        if (streamPort)
            for (const int stream : {0, 1})
                channel->SetVideoPort(stream, *streamPort);
        if (ownParameters)
            channel->SetDefaultParameters(*ownParameters);
        // Comes after the setters above, so that it works on the codec, ports and parameters just
        // set.
        channel->ApplySettings();
        if (CQVVideoBasic* video = channel->GetVideoList(0)->GetHead())
        {
            // Channel 3 of "dev0" is named "dev0-3".
            video->SetName(name + "-" + std::to_string(channel->GetChannelIndex()));
            video->SetStored(true);
        }
    }
}

// As an operator adds one from the catalogue: the driver of the type code, at the address, with the driver's own streams.
// The password may hold "@" and blanks: the host follows the last "@".
bool AddDevice(CQVListPeriphBasic& devices, const std::string& spec, std::optional<bool> ownParameters, bool decode, bool audioIn,
               const std::string& pictureFolder)
{
    // Groups: 1 type, 2 codec, 3 user, 4 password, 5 host, 6 port, 7 stream port. In
    // "0x01070001=host:21" only 1, 5 and 6 match, so there is no login, and codec and stream port
    // stay as the driver has them.
    static const std::regex kSpec("0x([0-9a-fA-F]{8})(?:/([^=]+))?=(?:([^:@]*):(.*)@)?([^:@,]+):([0-9]+)(?:,([0-9]+))?");
    std::smatch parts;
    if (!std::regex_match(spec, parts, kSpec))
        return false;
    // Eight hexadecimal digits always fit, so stoul cannot throw here. A type without a driver
    // ends at the test for null.
    std::unique_ptr<CQVPeriphBasic> device = devices.CreateByType(static_cast<PeriphType>(std::stoul(parts.str(1), nullptr, 16)));
    if (!device)
        return false;
    // The list holds the cameras too, and main adds those first: after two cameras, the first
    // device is "dev2".
    const std::string name = "dev" + std::to_string(devices.GetSize());
    device->SetName(name);
    device->SetAddress(parts.str(5));
    device->SetPort(ParseUInt16(parts.str(6)));
    device->SetCredentials(parts[3].matched, parts.str(3), parts.str(4));
    if (device->IsAutoDetecting() && !device->AutoDetect()) // as the operator's auto-configuration does; it chooses the ports
        return false;
    // After the detection, which chooses ports itself, so that a stream port from the command line
    // has the last word. It holds for both streams.
    if (parts[7].matched)
        for (const int stream : {0, 1})
            device->SetVideoPort(stream, ParseUInt16(parts.str(7)));
    if (ownParameters)
        device->SetDefaultParameters(*ownParameters);
    // Only ever switched off here: with `decode` the driver's own choice stays, while AddCamera
    // sets it either way.
    if (!decode)
        device->SetRebuildSecondStream(false);
    // The cast gives null for any other driver, and the folder is then left unused.
    if (auto* camera = dynamic_cast<CQVPeriphFTPCamera*>(device.get()))
        camera->GetFolderSettings().periodicFolder = pictureFolder;
    const std::string codec = parts.str(2);
    if (!codec.empty())
        device->SetStreamCodec(0, codec);
    // The device belongs to the list from here on and `device` is empty, so the rest works through
    // `added`.
    CQVPeriphBasic& added = *devices.AddWithObjects(std::move(device), true);
    if (CQVVideoBasic* video = added.GetVideoList(0)->GetHead())
    {
        video->SetName(name);
        video->SetStored(true);
    }
    if (CQVAudioBasic* audio = audioIn && added.GetDescriptor().HasAudioIn() ? added.CreateAudio() : nullptr)
    {
        audio->SetName(name + "-audio");
        audio->SetStored(true);
    }
    // Null for a device without channels. Those of a video server get the same codec, stream port
    // and parameters as the server itself.
    if (CQVListPeriphBasic* channels = added.GetChildList())
        SetUpChannels(*channels, name, codec, parts[7].matched ? std::optional(ParseUInt16(parts.str(7))) : std::nullopt,
                      ownParameters);
    return true;
}

bool AddTill(CQVListTicketCaisse& tills, std::string_view spec)
{
    // "1:4000" is protocol 1 on TCP port 4000, and "0:/dev/ttyS0" is protocol 0 on a serial
    // device. Without a colon, substr gives the whole text, and the test below refuses it.
    const size_t colon = spec.find(':');
    const std::string_view protocol = spec.substr(0, colon);
    if (colon == std::string_view::npos || protocol.size() != 1 || protocol[0] < '0' || protocol[0] > '4')
        return false;
    CQVTicketCaisse& till = *tills.AddNew();
    // The size already counts the new till, so the first is "till 1".
    till.SetName(Format("till %d", tills.GetSize()));
    till.SetProtocol(static_cast<TillProtocol>(protocol[0] - '0'));
    const std::string_view where = spec.substr(colon + 1);
    // all_of also holds for an empty text, so that is tested apart.
    if (std::ranges::all_of(where, IsAsciiDigit) && !where.empty())
        till.SetTCPPort(ParseUInt16(where));
    else
    {
        till.SetMode(TillMode::Serial);
        till.SetPortName(where);
    }
    return true;
}

// Settings come first, then the devices, then the alerts and gates that link to their points, and
// the users last, as their rights are given for the objects that exist by then. It ends with 0
// once the configuration is saved, 1 when a file or folder fails, and 2 for options that do not
// fit. A failure on the way ends it before anything is saved.
int main(int argc, char** argv)
{
    // Read before the application is made, so a mistake in the options leaves an earlier
    // configuration untouched.
    std::optional<TSite> site = ReadOptions(argc, argv);
    if (!site)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }

    CQVMyApp app;
    // With the earlier file and its ".old" companion gone, nothing of a former run is loaded, and
    // the result depends on the options of this run.
    for (const std::string suffix : {"", ".old"})
        RemoveFile(JoinPath(app.GetDataDirectory(), CQVMyApp::kConfigFileName) + suffix);
    if (!app.LoadConfigFile(app.GetDataDirectory(), CQVMyApp::kConfigFileName))
        return 1;

    ApplySettings(app.GetSettings(), *site);
    if (app.GetSettings().notificationActive)
    {
        app.GetTCPNotifyServer().SetPort(ParseUInt16(site->optional["--notify-port"]));
        CQVTCPNotifyIn& door = *app.GetTCPNotifyServer().AddNew();
        door.SetName("door");
        door.SetMessage("DOOR");
    }
    // Cameras come before devices, whatever their order on the command line, so the numbers in
    // their names can be foretold.
    for (size_t index = 0; index < site->cameras.size(); ++index)
    {
        // For a camera without a second stream, the lookup adds an empty text, which AddCamera
        // takes as none.
        if (!AddCamera(app.GetDeviceList(), site->cameras[index], site->secondStreams[index], !site->flags["--no-decode"],
                       site->flags["--audio-in"]))
        {
            std::fputs("make-site: a camera is rtsp://[user:password@]host:port/path or http://..., or onvif://... of one that "
                       "answers; its second stream is rtsp:// on the same host\n",
                       stderr);
            return 2;
        }
    }
    for (const std::string& spec : site->devices)
    {
        if (!AddDevice(app.GetDeviceList(), spec, site->ownParameters, !site->flags["--no-decode"], site->flags["--audio-in"],
                       site->optional["--picture-folder"]))
        {
            std::fputs("make-site: a device is 0xTYPE[/codec]=[user:password@]host:port[,stream-port] of a type that the server "
                       "knows\n",
                       stderr);
            return 2;
        }
    }
    for (const std::string& spec : site->tills)
    {
        if (!AddTill(app.GetTicketCaisseList(), spec))
        {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // The switch sets off every alert, so the alert options have an effect only together with
    // --switch. The devices are there by now, so that their relays can follow it.
    if (site->flags["--switch"])
        AddAlerts(app, AddSwitch(app.GetAutomate(), app.GetDeviceList()), *site);
    if (site->flags["--pulse"])
        AddPulse(app);
    if (site->flags["--ptz-selection"] && !AddPTZSelection(app))
    {
        std::fputs("make-site: a PTZ selection needs a camera that steers\n", stderr);
        return 2;
    }
    // Brings the modules of the devices into the list that AddIOFollower searches.
    app.RefreshAll();
    if (site->flags["--io-follower"] && !AddIOFollower(app))
    {
        std::fputs("make-site: an I/O follower needs a device with inputs and outputs\n", stderr);
        return 2;
    }
    for (const auto& filter : app.GetAnalyseFilterList())
    {
        // The list holds filters of several kinds, and the cast picks out the recorders. Without
        // --continuous they keep their own setting.
        if (auto* recorder = dynamic_cast<CQVBubbleFilterAnalyseRecorder*>(filter.get()); recorder && site->flags["--continuous"])
            recorder->SetStoreAll(true);
    }
    AddUser(app, site->values["--user"]);
    for (const std::string& limited : site->limitedUsers)
    {
        if (!AddLimitedUser(app, limited))
        {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    app.RefreshAll();

    // The folder is made first, and when that fails nothing is saved, so no configuration names a
    // folder that could not be made.
    if (MakeDirectoryPath(app.GetSettings().storagePath) && app.SaveConfig())
        return 0;
    std::fputs("make-site: the storage folder or the configuration cannot be written\n", stderr);
    return 1;
}
