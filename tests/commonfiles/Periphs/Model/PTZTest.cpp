/*
 * Runs PTZ managers against a test camera and looks at what they order and where the frames go.
 * One fixture steps a recording manager by hand on a frozen clock: After moves the time, takes one
 * step and returns the orders, Push feeds a frame, and Published reads what reached a video. The
 * other fixture plays the camera on a loopback port, where Serve takes the HTTP requests and
 * answers them in the order in which they come.
 */
#include "Periphs/Drivers/HolderModules.h"
#include "Periphs/PTZ/QVPTZHTTP.h"
#include "TestDrivers.h"
#include "support/App/TestApp.h"
#include "support/Bubbles/Bubbles.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"
#include "support/Wait.h"

namespace
{

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Writes down what the camera is told.
class RecordingManager : public CQVPTZBasic
{
public:
    // Hands the orders over and leaves the list empty, so a test sees just those given since it
    // last asked.
    std::vector<std::string> TakeOrders() { return std::exchange(m_orders, {}); }

private:
    void OnMove(const TPTZMove& move, const CQVVideoBasic*) override { m_orders.push_back(Format("move %d", move.x)); }
    void OnGoto(const CQVPTZPosition& preset, int, const CQVVideoBasic*, PTZReply) override
    {
        m_orders.push_back(preset.GetName());
    }

    // Reports pan 7 for whatever preset is read, a value that no test sets, so finding it in a
    // preset proves that the position was read.
    bool OnReadPosition(CQVPTZPosition& preset, const CQVVideoBasic*) override
    {
        preset.SetPan(7);
        preset.SetValid(true);
        return true;
    }

    std::vector<std::string> m_orders;
};

// The test takes the manager's steps itself, on a clock that stands still between them.
class PTZTour : public testing::Test
{
protected:
    PTZTour()
    {
        m_camera.ChooseDefaultSettings();
        m_camera.ApplySettings();
    }

    // The manager owns the preset and the raw pointer merely refers to it. It is marked valid by
    // hand, because a tour passes over a preset that is not.
    CQVPTZVideoPosition& AddStep(const char* name)
    {
        CQVPTZPosition* preset = m_ptz.AddPosition(std::make_unique<CQVPTZPosition>());
        preset->SetName(name);
        preset->SetValid(true);
        return *m_ptz.AddStep(preset);
    }

    // The time moves before the step, so the step sees the new time; After(0) takes a step without
    // any time passing.
    std::vector<std::string> After(int milliseconds)
    {
        m_clock.Advance(std::chrono::milliseconds(milliseconds));
        m_ptz.ThreadStep();
        return m_ptz.TakeOrders();
    }

    void Push(int64_t number, bool key)
    {
        // A start code and an H.264 NAL header: 0x65 is a slice of a key frame, 0x41 one of a
        // frame that depends on others. The number becomes the timestamp by which Published tells
        // the frames apart.
        const uint8_t frame[] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41), 0x88};
        m_camera.Video().PushH264({}, frame, number);
        m_ptz.ThreadStep();
    }

    static std::vector<int64_t> Published(const CQVVideoBasic& video)
    {
        std::vector<int64_t> numbers;
        for (const CQVBubble& frame : test::ReadAll(*video.GetDistributor()))
        {
            EXPECT_EQ(frame.GetSourceGUID(), video.GetGUID());
            numbers.push_back(frame.GetTimestamp());
        }
        return numbers;
    }

    // Declared first, so the time already stands still when the camera and its manager are built.
    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    TestCamera m_camera;
    // The camera owns the manager. It is attached here, before the constructor's body applies the
    // settings, and the reference is dead once the PTZ list is cleared.
    RecordingManager& m_ptz = static_cast<RecordingManager&>(*m_camera.Attach(std::make_unique<RecordingManager>()));
};

TEST_F(PTZTour, KeepsItsOrderAndItsTimesAndYieldsToTheOperator)
{
    m_ptz.SetMode(PTZMode::GuardTour);
    AddStep("door").SetTimeView(3000);
    CQVPTZPosition* yard = AddStep("yard").GetPosition();
    EXPECT_THAT(After(0), ElementsAre("door"));
    EXPECT_THAT(After(1000), ElementsAre());
    EXPECT_THAT(After(2999), ElementsAre());
    // The 3000 ms run from the step at 1000 ms, not from the order at 0: at 3999 ms nothing
    // happens, and at 4000 ms the tour goes on.
    EXPECT_THAT(After(1), ElementsAre("yard"));
    EXPECT_EQ(yard->GetIO().GetRawValue(), 1);

    // The speed 250 is held at 100. The tour then waits 5000 ms and returns to the yard, where it
    // was interrupted, rather than going on to the door.
    m_ptz.Move(PTZMoveKind::Continuous, 250, 0, 0);
    EXPECT_THAT(After(4999), ElementsAre("move 100"));
    EXPECT_THAT(After(1), ElementsAre("yard"));
    After(1000);
    EXPECT_THAT(After(1000), ElementsAre("door"));
    EXPECT_EQ(yard->GetIO().GetRawValue(), 0);

    // Removing a preset takes its step out of the tour too, which leaves the door.
    m_ptz.RemovePosition(yard);
    EXPECT_EQ(m_ptz.GetCurrentTour()->GetSize(), 1);
    m_ptz.SetMode(PTZMode::Manual);
    EXPECT_THAT(After(60'000), ElementsAre());
    EXPECT_TRUE(m_ptz.IsConnected()) << "silence is no loss of connection";
}

// A preset whose position was never read cannot be gone to: the tour passes over it, and the log says so once.
TEST_F(PTZTour, PassesOverAPresetOfUnknownPositionAndSaysSoOnce)
{
    const test::LogCapture log(LogLevel::Warning);
    m_ptz.SetMode(PTZMode::GuardTour);
    AddStep("door");
    AddStep("yard").GetPosition()->SetValid(false);
    std::vector<std::string> orders = After(0);
    for (int second = 0; second < 8; ++second)
        std::ranges::copy(After(1000), std::back_inserter(orders));
    EXPECT_THAT(orders, ElementsAre("door", "door", "door")); // at 0, 4 and 8 s
    EXPECT_EQ(log.Count("passes over the preset \"yard\""), 1U);
}

TEST_F(PTZTour, ADeletedTourLeavesTheDefaultOneCurrent)
{
    m_ptz.SetMode(PTZMode::GuardTour);
    CQVPTZRondeVCam* first = m_ptz.GetCurrentTour();
    EXPECT_TRUE(first->GetDefault());
    CQVPTZRondeVCam* second = m_ptz.GetTourList().AddNew();
    m_ptz.SelectTour(second);
    ASSERT_EQ(m_ptz.GetCurrentTour(), second);
    // The removed tour was the current one, so the manager must fall back on another; a pointer to
    // the second tour may no longer be used.
    m_ptz.RemoveTour(second);
    EXPECT_EQ(m_ptz.GetCurrentTour(), first);
    EXPECT_EQ(m_ptz.GetTourList().GetSize(), 1);
}

TEST_F(PTZTour, AMaskedMoveEndsAtAKeyFrame)
{
    m_ptz.SetMode(PTZMode::GuardTour);
    m_ptz.GetCurrentTour()->SetMaskMove(true);
    AddStep("door");
    After(0);
    // A key frame, but the camera is still on its way, so it is dropped. Frame 2 comes after the
    // arrival and is dropped too, since a decoder cannot start on it; frame 3 opens the stream
    // again.
    Push(1, true);
    After(1000);
    Push(2, false);
    Push(3, true);
    Push(4, false);
    EXPECT_THAT(Published(m_camera.Video()), ElementsAre(3, 4));
}

TEST_F(PTZTour, EachVirtualCameraGetsOnlyItsOwnFrames)
{
    m_ptz.SetMode(PTZMode::VirtualCameras);
    m_ptz.SetSaveVCamPos(true);
    CQVPTZVideoPosition& doorStep = AddStep("door");
    CQVVideoBasic& door = *doorStep.GetVideo();
    CQVVideoBasic& yard = *AddStep("yard").GetVideo();
    // Frame 3 goes in when the clock stands at 1 s and is read at 8 s, so it must not have grown
    // too old by then.
    door.GetDistributor()->SetMaxAge(0);
    EXPECT_EQ(yard.GetName(), "VCAM - yard");

    After(0);
    Push(1, true); // on the way
    After(1000);
    Push(2, false);
    Push(3, true);
    Push(4, false);
    After(1000);
    Push(5, true); // on the way
    After(1000);
    Push(6, true);

    // The yard is current, so a move meant for the door's video first sends the camera back to the
    // door. After 5000 ms the tour takes up the yard, and the position read meanwhile, pan 7, is
    // kept in the door's preset.
    m_ptz.Move(PTZMoveKind::Relative, 5, 0, 0, &door);
    EXPECT_THAT(After(0), ElementsAre("door", "move 5"));
    Push(7, true);
    EXPECT_THAT(After(5000), ElementsAre("yard"));
    EXPECT_EQ(doorStep.GetPosition()->GetPan(), 7);
    EXPECT_THAT(Published(door), ElementsAre(3, 4, 7));
    EXPECT_THAT(Published(yard), ElementsAre(6));
    EXPECT_THAT(Published(m_camera.Video()), ElementsAre());

    // The step takes its video along: the camera's own stream and the yard's remain.
    m_ptz.RemoveStep(&doorStep);
    EXPECT_EQ(m_camera.GetVideoList(0)->GetSize(), 2);
}

// Where a frame goes follows the manager's mode however it changes: set, loaded with the settings, or gone with the manager,
// also for a stream that the device gains later.
TEST_F(PTZTour, FramesGoWhereTheCurrentModeSendsThem)
{
    // Unlike Push, it takes no step of the manager, so the change of mode alone has to redirect
    // the frames.
    const auto push = [](CQVVideoBasic& video, int64_t number) {
        const uint8_t frame[] = {0, 0, 0, 1, 0x65, 0x88};
        video.PushH264({}, frame, number);
    };
    // Goes through the settings and not through SetMode, since loading is a second way for the
    // mode to change.
    const auto load = [&](PTZMode mode) {
        CQVTVX tree;
        tree.AddInt("MODE", static_cast<int>(mode));
        SettingsArchive archive(tree, SettingsArchive::Direction::Load);
        m_ptz.Exchange(archive);
    };

    CQVVideoBasic& video = m_camera.Video();
    m_ptz.SetMode(PTZMode::VirtualCameras);
    push(video, 1);
    m_ptz.SetMode(PTZMode::Manual);
    push(video, 2);
    load(PTZMode::VirtualCameras);
    push(video, 3);
    load(PTZMode::GuardTour);
    push(video, 4);
    m_ptz.SetMode(PTZMode::VirtualCameras);
    // With the manager gone, frame 5 must come out at the camera's own video again, although the
    // last mode was VirtualCameras.
    m_camera.ClearPTZList();
    push(video, 5);
    EXPECT_THAT(Published(video), ElementsAre(2, 4, 5));

    m_camera.Attach(std::make_unique<RecordingManager>())->SetMode(PTZMode::VirtualCameras);
    // Attached after the mode was set, so the device has to pass the rule on to a new stream.
    CQVVideoBasic& later = *m_camera.Attach(std::make_unique<CQVVideoBasic>(), 1);
    push(later, 6);
    EXPECT_THAT(Published(later), ElementsAre());
}

TEST_F(PTZTour, VirtualCamerasMirrorTheOnlyStreamThatRuns)
{
    m_ptz.SetMode(PTZMode::VirtualCameras);
    CQVVideoBasic& door = *AddStep("door").GetVideo();
    m_camera.StartDevice();
    EXPECT_TRUE(test::WaitUntil([&] {
        m_camera.Video().SetConnected(true);
        return door.IsConnected() && door.IsStarted();
    }));
    m_camera.StopDevice();
    EXPECT_FALSE(door.IsConnected() || door.IsStarted());
}

// Whoever owns a device's object ends it by its own Stop: a PTZ manager stops the preview stream that it started, and a module
// that only holds its points journals no stop of a stream that never ran.
TEST(DeviceObjectLifetime, DeleteEndsAPTZManagerAndAHolderModuleByTheirOwnStop)
{
    TestCamera camera;
    camera.ChooseDefaultSettings();
    camera.ApplySettings();

    // Held by its base class on purpose: once a base destructor runs, a virtual call no longer
    // reaches the derived class, so the derived Stop must have run before that.
    std::unique_ptr<CQVFluxBasic> manager = std::make_unique<RecordingManager>();
    manager->SetDevice(&camera);
    static_cast<CQVPTZBasic&>(*manager).StartWithVideo(&camera.Video());
    ASSERT_TRUE(manager->IsStarted() && camera.Video().IsStarted());
    manager.reset();
    EXPECT_FALSE(camera.Video().IsStarted());

    // Started after the first half, so the stop of the preview stream does not show up in this
    // text.
    const test::LogCapture log;
    std::unique_ptr<CQVFluxBasic> module = std::make_unique<CQVModuleIOSonyG6>();
    module->SetDevice(&camera);
    ASSERT_TRUE(module->Start());
    module.reset();
    const std::string text = log.Text();
    // Shows that the capture did hear the module, without which the missing stop message below
    // would prove nothing.
    EXPECT_THAT(text, HasSubstr("are not read nor driven"));
    EXPECT_THAT(text, testing::Not(HasSubstr("stop stream"))) << text;
}

TEST_F(PTZTour, AViewIsAimedEachTimeItsStreamComesBack)
{
    m_ptz.SetMode(PTZMode::Views);
    AddStep("left").SetVideo(&m_camera.Video());
    for (int connection = 0; connection < 2; ++connection)
    {
        m_camera.Video().SetConnected(false);
        EXPECT_THAT(After(100), ElementsAre());
        m_camera.Video().SetConnected(true);
        // One order for each connection: the next step, with the stream still up, gives none.
        EXPECT_THAT(After(100), ElementsAre("left"));
        EXPECT_THAT(After(100), ElementsAre());
    }
}

TEST_F(PTZTour, EveryStepThatLostItsStreamIsDropped)
{
    m_ptz.SetMode(PTZMode::GuardTour);
    // Two neighbours lose their stream at once, which catches a loop that skips the step after a
    // removed one. The third never had this stream and stays.
    AddStep("a").SetVideo(&m_camera.Video());
    AddStep("b").SetVideo(&m_camera.Video());
    AddStep("c");
    m_camera.GetVideoList(0)->Clear();
    m_ptz.CheckTours();
    EXPECT_EQ(m_ptz.GetCurrentTour()->GetSize(), 1);
}

class PTZOverHttp : public testing::Test
{
protected:
    PTZOverHttp()
    {
        m_camera.SetAddress("127.0.0.1");
        m_camera.SetPort(m_listener.Port());
        m_camera.SetCredentials(true, "admin", "secret");
    }

    // Serves one connection for one request: the peer is closed when this returns, so the next
    // call waits for a new connection.
    std::string Serve(std::string_view reply = kOk)
    {
        const test::TcpPeer peer = m_listener.Accept();
        std::string request = peer.ReceiveHeader();
        peer.Send(reply);
        return request;
    }

    static constexpr std::string_view kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    platform::TestClock m_clock{platform::TestClock::Mode::Frozen}; // a loaded machine must not make replies late
    test::TcpListener m_listener;
    TestCamera m_camera;
};

TEST_F(PTZOverHttp, StoresPresetsInTheCameraAndAnswersADigestChallenge)
{
    CQVPTZBasic& ptz = *m_camera.CreatePTZ();
    m_camera.StartDevice();
    auto preset = std::make_unique<CQVPTZPosition>();
    preset->SetName("door");
    // Valid before the camera has answered, as no reply has been served yet.
    EXPECT_TRUE(ptz.AddPosition(std::move(preset))->IsValid());
    // The first request is refused with a challenge, and the manager repeats it with credentials.
    // Storing then takes two requests, a removal by name before the set.
    Serve("HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nContent-Length: 0\r\n\r\n");
    EXPECT_THAT(Serve(), testing::AllOf(StartsWith("GET /remove?door "), HasSubstr("Authorization: Digest")));
    EXPECT_THAT(Serve(), StartsWith("GET /set?door "));
}

TEST_F(PTZOverHttp, ACallerLearnsWhetherTheCameraTookAPreset)
{
    CQVPTZBasic& ptz = *m_camera.CreatePTZ();
    m_camera.StartDevice();
    auto made = std::make_unique<CQVPTZPosition>();
    made->SetName("door");
    CQVPTZPosition* preset = ptz.AddPosition(std::move(made));
    // Answers the removal and the set that AddPosition causes, so that the next request to arrive
    // is the call of the preset.
    Serve();
    Serve();
    const auto call = [&](std::string_view reply) {
        PTZAwaitedReply awaited;
        // Has to return before the reply exists, because this same thread plays the camera in the
        // line after it.
        ptz.CallPreset(preset, awaited.TakeReply());
        EXPECT_THAT(Serve(reply), StartsWith("GET /goto?door "));
        return awaited.Wait(60'000);
    };
    const TPTZOutcome refused = call("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(refused.verdict, PTZVerdict::Refused);
    EXPECT_EQ(refused.reason, "HTTP 403");
    EXPECT_EQ(call(kOk).verdict, PTZVerdict::Done);

    m_camera.StopDevice(); // a request that the driver lets go is no refusal
    PTZAwaitedReply dropped;
    ptz.CallPreset(preset, dropped.TakeReply());
    EXPECT_EQ(dropped.Wait(60'000).verdict, PTZVerdict::Unknown);
}

TEST_F(PTZOverHttp, ASlowCameraGetsTheLatestRequestsOnOneConnection)
{
    CQVPTZBasic& ptz = *m_camera.Attach(std::make_unique<CQVPTZHTTP2>(false));
    m_camera.StartDevice();
    // This request stays unanswered while the loop below adds eight more, so they pile up behind
    // it.
    ptz.Move(PTZMoveKind::Relative, 0, 0, 0);
    test::TcpPeer peer = m_listener.Accept();
    peer.ReceiveHeader();
    for (int x = 1; x <= 8; ++x)
        ptz.Move(PTZMoveKind::Relative, x, 0, 0);
    // Of the moves 1 to 8 the five latest are kept and 1 to 3 are dropped. Each reply answers the
    // request before and lets the next one out on the same connection.
    for (int x = 4; x <= 8; ++x)
    {
        peer.Send(kOk);
        ASSERT_THAT(peer.ReceiveHeader(), StartsWith(Format("GET /move?%d,", x)));
    }
    // Move 8 was received but not answered, so it is sent once more on a new connection.
    peer.Close(); // as a camera does that finds the connection old
    EXPECT_THAT(Serve(), StartsWith("GET /move?8,"));
}

TEST_F(PTZOverHttp, AFailedReadOfAValidPresetIsAFailure)
{
    CQVPTZBasic& ptz = *m_camera.Attach(std::make_unique<CQVPTZHTTP2>(true));
    // ReadPosition waits for the answer, so the camera needs a thread of its own; it is joined
    // when the test ends.
    const std::jthread camera([&] {
        Serve("HTTP/1.0 200 OK\r\n\r\npan=12.5");
        Serve();
    });
    CQVPTZPosition preset;
    EXPECT_TRUE(ptz.ReadPosition(&preset));
    // The preset is still valid from the first read, but the result speaks of this read, whose
    // answer is empty. The pan of 12.5 is kept.
    EXPECT_FALSE(ptz.ReadPosition(&preset));
    EXPECT_EQ(preset.GetCoordinatesText(), "P=12,500000 ; T=0,000000 ; Z=0,000000"); // in French with no application
    test::TestApp app;
    app.GetDictionary().SetLanguage("EN");
    EXPECT_EQ(preset.GetCoordinatesText(), "P=12.500000; T=0.000000; Z=0.000000");
}

} // namespace
