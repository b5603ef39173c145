// The SURVISION driver and its stream: the messages that a test writes itself, byte for byte, and the simulated camera's
// pictures and MPEG-4 frames.
#include "../VendorFixtures.h"
#include "Periphs/Drivers/Survision/QVPeriphSurvision.h"
#include "System/QVTime.h"
#include "support/TcpPeer.h"
#include "support/VendorCamera.h"

namespace
{

constexpr PeriphType kSurvision = 0x01250001;

std::string Message(std::string_view tag, std::string_view payload, std::optional<uint32_t> announced = {})
{
    const uint32_t length = announced.value_or(static_cast<uint32_t>(payload.size()));
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((length >> shift) & 0xff);
    return bytes + std::string(tag) + std::string(payload);
}

std::string Video(std::string_view tag, uint32_t milliseconds, std::string_view frame)
{
    std::string payload;
    for (int shift = 0; shift < 32; shift += 8)
        payload += static_cast<char>((milliseconds >> shift) & 0xff);
    return Message(tag, payload + std::string(8, '\x77') + std::string(frame));
}

class SurvisionStream : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Start()
    {
        CQVVideoBasic& video = Add(kSurvision, 1, m_listener.Port());
        m_device->StartDevice();
        m_peer = m_listener.Accept();
        return video;
    }

    test::TcpListener m_listener;
    test::TcpPeer m_peer;
};

TEST_F(SurvisionStream, PushesTheFramesOfItsVideoMessagesWithTheCamerasTime)
{
    BubbleCollector frames(Start());
    ASSERT_TRUE(m_peer.IsOpen());
    const std::string jpeg = Video("JPEG", 4294967295U, "\xff\xd8jp");
    EXPECT_EQ(jpeg.substr(0, 8), std::string("\x10\x00\x00\x00JPEG", 8));
    // A plate message, a video message too short for a frame, then two whole messages in one segment.
    ASSERT_TRUE(m_peer.Send(Message("NPPC", "<plate/>") + Message("JPEG", "") + jpeg + Video("MPEG", 1, "mpeg4")));
    ASSERT_TRUE(frames.WaitFor(2));
    ASSERT_EQ(frames.GetPayloads(), (std::vector<std::string>{"\xff\xd8jp", "mpeg4"}));
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    EXPECT_EQ(frames.Get()[0].GetTimestamp(), 42949672950000);
    EXPECT_EQ(frames.Get()[1].GetType(), BubbleType::MPEG4);
    EXPECT_EQ(frames.Get()[1].GetTimestamp(), 10000);

    // Split at every byte, a message is pushed once its last byte is in.
    const std::string split = Video("JPEG", 2, "split");
    for (const char byte : split)
        ASSERT_TRUE(m_peer.Send(std::string_view(&byte, 1)));
    ASSERT_TRUE(frames.WaitFor(3));
    EXPECT_EQ(frames.GetPayloads().back(), "split");
}

// The camera's clock times the frames: those that a stalled connection delivers at once keep the spacing with which the camera
// took them, where their arrival would put them all at one instant.
TEST_F(SurvisionStream, TimesItsFramesByTheCamerasClockThroughABurst)
{
    using namespace std::chrono_literals;
    BubbleCollector frames(Start());
    ASSERT_TRUE(m_peer.IsOpen());
    uint32_t milliseconds = 4'294'000'000U; // the count wraps within the burst
    // The camera sends each frame when its clock took it: a pace of sleeps, whose overshoots add up on a busy machine, would be a
    // clock slower than its milliseconds say, which the media clock may rightly follow.
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 25; ++frame, milliseconds += 40)
    {
        std::this_thread::sleep_until(start + frame * 40ms);
        ASSERT_TRUE(m_peer.Send(Video("JPEG", milliseconds, "steady")));
    }
    std::this_thread::sleep_until(start + 25 * 40ms);
    std::string burst;
    for (int frame = 0; frame < 10; ++frame, milliseconds += 40)
        burst += Video("JPEG", milliseconds, "burst");
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(m_peer.Send(burst));
    ASSERT_TRUE(frames.WaitFor(35));
    const std::vector<CQVBubble> got = frames.Get();
    for (size_t index = 25; index < 35; ++index)
    {
        EXPECT_NEAR(static_cast<double>(got[index].GetTime() - got[index - 1].GetTime()) / kFileTimePerMillisecond, 40.0, 0.5)
            << "frame " << index;
    }
}

// The camera sends a new connection its stream from where it is: what comes before the first key frame refers to pictures that
// the stream never had, and the stream begins at that key frame.
TEST_F(SurvisionStream, ItsVideoBeginsAtAKeyFrame)
{
    BubbleCollector frames(Start());
    ASSERT_TRUE(m_peer.IsOpen());
    const std::string predicted("\x00\x00\x01\xb6\x50p", 6);
    const std::string intra("\x00\x00\x01\xb6\x10i", 6);
    ASSERT_TRUE(m_peer.Send(Video("MPEG", 10, predicted) + Video("MPEG", 50, intra) + Video("MPEG", 90, predicted)));
    ASSERT_TRUE(frames.WaitFor(2));
    EXPECT_EQ(frames.GetPayloads(), (std::vector<std::string>{intra, predicted}));
    EXPECT_TRUE(frames.Get()[0].IsKeyFrame());
}

TEST_F(SurvisionStream, RefusesALengthThatNoConnectionHoldsAndConnectsAgain)
{
    BubbleCollector frames(Start());
    const test::LogCapture warnings(LogLevel::Warning);
    ASSERT_TRUE(m_peer.Send(Message("JPEG", "", 0xffffffffU)));
    m_peer = m_listener.Accept();
    ASSERT_TRUE(m_peer.IsOpen());
    EXPECT_TRUE(warnings.Contains("SURVISION stream: a message announces 4294967295 bytes"));
    ASSERT_TRUE(m_peer.Send(Video("JPEG", 3, "after")));
    ASSERT_TRUE(frames.WaitFor(1));
    EXPECT_EQ(frames.GetPayloads(), std::vector<std::string>{"after"});
}

TEST(SurvisionDrivers, IsFoundWhateverItAnnouncesAndKeepsEverythingOverASaveAndALoad)
{
    const auto found = GetDeviceFactory().CreateByModel(BrandIndex::Survision, "VISIPAK");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTypeCode(), kSurvision);
    EXPECT_EQ(found->GetDescriptor().identity.name, "SURVISION - VISIPAK");
    EXPECT_EQ(found->GetDisplayName(), "SURVISION (NPP V1.30)");

    CQVListPeriphBasic devices{GetDeviceFactory()};
    auto device = GetDeviceFactory().CreateByType(kSurvision);
    EXPECT_TRUE(device->UsesDefaultParameters());
    EXPECT_TRUE(device->GetDescriptor().HasVideoCodec(0, kCodecMPEG4));
    EXPECT_FALSE(device->GetDescriptor().HasVideoCodec(0, kCodecH264));
    EXPECT_EQ(device->GetDescriptor().audioOut.channelCount, 0);
    CQVPeriphBasic& added = test::AddConfigured(devices, std::move(device), 5);
    const CQVVideoBasic& video = *added.GetVideoList(0)->GetHead();
    EXPECT_EQ(video.GetClassName(), "CQVVideoSurvision");
    EXPECT_EQ(video.GetPort(), 10001);
    EXPECT_EQ(video.GetChannel(), 1);
    EXPECT_EQ(video.GetStreamId(), 1);
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
}

// The simulated camera's own messages: real pictures and MPEG-4 frames, with plate messages between them.
TEST_F(SurvisionStream, StreamsTheSimulatedCamerasPicturesAndFramesAndOutlivesItsBadMessages)
{
    test::VendorCamera camera(std::map<std::string, std::string>{{"cam", "survision"}});
    for (const auto& [port, type] : {std::pair{"jpeg", BubbleType::Jpeg}, std::pair{"mpeg4", BubbleType::MPEG4}})
    {
        BubbleCollector frames(Add(kSurvision, 1, camera.RawPort("cam", port)));
        m_device->StartDevice();
        ASSERT_TRUE(frames.WaitFor(6)) << port;
        EXPECT_EQ(frames.Get()[0].GetType(), type);
        m_device->StopDevice();
    }
    BubbleCollector frames(Add(kSurvision, 1, camera.RawPort("cam", "jpeg")));
    m_device->StartDevice();
    for (const std::string_view bad : {"split-header", "truncate", "survision-length 4294967295"})
    {
        const int before = camera.CountRequests("cam", "CONNECT");
        camera.Command("cam", bad);
        if (bad != "split-header")
        {
            ASSERT_TRUE(test::WaitUntil([&] { return camera.CountRequests("cam", "CONNECT") > before; })) << bad;
        }
        camera.Command("cam", "normal");
        const size_t count = frames.Get().size();
        ASSERT_TRUE(frames.WaitFor(count + 3)) << bad;
    }
}

} // namespace
