/*
 * Runs the whole server against simulated neighbours: an RTSP camera, mail and FTP servers, an
 * alarm centre and plain TCP sockets. The tests set up the application first, call StartServer,
 * and then wait with WaitUntil, because frames, rates and alerts come from work that goes on after
 * the start has returned. They cover recording, the handling of ports that are taken or shared,
 * storage that is wrong or full, and the way from a notification to its alerts. One flag shared
 * with the decoder's wrapper lets a test hold back all decoding.
 */
#include "Alarm/QVAlarm.h"
#include "App/QVAppStatus.h"
#include "AppFixture.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/QVPortManager.h"
#include "Notification/QVTCPNotifyServer.h"
#include "Pipeline/QVVideoManager.h"
#include "Site/QVContact.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/Text/Format.h"
#include "Ticket/QVTicketCaisse.h"
#include "support/Child.h"
#include "support/LogCapture.h"
#include "support/MailServer.h"
#include "support/NetworkNamespace.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mount.h>

using testing::HasSubstr;

namespace
{

// Read by the wrapper of avcodec_send_packet below: while it is true, each call into the decoder
// waits.
std::atomic<bool> g_decoderIsHeld{false};

bool HasFileEndingIn(const std::string& folder, std::string_view ending)
{
    return std::ranges::any_of(std::filesystem::recursive_directory_iterator(folder),
                               [&](const auto& entry) { return entry.path().string().ends_with(ending); });
}

class Server : public AppFixture
{
protected:
    // A test that an assertion ends early would otherwise leave the decoder's thread waiting for
    // good.
    void TearDown() override { ReleaseDecoder(); }

    static void ReleaseDecoder()
    {
        // The value changes before the notification, since a woken thread looks at it again and
        // would go back to sleep on true.
        g_decoderIsHeld = false;
        g_decoderIsHeld.notify_all();
    }

    // A live JPEG needs a decoded picture, so this tells whether the decoder has got through,
    // whatever the recording does.
    bool HasLivePicture(CQVGUID camera) const
    {
        TLiveImage image;
        image.camera = camera;
        return m_app->Request(kGetLiveJpeg, &image);
    }

    CQVTicketCaisse& AddTill(const std::string& name, uint16_t port) const
    {
        CQVTicketCaisse& till = *m_app->GetTicketCaisseList().AddNew();
        till.SetName(name);
        till.SetMode(TillMode::TCP);
        till.SetTCPPort(port);
        return till;
    }

    // Every one of the camera's next frames must reach its store.
    void ExpectRecording(CQVGUID camera, size_t count) const
    {
        const DistributorPtr source = m_app->FindVideo(camera)->GetDistributor();
        std::vector<CQVGUID> frames;
        // The cursor lives outside the wait, so each pass goes on where the last one ended. The
        // inner loop drains all that is there and may overshoot: with 98 frames of 100 read and 5
        // more waiting, 103 are checked.
        CQVRingCursor cursor;
        ASSERT_TRUE(test::WaitUntil([&] {
            for (CQVBubble frame; source->ReadNext(frame, cursor);)
                frames.push_back(frame.GetGUID());
            return frames.size() >= count;
        }));
        const auto store = m_app->GetStoreManager().FindStore(camera);
        CQVBubbleDistributor found(0, 0);
        // A frame reaches the store some time after the distributor, so each one is waited for. A
        // failed assertion ends this helper only, and the calling test goes on.
        for (const CQVGUID frame : frames)
            ASSERT_TRUE(test::WaitUntil([&] { return store->PushByGUID(frame, found); }));
    }
};

} // namespace

// With the linker's --wrap option, calls to avcodec_send_packet go to the __wrap_ function, and
// the __real_ name leads to the library's own. C linkage keeps both names as the linker expects
// them, and plain pointers stand for FFmpeg's types.
extern "C" int __real_avcodec_send_packet(void* context, const void* packet);

extern "C" int __wrap_avcodec_send_packet(void* context, const void* packet)
{
    g_decoderIsHeld.wait(true);
    return __real_avcodec_send_packet(context, packet);
}

TEST_F(Server, EveryFrameIsRecordedWhileTheDecoderStandsStill)
{
    const test::RtspCamera source;
    const CQVGUID camera = AddCamera("gate", source.Port());
    // Held before the start, so that not even the first packet is decoded.
    g_decoderIsHeld = true;
    ASSERT_TRUE(m_app->StartServer().Succeeded());

    ExpectRecording(camera, 100);
    // Shows that the decoder did stand still while the 100 frames were stored; without this the
    // test could pass with the hold out of effect.
    EXPECT_FALSE(HasLivePicture(camera));

    ReleaseDecoder();
    EXPECT_TRUE(test::WaitUntil([&] { return HasLivePicture(camera); }));
}

// /streams.xml declares UTF-8, so the Windows-1252 names go in their UTF-8 form: "€" is not the control character U+0080.
TEST_F(Server, TheStreamListGivesNamesInUtf8)
{
    const std::string name = "Entrée 5 € l'œuf… Š";
    AddCamera(name);
    CQVUserRights& user = *m_app->GetUserRightsList().AddNew();
    user.SetName("ann");
    user.SetPassword("pw");
    // Rights are given object by object to what the list holds now, which is why the camera is
    // added before.
    for (const RT_COLLECTOR& object : m_app->GetCollectorList())
        user.SetRights(object.guid, TRights::All());
    ASSERT_TRUE(m_app->StartServer().Succeeded());

    const std::string url = "http://127.0.0.1:" + std::to_string(m_app->GetSettings().http.port) + "/streams.xml";
    // With -f an HTTP error gives an exit code other than 0, and --noproxy keeps a proxy set in
    // the environment out of the way.
    const test::RunResult answer = test::RunProgram({"curl", "-sSf", "--noproxy", "*", "-u", "ann:pw", url});
    ASSERT_EQ(answer.exitCode, 0);
    // The expected name gets a line end to match the one that xmllint prints.
    EXPECT_EQ(test::RunProgram({"xmllint", "--xpath", "//name/text()", "-"}, answer.output).output,
              test::RunProgram({"iconv", "-f", "CP1252", "-t", "UTF-8"}, name + "\n").output);
}

TEST_F(Server, ARefreshDoesNotEndTheRecordingAndTheFiguresFollowIt)
{
    const test::RtspCamera source;
    const CQVGUID camera = AddCamera("gate", source.Port());
    // Nothing listens on this port, so the second camera has a stream that must not count as
    // receiving.
    AddCamera("absent", test::FreePort());
    ASSERT_TRUE(m_app->StartServer().Succeeded());
    // The refresh comes while the server runs, and the frames are counted only after it, so a
    // recording that it had ended would not reach 30.
    m_app->RefreshAll();
    ExpectRecording(camera, 30);

    const CQVAppStatus& status = m_app->GetAppStatus();
    EXPECT_TRUE(test::WaitUntil([&] { return status.GetRates().devicesIn > 0 && status.GetRates().diskWrite > 0; }));
    // The states are in the order in which the cameras were added: 0 is "gate" and 1 is "absent".
    EXPECT_TRUE(test::WaitUntil([&] { return status.GetStreamStates().at(0).state == FluxState::Receiving; }));
    EXPECT_NE(status.GetStreamStates().at(1).state, FluxState::Receiving);
}

// The error names the port and who holds it, and the ports that were taken before the busy one are let go again.
TEST_F(Server, EachBusyPortHasItsErrorAndLeavesTheServerStopped)
{
    TServerSettings& settings = m_app->GetSettings();
    const test::TcpListener other;
    // The busy port is held by this very process, so its own pid has to appear among the holders.
    const std::string us = Format("(pid %d)", getpid());
    const std::pair<TListenerSettings*, ServerError> cases[] = {{&settings.visionV3, ServerError::VisionV3Port},
                                                                {&settings.mobile, ServerError::MobilePort},
                                                                {&settings.http, ServerError::HttpPort},
                                                                {&settings.realTime, ServerError::RealTimePort},
                                                                {&settings.rtsp, ServerError::RtspPort}};
    for (const auto& [listener, error] : cases)
    {
        // One listener at a time is switched on and given the busy port, and its former settings
        // come back before the ports are checked.
        const TListenerSettings former = std::exchange(*listener, {true, other.Port()});
        const TServerStart start = m_app->StartServer();
        EXPECT_EQ(start.error, error);
        EXPECT_EQ(start.port, other.Port());
        EXPECT_THAT(start.holders, HasSubstr(us));
        EXPECT_THAT(start.GetMessage(), HasSubstr(Format(" %d", other.Port())));
        EXPECT_FALSE(m_app->IsRunning());
        *listener = former;
        for (const auto& [free, _] : cases)
        {
            // Passes over listeners that are off and the one of this round; each other port must
            // be free again after the failed start.
            EXPECT_TRUE(!free->active || free == listener || CQVPortManager::IsTCPPortFree(free->port)) << free->port;
        }
    }
    // The notification server has its port outside TListenerSettings, so it cannot be a row of the
    // table above.
    settings.notificationActive = true;
    m_app->GetTCPNotifyServer().SetPort(other.Port());
    EXPECT_EQ(m_app->StartServer().error, ServerError::NotificationPort);

    // Its port is still the busy one, but a listener that is off asks for no port, so the start
    // succeeds.
    settings.notificationActive = false;
    EXPECT_TRUE(m_app->StartServer().Succeeded());
}

// Every listener holds its port from before the first stage, so that nothing that the devices or anybody else open meanwhile
// can take it; and a start that fails on its storage lets the ports go.
TEST_F(Server, TheListenersHoldTheirPortsFromBeforeTheFirstStage)
{
    TServerSettings& settings = m_app->GetSettings();
    settings.visionV3 = {true, test::FreePort()};
    settings.rtsp.active = true;
    settings.notificationActive = true;
    m_app->GetTCPNotifyServer().SetPort(test::FreePort());
    const CQVTicketCaisse& till = AddTill("Caisse", test::FreePort());
    const std::vector<uint16_t> ports{settings.http.port,     settings.mobile.port,   m_app->GetTCPNotifyServer().GetPort(),
                                      settings.realTime.port, settings.visionV3.port, settings.rtsp.port,
                                      till.GetTCPPort()};
    std::vector<test::TcpListener> outsiders;
    TServerProgress progress;
    // Called from within StartServer. The first status tries to take every port as an outsider
    // would; later ones find the list filled and do nothing.
    progress.onStatus = [&](const std::string&) {
        if (outsiders.empty())
        {
            for (const uint16_t port : ports)
                outsiders.push_back(test::TcpListener::OnPort(port));
        }
    };
    const std::string storage = std::exchange(settings.storagePath, m_folder.Path("missing"));
    EXPECT_EQ(m_app->StartServer(progress).error, ServerError::Storage);
    // No status was given: a missing storage folder ends the start before its first stage. The
    // list is therefore still empty for the second start, which needs that.
    EXPECT_TRUE(outsiders.empty());
    for (const uint16_t port : ports)
        EXPECT_TRUE(CQVPortManager::IsTCPPortFree(port)) << port;

    settings.storagePath = storage;
    ASSERT_TRUE(m_app->StartServer(progress).Succeeded());
    // Makes sure that the callback ran, since the loop below would otherwise compare nothing.
    ASSERT_EQ(outsiders.size(), ports.size());
    for (size_t index = 0; index < ports.size(); ++index)
    {
        // OnPort gives a listener with port 0 when it cannot have the one asked for, so 0 means
        // that the server held it already. The connection then shows that the server also listens
        // there.
        EXPECT_EQ(outsiders[index].Port(), 0) << ports[index];
        EXPECT_TRUE(test::TcpPeer::ConnectTo(ports[index]).IsOpen()) << ports[index];
    }
}

// A till's port that another program holds stops neither the start nor the other tills: it is said once, with who holds it, and
// the till listens once the port is free.
TEST_F(Server, ABusyTillPortIsSaidWithItsHolderAndTheTillListensOnceItIsFree)
{
    // A port of the tests' own range, since one that the kernel gave could go to another program's connection once it is let go.
    std::optional<test::TcpListener> holder(test::TcpListener::OnPort(test::FreePort()));
    const CQVTicketCaisse& busy = AddTill("Caisse 1", holder->Port());
    const CQVTicketCaisse& free = AddTill("Caisse 2", test::FreePort());
    const test::LogCapture log(LogLevel::Warning);
    ASSERT_TRUE(m_app->StartServer().Succeeded());
    EXPECT_TRUE(test::TcpPeer::ConnectTo(free.GetTCPPort()).IsOpen());
    EXPECT_TRUE(test::TcpPeer::ConnectTo(m_app->GetSettings().http.port).IsOpen());
    const std::string said = Format("till 'Caisse 1' : tcp port %d is in use by ", busy.GetTCPPort());
    // The holder is the test program itself, named by its short name and its pid.
    EXPECT_THAT(log.Text(), HasSubstr(said + Format("%s (pid %d)", program_invocation_short_name, getpid()))) << log.Text();

    holder.reset();
    ASSERT_TRUE(test::WaitUntil([&] {
        return log.Contains(Format("till 'Caisse 1' : port '%d' open again", busy.GetTCPPort()));
    })) << log.Text();
    EXPECT_TRUE(test::TcpPeer::ConnectTo(busy.GetTCPPort()).IsOpen());
    // Two lines in all, one for the busy port and one for its opening: attempts in between must
    // not be logged each time.
    EXPECT_EQ(log.Count("till 'Caisse 1' : "), 2U) << log.Text();
    EXPECT_EQ(log.Count("till 'Caisse 2' : "), 0U) << log.Text();
}

// Two of the server's own listeners on one port, as an imported configuration may have them: the later one takes the next port
// that is free, past one that another program holds, and that is said once, with both.
TEST_F(Server, OfTwoListenersOnOnePortTheLaterOneMovesToTheNextFreePort)
{
    TServerSettings& settings = m_app->GetSettings();
    CQVTCPNotifyServer& notification = m_app->GetTCPNotifyServer();
    settings.visionV3 = {true, test::FreePort()};
    settings.rtsp.active = true;
    settings.notificationActive = true;
    notification.SetPort(test::FreePort());
    struct Listener
    {
        std::string name;
        std::function<uint16_t()> get;
        std::function<void(uint16_t)> set;
    };
    // The lambdas reach the setting itself and not a copy, so get shows a port that the server has
    // changed. They hold only as long as the application is not launched anew.
    const auto of = [](std::string name, uint16_t& port) {
        return Listener{std::move(name), [&port] { return port; }, [&port](uint16_t value) { port = value; }};
    };
    const Listener notifier{"the TCP notification server", [&] { return notification.GetPort(); },
                            [&](uint16_t port) { notification.SetPort(port); }};
    const std::pair<Listener, Listener> cases[] = {
        {of("the mobile server", settings.mobile.port), of("the vision V3 server", settings.visionV3.port)},
        {of("the web server", settings.http.port), of("the RTSP server", settings.rtsp.port)},
        {of("the web server", settings.http.port), notifier}};
    // In each pair the first keeps the shared port and the second has to move, so the order within
    // a pair is part of what is checked.
    for (const auto& [earlier, later] : cases)
    {
        const uint16_t shared = test::FreePort(4);
        // Takes the next port, so that the search has one to pass over: with 5000 shared and 5001
        // held here, the later listener ends on 5002.
        const test::TcpListener outsider = test::TcpListener::OnPort(shared + 1);
        ASSERT_NE(outsider.Port(), 0);
        const uint16_t formerEarlier = earlier.get();
        const uint16_t formerLater = later.get();
        earlier.set(shared);
        later.set(shared);

        const test::LogCapture log(LogLevel::Warning);
        ASSERT_TRUE(m_app->StartServer().Succeeded()) << later.name;
        EXPECT_EQ(earlier.get(), shared);
        EXPECT_EQ(later.get(), shared + 2);
        EXPECT_TRUE(test::TcpPeer::ConnectTo(shared).IsOpen());
        EXPECT_TRUE(test::TcpPeer::ConnectTo(shared + 2).IsOpen());
        // Stopped within the round, since the next one changes the ports again and needs a fresh
        // start.
        m_app->StopServer();
        EXPECT_EQ(log.Count("have the port"), 1U) << log.Text();
        EXPECT_TRUE(log.Contains(Format("%s and %s have the port %d : %s listens on %d", later.name.c_str(), earlier.name.c_str(),
                                        shared, later.name.c_str(), shared + 2)))
            << log.Text();
        // The move was written into the settings, so the former ports have to be put back, or they
        // would carry over into the next pair.
        earlier.set(formerEarlier);
        later.set(formerLater);
    }
}

// Only a storage folder that is not set, or is no folder, keeps the server down; one that refuses writes is a fault that the
// server reports, and it records once the folder takes writes.
TEST_F(Server, AFullStorageFolderIsAFaultAndNoReasonToStayDown)
{
    TServerSettings& settings = m_app->GetSettings();
    const std::string storage = settings.storagePath;
    const std::string file = m_folder.Path("a file");
    std::ofstream(file) << "no folder";
    // A folder that is not set, one that does not exist, and a path that leads to a plain file.
    for (const std::string& wrong : {std::string(), m_folder.Path("missing"), file})
    {
        settings.storagePath = wrong;
        EXPECT_EQ(m_app->StartServer().error, ServerError::Storage) << wrong;
        EXPECT_FALSE(m_app->IsRunning());
    }
    settings.storagePath = storage;
    // A small file system of its own can be filled without filling the machine's disk. Where it
    // cannot be mounted, the rest of the test is left out.
    if (!test::InOwnNetwork("mount -t tmpfs -o size=2m tmpfs " + storage))
        return;

    const test::RtspCamera source;
    const CQVGUID camera = AddCamera("gate", source.Port());
    const std::string ballast = storage + "/ballast";
    {
        std::ofstream file(ballast, std::ios::binary);
        const std::vector<char> block(64 * 1024);
        // Writes blocks of 64 KiB until one fails, after 32 at the most in 2 MiB. The flush after
        // each block makes a full disk show at once and not stay hidden in the stream's buffer.
        while (file.write(block.data(), static_cast<std::streamsize>(block.size())) && file.flush())
        {
        }
    }
    const test::LogCapture log;
    ASSERT_TRUE(m_app->StartServer().Succeeded());
    // Error 28 is ENOSPC on Linux, no space left on the device.
    EXPECT_TRUE(log.Contains("storage folder '" + storage + "' cannot be written : error 28"));
    // The live picture must come although nothing can be stored, and the failing writes must be
    // reported meanwhile.
    EXPECT_TRUE(test::WaitUntil([&] { return HasLivePicture(camera); }));
    EXPECT_TRUE(test::WaitUntil([&] { return m_app->GetStoreManager().IsWriteFailing(); }));

    // Room is made while the server runs: the recording has to take up again without a restart,
    // and the fault has to clear.
    std::filesystem::remove(ballast);
    ExpectRecording(camera, 30);
    EXPECT_TRUE(test::WaitUntil([&] { return !m_app->GetStoreManager().IsWriteFailing(); }));
    m_app->StopServer();
    // The server is stopped before this. MNT_DETACH takes the mount away even if a file on it is
    // still open.
    umount2(storage.c_str(), MNT_DETACH);
}

TEST_F(Server, ANotificationEndsInAMailAnAlarmAndAnUpload)
{
    const test::RtspCamera source;
    const test::MailServer mailServer;
    const test::TcpListener centre;
    const test::TempDir uploads;
    const uint16_t ftpPort = test::FreePort();
    // The FTP server is a process of its own and needs time to open its port, hence the wait
    // before anything else is set up.
    const test::Child ftpServer(test::PythonPeer("ftp_server.py", {std::to_string(ftpPort), uploads.Path()}));
    ASSERT_TRUE(test::WaitForListener(ftpPort));

    const CQVGUID camera = AddCamera("gate", source.Port());
    m_app->GetSettings().notificationActive = true;
    m_app->GetTCPNotifyServer().SetPort(test::FreePort());
    CQVTCPNotifyIn& door = *m_app->GetTCPNotifyServer().AddNew();
    door.SetMessage("door open");

    FindModule<CQVMail>("CQVMail")->SetServer("127.0.0.1", mailServer.Port());
    CQVContact& guard = *m_app->GetContactList().AddNew();
    guard.SetMail("guard@example.org");
    auto& mail = AddGate<CQVPorteMAILALERT>();
    mail.SetTime(0);
    mail.SetVideo(camera);
    mail.SetSubject("Intruder");
    mail.GetContactList() = {{guard.GetGUID(), true, false}};

    CQVAlarm& link = *m_app->GetAlarmList().AddNew();
    link.SetType(AlarmType::SIA);
    link.SetAddress("127.0.0.1");
    link.SetPort(centre.Port());
    link.SetAccount("7C9");
    auto& alarm = AddGate<CQVPorteTELEALERT>();
    alarm.SetTime(0);
    alarm.SetAlarm(link.GetGUID());
    alarm.GetAlarmEvent().SetSetCode("BA");

    CQVFTPAlert& destination = *m_app->GetFTPAlertList().AddNew();
    destination.SetAddress("127.0.0.1");
    destination.SetPort(ftpPort);
    destination.SetUser("camera");
    destination.SetPassword("p@ss word");
    auto& upload = AddGate<CQVPorteFTPALERT>();
    upload.SetTime(0);
    upload.SetVideo(camera);
    upload.SetFTP(destination.GetGUID());

    m_app->RefreshAll();
    // Input 0 of each of the three gates is fed by the same door, so one message sets off the
    // mail, the alarm and the upload.
    for (const auto& gate : m_app->GetAutomate().GetGateList())
        m_app->GetAutomate().SetGateInputLink(*gate, 0, &door.GetIO());
    // Takes the whole set-up through the file as well. The references taken above belong to the
    // objects before the launch, so nothing below uses them.
    SaveAndRelaunch();
    ASSERT_TRUE(m_app->StartServer().Succeeded());
    // The mail and the upload are tied to the camera, so the door is opened only once it gives a
    // picture.
    ASSERT_TRUE(test::WaitUntil([&] { return HasLivePicture(camera); }));

    // A loaded machine may see too little of one pulse, so the door opens until something comes of it.
    const test::TcpPeer sensor = test::TcpPeer::ConnectTo(m_app->GetTCPNotifyServer().GetPort());
    // Each pass of the wait sends the message again, until the first mail has come.
    ASSERT_TRUE(test::WaitUntil([&] { return sensor.Send("door open") && mailServer.HasMail(1); }));
    EXPECT_THAT(mailServer.Read(1, "envelope"), HasSubstr("guard@example.org"));
    EXPECT_THAT(mailServer.Read(1, "subject"), HasSubstr("Intruder"));
    // The centre has been listening since the beginning of the test, so a connection made during
    // the wait for the mail is still there to be accepted.
    EXPECT_THAT(centre.Accept().ReceiveUntil("\r"), HasSubstr("BA"));
    // Looks for the ending at any depth, so neither the name nor the folder of the uploaded file
    // is laid down here.
    EXPECT_TRUE(test::WaitUntil([&] { return HasFileEndingIn(uploads.Path(), ".avi"); }));
}
