/*
 * Drives vendor video drivers end to end against two loopback servers, one answering HTTP settings
 * requests and one serving RTSP video. A driver is created from its type code, pointed at the
 * settings server and configured, and its video is then redirected to the RTSP port before it
 * starts. The tests judge the result from both sides: the frames that reach the video object, and
 * the requests that the servers recorded.
 */
#include "../Endpoints/EndpointTest.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "VendorTest.h"
#include "support/RtspCamera.h"

using testing::HasSubstr;

namespace
{

class VendorStreams : public testing::Test
{
protected:
    VendorStreams()
        : settings([this](const std::string& /*target*/, const std::string& /*header*/) {
              // A refusal is still a complete reply with a status line and a zero length; an empty
              // string would make HttpCamera close the connection unanswered.
              return test::HttpCamera::Reply(refuseSettings ? "" : "OK\r\n", refuseSettings ? "403 Forbidden" : "200 OK");
          })
    {
    }

    // The device answers its settings at `settings`, and streams from `camera`.
    CQVVideoBasic& Stream(PeriphType type, std::string_view codec, bool withAudio = false)
    {
        device = devices.Add(test::Create(type));
        device->SetAddress("127.0.0.1");
        device->SetPort(settings.Port());
        device->CreateObjects(true);
        if (withAudio)
            device->CreateAudio();
        device->SetStreamCodec(0, codec);
        device->ApplySettings();
        CQVVideoBasic* video = device->GetVideoList(0)->GetHead();
        EXPECT_NE(video, nullptr);
        // Until here the device knows only the HTTP port, so this has to come before Start for the
        // stream to be asked of the RTSP camera.
        video->SetPort(camera.Port());
        video->Start();
        return *video;
    }

    static bool Delivers(const CQVVideoBasic& video)
    {
        return test::WaitUntil([&] { return video.GetFrameRate() > 0; });
    }

    // Atomic because the handler reads it on the thread of `settings`. Declared before `settings`,
    // it is initialised before that thread starts and outlives it.
    std::atomic<bool> refuseSettings{false};
    test::HttpCamera settings;
    test::RtspCamera camera{{"--video", "h264"}};
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphBasic* device = nullptr;
};

// A camera that its clients share sends a new one its stream from wherever its group of pictures is. What comes before the next
// key frame refers to pictures that the new session never had, so each session's stream begins at a key frame.
TEST(VendorStreamSessions, ASessionThatJoinsACameraBetweenKeyFramesBeginsAtAKeyFrame)
{
    const test::RtspCamera shared{{"--video", "h264", "--shared", "--gop", "125", "--frames", "250"}}; // a key frame every 5 s
    test::HttpCamera settings([](const std::string&, const std::string&) { return test::HttpCamera::Reply("OK\r\n"); });
    CQVListPeriphBasic devices{GetDeviceFactory()};
    std::vector<std::unique_ptr<BubbleCollector>> collectors;
    const auto stream = [&] {
        CQVPeriphBasic* device = devices.Add(test::Create(0x0101003a));
        device->SetAddress("127.0.0.1");
        device->SetPort(settings.Port());
        device->CreateObjects(true);
        device->SetStreamCodec(0, kCodecH264);
        device->ApplySettings();
        CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
        video.SetPort(shared.Port());
        // The collector is in place before Start, so that the front of its list is the session's
        // first frame.
        collectors.push_back(std::make_unique<BubbleCollector>(video));
        video.Start();
        return &video;
    };
    CQVVideoBasic* first = stream();
    // At 40 frames of a 125-frame group, the next key frame is still some 85 frames away when the
    // second session joins.
    ASSERT_TRUE(collectors[0]->WaitFor(40)); // well into the first group
    CQVVideoBasic* second = stream();
    ASSERT_TRUE(collectors[1]->WaitFor(1));
    for (const auto& collector : collectors)
        EXPECT_TRUE(collector->Get().front().IsKeyFrame());
    // A second session that began at once would leave the first with little more than 40 frames
    // here.
    EXPECT_GE(collectors[0]->Get().size(), 125U) << "the second began at the first's second key frame";
    second->Stop();
    first->Stop();
}

TEST_F(VendorStreams, AnAxisCameraStreamsH264ThroughTheHttpTunnel)
{
    CQVVideoBasic& video = Stream(0x0101003a, kCodecH264, true); // a P1344, which the universal driver serves
    EXPECT_EQ(video.GetClassName(), "CQVVideoAXIS_5xx");
    ASSERT_TRUE(Delivers(video));
    EXPECT_EQ(camera.CountRequests("DESCRIBE /axis-media/media.amp?videocodec=h264&audio=1&audiochannel=1&resolution="), 1);
    EXPECT_EQ(settings.Heard("/axis-cgi/admin/param.cgi?action=update&Audio.A0.Enabled=yes").size(), 1u);
    video.Stop();
}

TEST_F(VendorStreams, ACanonSetsItselfUpFromItsFirstStreamThenPlays)
{
    CQVVideoBasic& video = Stream(0x01190010, kCodecH264); // a VB-H43
    ASSERT_TRUE(Delivers(video));
    EXPECT_EQ(camera.CountRequests("DESCRIBE /rtpstream/config1=r"), 1);
    const std::vector<std::string> heard = settings.Heard();
    ASSERT_EQ(heard.size(), 1u);
    // Only the two ends of the query are pinned; what lies between may vary.
    EXPECT_THAT(heard.front(), testing::StartsWith("/admin/-set-?pt=4&ig10-0=4"));
    EXPECT_THAT(heard.front(), testing::EndsWith("&em=2"));
    EXPECT_FALSE(video.CarriesAudioIn());
    video.Stop();

    refuseSettings = true;
    video.Start();
    // The list still holds the request of the first start, so a count of 2 means one new request.
    ASSERT_TRUE(settings.WaitToHear("/admin/-set-?", 2));
    EXPECT_FALSE(video.IsConnected());
    video.Stop();
    // Still the one DESCRIBE of the first start: after the refusal the driver never asked for the
    // stream.
    EXPECT_EQ(camera.CountRequests("DESCRIBE"), 1);
}

} // namespace
