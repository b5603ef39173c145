// The eneo, FLIR and Hunt drivers (with the NG and Aliansis models built on the last two) and their streams.
#include "Periphs/Capabilities/Resolutions.h"
#include "VendorFixtures.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"

namespace
{

constexpr PeriphType kEneo = 0x01170001, kFlir = 0x011e0001, kNG1500TH = 0x01110009, kHunt = 0x011b0002, kAliansis = 0x01210002;

// Turns on the second stream, applies that to the device and returns the stream this makes. The
// head of list 1 is dereferenced without a check, so the device must offer a second stream. The
// device keeps ownership, so the reference must not outlive it.
CQVVideoBasic& SecondStream(CQVPeriphBasic& device)
{
    device.SetUseSecondStream(true);
    device.SetRebuildSecondStream(false);
    device.ApplySettings();
    return *device.GetVideoList(1)->GetHead();
}

// Checks the single form request that sets the picture, then how the frame rate becomes a polling
// period, then what is left of both when the device keeps its default parameters.
TEST(EneoStream, PostsItsFormAndPollsAtEveryRate)
{
    const auto device = test::MakeConfiguredDevice(kEneo, kCodecMJPEG);
    auto& video = dynamic_cast<CQVVideoHTTP&>(*device->GetVideoList(0)->GetHead());
    ASSERT_EQ(video.GetClassName(), "CQVVideoEneo");
    // Decoded, the first body reads "GET img.htm?resolution=1&quality=2". Resolution is a code
    // chosen by size, and quality runs backwards: 70 gives 0, 50 gives 2 and 30 gives 4. In the
    // last row 640x480 has no code, so the form carries neither value and names just the page.
    const std::tuple<std::string_view, int32_t, std::string_view> forms[] = {
        {"720x576", 50, "POSTDATA=GET+img.htm%3Fresolution%3D1%26quality%3D2"},
        {"352x288", 30, "POSTDATA=GET+img.htm%3Fresolution%3D0%26quality%3D4"},
        {"720x288", 70, "POSTDATA=GET+img.htm%3Fresolution%3D2%26quality%3D0"},
        {"640x480", 90, "POSTDATA=GET+img.htm"},
    };
    for (const auto& [size, quality, body] : forms)
    {
        video.GetSettings().resolutionText = size;
        video.GetSettings().quality = quality;
        const auto request = test::NetworkAccess::Config(video, 0);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, HttpMethod::Post);
        EXPECT_EQ(request->path, "/img.htm");
        EXPECT_EQ(request->contentType, "application/x-www-form-urlencoded");
        EXPECT_EQ(request->body, body);
        // Step 1 has no request: the one form at step 0 is the whole configuration.
        EXPECT_EQ(test::NetworkAccess::Config(video, 1), std::nullopt);
    }
    // The period is 1000 divided by the rate in whole milliseconds: 25 gives 40, 3 gives 333, and
    // 2000 gives 0, which means no pause. Rate 0 also gives 0 rather than a division by zero. A
    // rate above 100000 counts seconds per picture, so 100005 is 5 seconds, or 5000.
    const std::pair<int32_t, uint32_t> periods[] = {{0, 0}, {2000, 0}, {25, 40}, {3, 333}, {100005, 5000}};
    for (const auto& [rate, period] : periods)
    {
        video.GetSettings().frameRate = rate;
        EXPECT_TRUE(test::HttpAccess::Polls(video)) << rate;
        EXPECT_EQ(test::HttpAccess::Mode(video).periodMs, period) << rate;
    }
    // With default parameters the camera's own settings stand, so no form is sent, yet the stream
    // must still poll to get pictures.
    device->SetDefaultParameters(true);
    EXPECT_EQ(test::NetworkAccess::Config(video, 0), std::nullopt);
    EXPECT_TRUE(test::HttpAccess::Polls(video));
}

// Both families choose the RTSP path from the stream number, but with different schemes. Each is
// checked on the base model and on one built on it, which must share the same stream class.
TEST(FlirAndHuntStreams, PlayThePathOfTheirStreamNumber)
{
    for (const PeriphType type : {kFlir, kNG1500TH})
    {
        const auto device = test::MakeConfiguredDevice(type, kCodecH264);
        auto& first = dynamic_cast<CQVVideoRTSP&>(*device->GetVideoList(0)->GetHead());
        EXPECT_EQ(first.GetClassName(), "CQVVideoFlir");
        EXPECT_EQ(test::RtspAccess::Url(first), "/ch0");
        auto& second = dynamic_cast<CQVVideoRTSP&>(SecondStream(*device));
        EXPECT_EQ(test::RtspAccess::Url(second), "/ch1");
        EXPECT_EQ(second.GetPort(), 8080);
        // The choice of path is all that these streams need: there is no request to configure the
        // encoder beforehand.
        EXPECT_EQ(test::NetworkAccess::Config(second, 0), std::nullopt);
    }
    for (const PeriphType type : {kHunt, kAliansis})
    {
        const auto device = test::MakeConfiguredDevice(type, kCodecH264);
        auto& first = dynamic_cast<CQVVideoRTSP&>(*device->GetVideoList(0)->GetHead());
        EXPECT_EQ(first.GetClassName(), "CQVVideoHunt");
        EXPECT_EQ(first.GetPort(), 554);
        EXPECT_EQ(test::RtspAccess::Url(first), "/");
        auto& second = dynamic_cast<CQVVideoRTSP&>(SecondStream(*device));
        EXPECT_EQ(test::RtspAccess::Url(second), "/v2");
        // The Hunt scheme has paths for two streams. A number beyond them gives an empty text
        // instead of a path the camera might take for another stream.
        second.SetStreamId(3);
        EXPECT_EQ(test::RtspAccess::Url(second), "");
        EXPECT_EQ(test::NetworkAccess::Config(second, 0), std::nullopt);
    }
}

// Takes each type code through creation, a look at its descriptor, and a save and load of all the
// devices together. Lookup by brand and model name is checked at the end.
TEST(SmallVendorDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    struct Row
    {
        PeriphType type;
        std::string_view talkBack; // empty: no sound
    };
    const Row rows[] = {{kEneo, ""},
                        {kFlir, ""},
                        {kNG1500TH, ""},
                        {kHunt, "CQVAudioSpeakerHunt"},
                        {0x011b0003, "CQVAudioSpeakerHunt"},
                        {0x01210001, "CQVAudioSpeakerHunt"},
                        {kAliansis, "CQVAudioSpeakerHunt"}};
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const Row& row : rows)
    {
        // Puts the type code in hexadecimal in any failure message, as it is written in the table,
        // so that the failing row can be found.
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(row.type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), row.type);
        EXPECT_TRUE(device->UsesDefaultParameters());
        const CQVPeriphDescriptor& descriptor = device->GetDescriptor();
        EXPECT_EQ(descriptor.HasVideoCodec(0, kCodecH264), row.type != kEneo);
        EXPECT_TRUE(descriptor.HasVideoCodec(0, kCodecMJPEG));
        // A row with a speaker class must announce audio output channels, and a row without one
        // must announce none. What the descriptor says and what can be built have to agree.
        EXPECT_EQ(descriptor.audioOut.channelCount > 0, !row.talkBack.empty());
        if (!row.talkBack.empty())
        {
            ASSERT_NE(device->CreateAudioSpeaker(), nullptr);
            EXPECT_EQ(device->GetSpeakerList().GetHead()->GetClassName(), row.talkBack);
        }
        // Ownership moves into the list here, so this must stay the last use of the device in the
        // loop.
        test::AddConfigured(devices, std::move(device), 5);
    }
    // The descriptions are taken before the round trip, because loading refills the same list and
    // leaves nothing to compare with afterwards.
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Eneo, "LC-7214")->GetTypeCode(), kEneo);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::FLIR, "xflir612")->GetTypeCode(), kFlir);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::NG, "NG-1500TH")->GetTypeCode(), kNG1500TH);
    // A name that the brand does not list gives null, not a near match: "xflir612" is found and
    // "FLIR612" is not.
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::FLIR, "FLIR612"), nullptr);
}

// A slow rate is offered by none of these models. A stream loaded with one from a file polls at its period, but the device's
// settings, which a load keeps within what the model offers, hold the nearest rate offered, and the next apply gives it that.
TEST(SmallVendorDrivers, ALoadedSlowRateLastsOnlyUntilTheSettingsAreApplied)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphBasic& added = test::AddConfigured(devices, GetDeviceFactory().CreateByType(kEneo), 100005);
    // The device was asked for 100005, one picture in 5 seconds, and has already brought it to 30,
    // the nearest rate offered.
    EXPECT_EQ(added.GetVideoSettings(0).frameRate, 30);
    // Writing to the stream's own settings goes round the limit that the device puts on its copy,
    // so the slow rate reaches the saved tree.
    added.GetVideoList(0)->GetHead()->GetSettings().frameRate = 100005; // as a file may hold it
    CQVTVX tree;
    devices.SaveConfig(tree);
    devices.LoadConfig(tree);
    // The device is taken from the list again after the load; the reference from before it is not
    // used any more.
    CQVPeriphBasic& loaded = *devices.GetAt(0);
    auto& video = dynamic_cast<CQVVideoHTTP&>(*loaded.GetVideoList(0)->GetHead());
    EXPECT_EQ(loaded.GetVideoSettings(0).frameRate, 30);
    EXPECT_EQ(test::HttpAccess::Mode(video).periodMs, 5000u);
    // Applying copies the device's settings over those of the stream, which is where the slow rate
    // ends.
    loaded.ApplySettings();
    EXPECT_EQ(video.GetSettings().frameRate, 30);
}

// Runs the drivers against simulated cameras. "eneo" answers as that camera does over HTTP, while
// "other" stands for a camera whose video comes from a separate RTSP server.
class SmallVendorCamera : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Make(PeriphType type, const std::string& device, uint16_t videoPort)
    {
        return Add(type, m_web.Port(device), videoPort);
    }

    test::VendorCamera m_web{{{"eneo", "eneo"}, {"other", "rtsp-only"}}};
};

TEST_F(SmallVendorCamera, EneoPollsItsPicturesAfterItsForm)
{
    // The video port is 1 on purpose: the form and the pictures are both counted on the web port,
    // so frames arrive without the video port being of use.
    BubbleCollector frames(Make(kEneo, "eneo", 1));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    // The form must go out exactly once, however many pictures follow. The count of pictures has
    // just a lower bound, since polling goes on while the test looks.
    EXPECT_EQ(m_web.CountRequests("eneo", "POST /img.htm"), 1);
    EXPECT_GE(m_web.CountRequests("eneo", "GET /dms.jpg"), 3);
}

TEST_F(SmallVendorCamera, FlirAndHuntPlayTheirRtsp)
{
    const test::RtspCamera rtsp({"--video", "h264"});
    for (const PeriphType type : {kFlir, kHunt})
    {
        BubbleCollector frames(Make(type, "other", rtsp.Port()));
        m_device->StartDevice();
        ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
        EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::H264);
        // Stops the device while its collector still exists, and before the next pass makes
        // another device.
        m_device->StopDevice();
    }
    EXPECT_GE(rtsp.CountRequests("DESCRIBE /ch0"), 1);
    // Requests are counted by how they begin, so "DESCRIBE /" also counts those for "/ch0". With
    // one request from each camera the counts are 2 and 1, and the difference is the Hunt
    // camera's.
    EXPECT_GT(rtsp.CountRequests("DESCRIBE /"), rtsp.CountRequests("DESCRIBE /ch")); // the Hunt camera's "/"
    EXPECT_EQ(m_web.CountRequests("other", "GET"), 0);
}

} // namespace
