#include "Alarm/QVFTPAlert.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "Periphs/PTZ/QVPTZRondeVCam.h"
#include "Site/QVCalendar.h"
#include "Site/QVContact.h"
#include "Site/QVPlaque.h"
#include "Site/QVUserRights.h"
#include "StoredCase.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "Ticket/QVTicketCaisse.h"
#include "support/App/TestApp.h"

// The key of every scrambled text, so that saving twice gives the same bytes.
extern "C" uint32_t __wrap__Z8Random32v()
{
    return 0;
}

namespace
{

// Points are made with new identifiers; fixed ones keep the bytes the same from one run to the next.
void FixPointGUIDs(CQVListTicketCaisse& tills)
{
    uint32_t next = 0;
    for (const auto& till : tills)
    {
        for (int index = 0; CQVIOTicketCaisse* point = till->GetIO(index); ++index)
            point->SetGUID({15, ++next});
    }
}

void FillTills(CQVListTicketCaisse& tills)
{
    CQVTicketCaisse& serial = *tills.AddNew();
    serial.SetGUID({11, 12});
    serial.SetName("Caisse é 1");
    serial.SetMode(TillMode::Serial);
    serial.SetPortName("ttyUSB1");
    serial.SetSerialParameters({.speed = 3'000'000'000U,
                                .dataBits = 7,
                                .stopBits = platform::StopBits::Two,
                                .parity = platform::Parity::Even,
                                .dtr = platform::LineControl::Off,
                                .rts = platform::LineControl::On});
    serial.SetStored(true);
    serial.GetStoreSettings() = {.useGlobal = false, .periodMinutes = 4'000'000'000U, .sizeMegabytes = 77, .path = "/var/é"};

    CQVTicketCaisse& tcp = *tills.AddNew();
    tcp.SetGUID({13, 14});
    tcp.SetName("Caisse 2");
    tcp.SetMode(TillMode::TCP);
    tcp.SetTCPPort(60'123);
    tcp.SetProtocol(TillProtocol::Magic);
    FixPointGUIDs(tills);
}

void FillContacts(CQVListContact& contacts)
{
    for (int i : {1, 2})
    {
        CQVContact& contact = *contacts.AddNew();
        contact.SetGUID({21, static_cast<uint32_t>(i)});
        contact.SetName("Dupré " + std::to_string(i));
        contact.SetFirstName("Zoé");
        contact.SetMail("zoe@example.org");
        contact.SetPhone("+33 1 23");
        contact.SetDescription("<garde & nuit>");
    }
}

void FillPlates(CQVListPlaque& lists)
{
    for (int i : {1, 2})
    {
        CQVPlaque& list = *lists.AddNew();
        list.SetGUID({31, static_cast<uint32_t>(i)});
        list.SetName("Liste " + std::to_string(i));
        list.AddPlate("AB-123-CD");
        list.AddPlate("ÉÉ-" + std::to_string(i));
    }
}

void FillUsers(CQVListUserRights& users)
{
    CQVUserRights& user = *users.AddNew();
    user.SetGUID({41, 1});
    user.SetName("anné");
    user.SetPassword("sésame");
    user.SetRight({42, 1}, Right::LiveRead, true);
    user.SetRight({42, 1}, Right::PtzWrite, true);
    user.SetRight({42, 2}, Right::Exportation, true);
    CQVUserRights& root = *users.AddNew();
    root.SetGUID({41, 2});
    root.SetName("root");
    root.SetRoot(true);
}

void FillCalendars(CQVListCalendar& calendars)
{
    CQVCalendar& calendar = *calendars.AddNew();
    calendar.SetGUID({51, 1});
    calendar.SetName("Semaine");
    calendar.AddRange({.start = 60, .duration = 120, .value = 1});
    calendar.AddRange({.start = 3'000, .duration = 30, .value = 2});
    calendar.GetIO().SetGUID({52, 1});
}

void FillMail(CQVMail& mail)
{
    mail.SetServer("smtp.example.org", 587);
    mail.SetAuthentication(true, "envoi", "mot dé passe");
    mail.SetSecurity(MailSecurity::StartTls);
    mail.SetSender("Serveur é", "serveur@example.org");
}

void FillSms(CQVSMS& sms)
{
    sms.SetProvider(2);
    sms.SetAuthentication("compte", "usager", "secrèt");
    sms.SetSender("+33 6 12");
}

void FillFtpAlert(CQVFTPAlert& alert)
{
    alert.SetGUID({61, 1});
    alert.SetName("Dépôt");
    alert.SetAddress("ftp.example.org");
    alert.SetPort(2'121);
    alert.SetUser("dépôt");
    alert.SetPassword("clé");
    alert.SetPath("/alertes/é");
    alert.SetCreatePath(true);
}

void FillPreset(CQVPTZPosition& preset)
{
    preset.SetGUID({71, 1});
    preset.SetName("Entrée");
    preset.SetValid(true);
    preset.SetPan(0.25F);
    preset.SetTilt(-0.5F);
    preset.SetZoom(1.75F);
    preset.SetID("preset-3");
    preset.SetIndex(3);
    preset.GetIO().SetGUID({71, 2});
}

void FillTour(CQVPTZRondeVCam& tour)
{
    static CQVPTZPosition preset; // the steps name it by its GUID
    FillPreset(preset);
    tour.SetGUID({72, 1});
    tour.SetName("Ronde");
    tour.SetDefault(true);
    tour.SetMaskMove(true);
    tour.GetIO().SetGUID({72, 2});
    for (const uint32_t time : {500U, 3'000'000'000U})
    {
        CQVPTZVideoPosition& step = *tour.Add(std::make_unique<CQVPTZVideoPosition>());
        step.SetPosition(&preset);
        step.SetTimeGoto(time);
        step.SetTimeView(time + 1);
        step.SetSpeed(-7);
    }
}

// Each notification and its point get GUIDs of their own, in `base`.
template <class List>
void FixNotificationGUIDs(List& list, uint64_t base)
{
    uint64_t next = 0;
    for (const auto& item : list)
    {
        item->SetGUID({base, ++next});
        item->GetIO().SetGUID({base, ++next});
    }
}

void FillHttpNotifications(CQVHTTPNotifyClient& outputs)
{
    CQVHTTPNotifyOut& output = *outputs.AddNew();
    output.SetName("Appel é");
    output.SetAddress("192.0.2.30");
    output.SetPort(8'080);
    output.SetMethod(CQVHTTPNotifyOut::Method::Post);
    output.SetRequest("/alarme?zone=1");
    output.SetContentType("text/plain");
    output.SetContent("porte ouverte");
    output.SetAuthentication(true, "usager", "clé");
    outputs.AddNew()->SetName("Vide");
    FixNotificationGUIDs(outputs, 81);
}

void FillTcpNotifications(CQVTCPNotifyClient& outputs)
{
    CQVTCPNotifyOut& output = *outputs.AddNew();
    output.SetName("Automate");
    output.SetAddress("192.0.2.31");
    output.SetPort(9'000);
    output.SetMessage("ALARME é\r\n");
    FixNotificationGUIDs(outputs, 82);
}

void FillTcpNotifyServer(CQVTCPNotifyServer& server)
{
    server.SetPort(9'001);
    for (const char* message : {"OUVERT", "FERMÉ"})
    {
        CQVTCPNotifyIn& input = *server.AddNew();
        input.SetName(message);
        input.SetMessage(message);
        input.SetClose(true);
    }
    FixNotificationGUIDs(server, 83);
}

std::vector<test::TStoredCase> Cases()
{
    return {test::MakeCase<CQVListTicketCaisse>("tills", FillTills),
            test::MakeCase<CQVListContact>("contacts", FillContacts),
            test::MakeCase<CQVListPlaque>("plates", FillPlates),
            test::MakeCase<CQVListUserRights>("users", FillUsers),
            test::MakeCase<CQVListCalendar>("calendars", FillCalendars),
            test::MakeCase<CQVMail>("mail", FillMail),
            test::MakeCase<CQVSMS>("sms", FillSms),
            test::MakeCase<CQVFTPAlert>("ftp-alert", FillFtpAlert),
            test::MakeCase<CQVPTZPosition>("ptz-preset", FillPreset),
            test::MakeCase<CQVPTZRondeVCam>("ptz-tour", FillTour),
            test::MakeCase<CQVHTTPNotifyClient>("http-notifications", FillHttpNotifications),
            test::MakeCase<CQVTCPNotifyClient>("tcp-notifications", FillTcpNotifications),
            test::MakeCase<CQVTCPNotifyServer>("tcp-notify-server", FillTcpNotifyServer)};
}

} // namespace

TEST(StoredSettings, AreTheBytesThatWereKeptAndReadBackTheSame)
{
    const test::TestApp app; // its own Setup.ini, so the signature key is the built-in one
    for (const test::TStoredCase& item : Cases())
        test::ExpectKeptAndReadBack(item);
}

// The mark that tells which program wrote a file.
TEST(StoredSettings, TheWritersMarkIsTheBytesThatWereKeptAndReadsBack)
{
    test::TestApp app;
    app.SetMinimalVersionUpdate(4, 11, 1, 2);
    const std::string tree = test::TreeFileBytes([&](CQVTVX& file) { app.WriteChecker(file); });
    const std::string xml = test::XmlFileBytes([&](CQVConfigFile& file) { app.WriteCheckerXml(file); });
    EXPECT_EQ(tree, test::SettingsFixture("writer.tvx", tree));
    EXPECT_EQ(xml, test::SettingsFixture("writer.xml", xml));

    CQVApp::TIdentity writer;
    ASSERT_TRUE(test::LoadTreeFileBytes(tree, [&](CQVTVX& file) { ASSERT_TRUE(CQVApp::ReadChecker(file, writer)); }));
    EXPECT_EQ(std::tuple(writer.identifier, writer.brand, writer.version.ToString(), writer.minimalVersionUpdate.ToString()),
              std::tuple(23, 0, "4.12.0.0", "4.11.1.2"));
}
