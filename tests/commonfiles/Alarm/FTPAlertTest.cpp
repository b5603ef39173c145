/*
 * Runs CQVFTPAlert against a Python FTP server, a simulated camera and a clock that the tests move
 * by hand, then checks the files on the server, the log and the journal. The fixture's request
 * handler hands out the current picture, Show changes it, and PlayEvent sends a fixed run of
 * pictures around a trigger. Uploads go on in the background, so tests that look at folders first
 * wait for a log line. FormatAlertName is tested alone, without the fixture.
 */
#include "Alarm/QVFTPAlert.h"
#include "System/QVTime.h"
#include "support/App/TestApp.h"
#include "support/Clips.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"

#include <filesystem>
#include <tuple>

using namespace std::chrono_literals;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace
{

constexpr uint64_t kFirstImageTime = UnixMsToFileTime(1'714'979'289'000); // 2024-05-06 07:08:09
constexpr CQVGUID kGate{1, 1};
constexpr CQVGUID kCamera{2, 1};

// Gives the bare names found directly in the folder, in no set order, so callers compare them
// unordered or expect none. A missing folder makes the iterator throw, which fails the test.
std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename());
    return names;
}

// The camera's pictures are stamped one minute apart, and change when the test says so.
class FTPAlert : public testing::Test
{
protected:
    FTPAlert()
    {
        app.SetRequestHandler([this](std::string_view name, void* parameters) {
            auto& image = *static_cast<TLiveImage*>(parameters);
            // The lock keeps the picture's time, its bytes and the request count in step with
            // Show. A request for another camera is also filled in and counted; only the result
            // turns it down.
            const std::lock_guard lock(mutex);
            image.time = kFirstImageTime + minute * kFileTimePerMinute;
            image.jpeg.SetData(AsBytes(jpeg));
            ++requests;
            return name == "GetLiveJpeg" && image.camera == kCamera;
        });
        // A constructor cannot use ASSERT, which returns from the function, so this is an EXPECT.
        // Waiting here keeps a first upload from failing just because the server is still
        // starting.
        EXPECT_TRUE(test::WaitForListener(port));
        destination.SetName("Hall");
        destination.SetAddress("127.0.0.1");
        destination.SetPort(port);
        destination.SetUser("camera");
        destination.SetPassword("p@ss word");
        destination.SetLocalDirectory(local.Path());
    }

    // The count is reset under the same lock as the picture changes, so only requests answered
    // with the new picture count. Waiting for a second one shows that the camera was asked again
    // after the new picture had been handed out.
    void Show(uint64_t picture)
    {
        {
            const std::lock_guard lock(mutex);
            minute = picture;
            requests = 0;
        }
        ASSERT_TRUE(test::WaitUntil([this] { return requests >= 2; }));
    }

    // Counts over the whole log of the test, so waiting for a text that was already logged needs a
    // higher count. The ASSERT leaves only this helper, not the test that calls it.
    void AwaitLogged(std::string_view text, size_t times = 1) const
    {
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count(text) >= times; })) << log.Text();
    }

    // Pictures 0 to 3, the trigger, then picture 4.
    void PlayEvent(const CQVFTPAlert::TCapture& capture)
    {
        // Picture 3, at 07:11:09, is the current one when the trigger comes. With 60'000 ms before
        // and after, the event therefore holds pictures 2, 3 and 4, from 07:10:09 to 07:12:09.
        destination.StartAlert(kGate, capture);
        for (const uint64_t picture : {0, 1, 2, 3})
            Show(picture);
        destination.TriggerAlert(kGate);
        AwaitLogged("new event");
        Show(4);
    }

    std::string jpeg = test::MakeJpeg(64, 48); // under the mutex once the alert has started
    std::mutex mutex;
    uint64_t minute = 0;
    // Atomic because the wait in Show reads it without the mutex.
    std::atomic<int> requests{0};
    test::TempDir root;
    test::TempDir local;
    // Members are built in this order and destroyed in reverse: the port and the root folder must
    // exist before the server that is started with them.
    const uint16_t port = test::FreePort();
    test::Child server{test::PythonPeer("ftp_server.py", {std::to_string(port), root.Path()})};
    test::TestApp app;
    test::LogCapture log{LogLevel::Info, "ftp"};
    platform::TestClock clock;
    // Declared last so that it is destroyed first, while the application, its handler's mutex and
    // picture, the log and the clock still exist.
    CQVFTPAlert destination;
};

TEST(AlertName, ExpandsItsCodesAndNeverMakesAPath)
{
    EXPECT_EQ(FormatAlertName("cam_#ESI_%3i", 7, kFirstImageTime), "cam_20240506_070809_007");
    // Piece by piece: "%%" and the unknown "%x" give nothing, "%3D" gives the day as 06 despite
    // its width, "/" and ":" become spaces, "%i" gives 12, and the lone "%" at the end is dropped.
    EXPECT_EQ(FormatAlertName("a%%b%x%3D/%i:%", 12, kFirstImageTime), "ab06 12 ");
    EXPECT_EQ(FormatAlertName("a%5", 1, kFirstImageTime), "a");
    EXPECT_NE(FormatAlertName("..", 1, kFirstImageTime), "..");
}

TEST_F(FTPAlert, UploadsThePicturesAroundTheEventWithTheLatestSettings)
{
    // The second StartAlert for the same gate, in PlayEvent, must replace this one: its camera,
    // folder and file name are the ones that count.
    destination.StartAlert(kGate, {{2, 2}, 0, 0, 0, false, "old", "old"});
    PlayEvent({kCamera, 60'000, 60'000, 0, false, "hall_%2i", ""});
    AwaitLogged("disconnect");
    EXPECT_THAT(ListFolder(root.Path("hall_01")),
                UnorderedElementsAre("20240506_071009_1.jpg", "20240506_071109_2.jpg", "20240506_071209_3.jpg"));
    EXPECT_TRUE(test::ReadFile(root.Path("hall_01/20240506_071209_3.jpg")) == jpeg);
}

TEST_F(FTPAlert, UploadsWhatItHoldsAsAClipWhenTheCameraFallsSilent)
{
    PlayEvent({kCamera, 120'000, 600'000, 0, true, "", "clip_%m"});
    // Picture 4 is only one minute into the ten that follow the trigger, and no later picture
    // comes to close the event. The clock alone must end it, five seconds past the 600.
    clock.Advance(605s);
    AwaitLogged("disconnect");
    // The clip holds pictures 1 to 4, as 120'000 ms before picture 3 reaches back to 07:09:09.
    // They span 180 seconds, and 180 / 4 frames gives 45 seconds a frame, hence the rate 1/45.
    EXPECT_EQ(test::Probe(test::ReadFile(root.Path("clip_09.avi")), "stream=codec_name,avg_frame_rate,nb_frames"),
              "mjpeg,1/45,4\n");
    EXPECT_THAT(ListFolder(local.Path()), IsEmpty());
}

TEST_F(FTPAlert, LeavesNoClipAfterARefusedLoginAndServesTheNextEvent)
{
    destination.SetPassword("wrong");
    PlayEvent({kCamera, 0, 0, 0, true, "", "clip"});
    AwaitLogged("connection failed");
    EXPECT_THAT(ListFolder(local.Path()), IsEmpty());
    ASSERT_TRUE(test::WaitUntil([&] { return !app.GetJournal().empty(); }));
    EXPECT_EQ(app.GetJournal()[0].comment,
              "Alerte non transmise (FTP) : Hall -> 127.0.0.1:" + std::to_string(port) + " : refusée");
    EXPECT_FALSE(log.Contains("tried again"));

    // The alert is not started again: the new password must serve the next event of the alert
    // already running.
    destination.SetPassword("p@ss word");
    Show(5);
    destination.TriggerAlert(kGate);
    AwaitLogged("put file ok");
    EXPECT_EQ(test::Probe(test::ReadFile(root.Path("clip.avi")), "stream=codec_name"), "mjpeg\n");
}

// A server that refuses some of the pictures for good: an event is lost only when it took none of them.
TEST_F(FTPAlert, LosesAnEventOnlyWhenTheServerTookNoneOfItsPictures)
{
    const struct
    {
        const char* refused;
        std::vector<std::string> taken;
    } cases[]{{"*_2.jpg", {"e_1.jpg", "e_3.jpg"}}, {"*.jpg", {}}};
    for (const auto& [refused, taken] : cases)
    {
        SCOPED_TRACE(refused);
        // The folder is declared before the server that writes in it, so the server is ended
        // first.
        const test::TempDir folder;
        const uint16_t refusing = test::FreePort();
        const test::Child strict(
            test::PythonPeer("ftp_server.py", {std::to_string(refusing), folder.Path(), "--refuse", refused}));
        ASSERT_TRUE(test::WaitForListener(refusing));
        destination.SetPort(refusing);
        destination.StopAlerts();
        // The log runs on through both cases, so each waits for one line more than before. The
        // same count serves for "disconnect" because each event here ends with one.
        const size_t events = log.Count("new event");
        destination.StartAlert(kGate, {kCamera, 60'000, 60'000, 0, false, "", "e_%i"});
        for (const uint64_t picture : {0, 1, 2, 3})
            Show(picture);
        destination.TriggerAlert(kGate);
        AwaitLogged("new event", events + 1);
        Show(4);
        AwaitLogged("disconnect", events + 1);
        EXPECT_THAT(ListFolder(folder.Path()), testing::UnorderedElementsAreArray(taken));
    }
    // Two events give a single record: the one that left e_1 and e_3 on the server counts as sent,
    // and only the one with no picture taken is lost.
    ASSERT_TRUE(test::WaitUntil([&] { return !app.GetJournal().empty(); }));
    EXPECT_THAT(app.GetJournal(),
                testing::ElementsAre(testing::Field(&test::TestApp::JournalRecord::comment,
                                                    testing::StartsWith("Alerte non transmise (FTP) : Hall -> 127.0.0.1:"))));
    EXPECT_EQ(log.Count("'Hall' dropped : refused"), 1u);
    EXPECT_FALSE(log.Contains("tried again"));
}

// The server is down when the event ends.
class FTPAlertRetry : public FTPAlert
{
protected:
    FTPAlertRetry() { destination.SetPort(downPort); }

    void StartServer() { back.emplace(test::PythonPeer("ftp_server.py", {std::to_string(downPort), root.Path()})); }

    // Nothing listens here until StartServer is called; the fixture's own server runs on another
    // port.
    const uint16_t downPort = test::FreePort();
    std::optional<test::Child> back;
};

TEST_F(FTPAlertRetry, UploadsTheEventOnceWhenTheServerIsBack)
{
    PlayEvent({kCamera, 60'000, 60'000, 0, false, "hall_%2i", ""});
    AwaitLogged("tried again");
    StartServer();
    ASSERT_TRUE(test::WaitForListener(downPort));
    // Retries follow the test clock, so the next attempt comes only when it is moved.
    clock.Advance(2s);
    AwaitLogged("disconnect");
    EXPECT_THAT(ListFolder(root.Path("hall_01")),
                UnorderedElementsAre("20240506_071009_1.jpg", "20240506_071109_2.jpg", "20240506_071209_3.jpg"));
    // One line for each of the three pictures: the failed attempt must not make any of them go
    // twice.
    EXPECT_EQ(log.Count("put file \""), 3u);
    EXPECT_TRUE(app.GetJournal().empty());
}

// The warning and the record come once the job's thread has ended, from the job's own members, as its destination destroys it:
// for an event whose upload waits for the server, and for one whose pictures are still being collected.
TEST_F(FTPAlertRetry, NamesTheEventThatItStillHoldsWhenItIsStopped)
{
    // Picture 4 comes 60'000 ms after the trigger. That completes the first event, whose upload
    // then fails and waits, but leaves the second with nine minutes still to collect.
    const std::pair<const char*, int32_t> cases[]{{"uploading", 60'000}, {"collecting", 600'000}};
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        const auto& [name, postMs] = cases[index];
        SCOPED_TRACE(name);
        PlayEvent({kCamera, 60'000, postMs, 0, false, "hall_%2i", ""});
        if (postMs == 60'000)
            AwaitLogged("tried again");
        EXPECT_EQ(log.Count("unsent"), index);
        destination.StopAlerts();
        // Read without waiting: the warning and the record must both be there when StopAlerts
        // returns.
        EXPECT_EQ(log.Count("'Hall' stopped with an event unsent : 'Hall' (1)"), index + 1);
        ASSERT_EQ(app.GetJournal().size(), index + 1);
        EXPECT_EQ(std::tuple(app.GetJournal()[index].subCategory, app.GetJournal()[index].comment),
                  std::tuple("FTP", "Alertes non transmises, arrêt (FTP) : 1 : Hall (1)"));
    }
}

TEST_F(FTPAlertRetry, GivesUpAfterTenMinutesAndServesTheNextEvent)
{
    PlayEvent({kCamera, 0, 0, 0, true, "", "clip"});
    AwaitLogged("tried again");
    clock.Advance(9min);
    AwaitLogged("tried again", 2);
    EXPECT_TRUE(app.GetJournal().empty());
    // Nine minutes and 61 seconds make 601 seconds, just past the limit of 600; at nine minutes
    // the event was still being retried.
    clock.Advance(61s);
    AwaitLogged("'Hall' dropped : peer unreachable for 10 minutes");
    EXPECT_EQ(app.GetJournal().size(), 1u);

    StartServer();
    ASSERT_TRUE(test::WaitForListener(downPort));
    Show(5);
    destination.TriggerAlert(kGate);
    AwaitLogged("put file ok");
    // A single frame shows that the clip holds the new event alone, with nothing left from the
    // dropped one.
    EXPECT_EQ(test::Probe(test::ReadFile(root.Path("clip.avi")), "stream=codec_name,nb_frames"), "mjpeg,1\n");
}

// A local folder that takes no file, as a full disk does: the event stays in hand, and the server hears of it only once its clip
// is made; said once an event, and lost after ten minutes with its reason.
TEST_F(FTPAlert, KeepsAnEventWhoseClipTheLocalFolderRefusesUntilItTakesIt)
{
    // The folder does not exist yet, so no clip can be written in it until the test creates it.
    const std::string folder = local.Path("gone");
    destination.SetLocalDirectory(folder);
    PlayEvent({kCamera, 0, 0, 0, true, "", "clip"});
    AwaitLogged("tried again");
    clock.Advance(2s);
    AwaitLogged("tried again", 2);
    EXPECT_EQ(log.Count("'Hall' cannot write the clip of its event in '" + folder + "' : it is kept and tried again"), 1u);
    EXPECT_FALSE(log.Contains("connection to"));

    ASSERT_TRUE(std::filesystem::create_directory(folder));
    clock.Advance(3s);
    AwaitLogged("put file ok");
    EXPECT_EQ(test::Probe(test::ReadFile(root.Path("clip.avi")), "stream=codec_name,nb_frames"), "mjpeg,1\n");
    EXPECT_THAT(ListFolder(folder), IsEmpty());
    EXPECT_TRUE(app.GetJournal().empty());
}

TEST_F(FTPAlert, GivesUpAnEventWhoseClipTheLocalFolderNeverTakesAfterTenMinutes)
{
    destination.SetLocalDirectory(local.Path("gone"));
    PlayEvent({kCamera, 0, 0, 0, true, "", "clip"});
    AwaitLogged("tried again");
    clock.Advance(9min);
    AwaitLogged("tried again", 2);
    clock.Advance(61s);
    AwaitLogged("'Hall' dropped : peer unreachable for 10 minutes (AVI)");
    ASSERT_EQ(app.GetJournal().size(), 1u);
    // The "(AVI)" at the end sets this loss apart from one caused by a server that does not
    // answer: here no connection was even tried.
    EXPECT_EQ(app.GetJournal()[0].comment,
              "Alerte non transmise (FTP) : Hall -> 127.0.0.1:" + std::to_string(port) + " : injoignable 10 min (AVI)");
    EXPECT_FALSE(log.Contains("connection to"));
}

// No attempt can make a clip of pictures that none decodes: the event is said lost for what it is, at once, and the server never
// hears of it; the next event, whose pictures decode, is sent.
TEST_F(FTPAlert, DropsAtOnceAnEventWhoseClipNoPictureCanBegin)
{
    // No lock is needed yet, as the alert starts only in PlayEvent; the later change is made under
    // the mutex because pictures are being requested by then.
    jpeg = "not a picture";
    PlayEvent({kCamera, 0, 0, 0, true, "", "clip"});
    AwaitLogged("'Hall' drops its event : none of its");
    EXPECT_EQ(log.Count("error make avi file"), 1u);
    EXPECT_FALSE(log.Contains("tried again"));
    EXPECT_FALSE(log.Contains("cannot write the clip"));
    EXPECT_FALSE(log.Contains("connection to"));
    EXPECT_THAT(ListFolder(local.Path()), IsEmpty());

    {
        const std::lock_guard lock(mutex);
        jpeg = test::MakeJpeg(64, 48);
    }
    Show(5);
    destination.TriggerAlert(kGate);
    AwaitLogged("new event", 2);
    Show(6);
    AwaitLogged("put file ok");
    EXPECT_THAT(test::Probe(test::ReadFile(root.Path("clip.avi")), "stream=codec_name"), testing::StartsWith("mjpeg"));
}

TEST_F(FTPAlert, StopsWhileTheServerSaysNothing)
{
    const test::TcpListener listener;
    destination.SetPort(listener.Port());
    destination.StartAlert(kGate, {kCamera, 0, 0, 0, false, "", ""});
    destination.TriggerAlert(kGate);
    // Accept returns once the upload has connected, so the stop comes while the job waits for a
    // greeting. The peer stays in scope to keep the connection open and silent.
    const test::TcpPeer silent = listener.Accept();
    destination.StopAlerts();
    // A trigger after the stop must be harmless, though its alert is no longer running.
    destination.TriggerAlert(kGate);
    EXPECT_TRUE(log.Contains("connection failed"));
}

} // namespace
