// The ACTi raw stream port: the login packet, the frame reader, and the two streams that read it from the simulated camera,
// good and bad.
#include "Periphs/Drivers/ACTi/ActiRawStream.h"
#include "StreamAccess.h"
#include "support/LogCapture.h"
#include "support/VendorCamera.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

#include <random>

namespace
{

constexpr PeriphType kCam6630 = 0x0113000c, kAcm1231 = 0x01130003, kKcm3911 = 0x01130015;

std::string Bytes(const CQVBuffer& buffer)
{
    return std::string(buffer.GetText());
}

TEST(ActiLogin, PadsEachFieldTo64Bytes)
{
    struct TLogin
    {
        bool required;
        std::string user;
        std::string password;
        std::optional<std::string> packet;
    };
    const std::string user64(64, 'u');
    const TLogin logins[] = {
        {false, "admin", "secret", std::string(128, '\0')},
        {true, "admin", "a&b #c", "admin" + std::string(59, '\0') + "a&b #c" + std::string(58, '\0')},
        {true, user64, std::string(64, 'p'), user64 + std::string(64, 'p')},
        {true, user64 + "u", "secret", std::nullopt},
        {true, "admin", std::string(65, 'p'), std::nullopt},
    };
    for (const TLogin& login : logins)
    {
        const auto device = GetDeviceFactory().CreateByType(kCam6630);
        device->SetCredentials(login.required, login.user, login.password);
        const test::LogCapture log;
        const std::optional<CQVBuffer> packet = BuildActiLoginPacket(*device);
        ASSERT_EQ(packet.has_value(), login.packet.has_value()) << login.user.size();
        if (packet)
            EXPECT_EQ(Bytes(*packet), *login.packet);
        else
            EXPECT_TRUE(log.Contains("ACTi login: user name or password longer than 64 bytes"));
    }
}

std::string Frame(std::string_view payload, int64_t announced)
{
    const auto field = static_cast<uint32_t>(announced + 32);
    std::string header("\x00\x00\x01\xb2\x11\x22\x33\x44", 8);
    for (int shift = 0; shift < 32; shift += 8)
        header += static_cast<char>((field >> shift) & 0xff);
    return header + std::string(32, '\x55') + std::string(payload);
}

std::string Frame(std::string_view payload)
{
    return Frame(payload, static_cast<int64_t>(payload.size()));
}

class ActiFrames : public testing::Test
{
protected:
    void Feed(std::string_view bytes) { reader.Feed(AsBytes(bytes)); }

    std::vector<std::string> frames;
    ActiFrameReader reader{[this](ByteSpan payload) { frames.emplace_back(AsText(payload)); }};
};

TEST_F(ActiFrames, ComeOutWholeHoweverTheReadsCutThem)
{
    std::mt19937 random(20261228);
    std::vector<std::string> sent;
    std::string stream = "login answer";
    for (int index = 0; index < 200; ++index)
    {
        std::string payload(std::uniform_int_distribution<size_t>(1, 5000)(random), '\0');
        for (char& byte : payload)
            byte = static_cast<char>(random());
        sent.push_back(payload);
        stream += Frame(payload) + (index % 7 == 0 ? std::string("between frames") : std::string());
    }
    for (size_t at = 0; at < stream.size();)
    {
        const size_t piece = std::uniform_int_distribution<size_t>(1, 3000)(random);
        Feed(std::string_view(stream).substr(at, piece));
        at += piece;
    }
    EXPECT_EQ(frames, sent);
}

TEST_F(ActiFrames, WaitForAHeaderCutInTheMiddle)
{
    const std::string frame = Frame("payload");
    Feed(frame.substr(0, 20));
    EXPECT_TRUE(frames.empty());
    Feed(frame.substr(20) + Frame("next"));
    EXPECT_THAT(frames, testing::ElementsAre("payload", "next"));
}

TEST_F(ActiFrames, SkipLengthsOutOfBoundsToTheNextFrameAndSayItOnce)
{
    const test::LogCapture log(LogLevel::Warning);
    Feed(Frame("", 0) + Frame("abc", -5) + Frame("abc", 2147483647) + Frame("abc", ActiFrameReader::kLongestPayload + 1) +
         Frame("good"));
    EXPECT_THAT(frames, testing::ElementsAre("good"));
    EXPECT_LT(reader.GetPendingSize(), ActiFrameReader::kHeaderSize);
    const std::string text = log.Text();
    size_t count = 0;
    for (size_t at = text.find("ACTi stream"); at != std::string::npos; at = text.find("ACTi stream", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST_F(ActiFrames, KeepLittleOfBytesThatHoldNoFrame)
{
    Feed(std::string(100000, 'x'));
    EXPECT_LT(reader.GetPendingSize(), 4u);
    EXPECT_TRUE(frames.empty());
}

// The raw streams against the simulated camera's raw port.
class ActiRawStreams : public testing::Test
{
protected:
    CQVVideoBasic& Start(PeriphType type, std::string_view codec, const std::string& port, bool ownSettings = true)
    {
        device = test::MakeDevice(type, codec, ownSettings, camera.Port("cam"));
        device->SetCredentials(true, "admin", "secret");
        for (const int stream : {0, 1})
            device->SetVideoPort(stream, port.empty() ? camera.Port("cam") : camera.RawPort("cam", port));
        device->ApplySettings();
        device->StartDevice();
        return *device->GetVideoList(0)->GetHead();
    }

    // A few new frames, each whole.
    bool Delivers(CQVVideoBasic& video)
    {
        CQVRingCursor cursor;
        CQVBubble bubble;
        int count = 0;
        while (video.GetDistributor()->ReadNext(bubble, cursor))
        {
        }
        return test::WaitUntil([&] {
            while (video.GetDistributor()->ReadNext(bubble, cursor))
                count += !bubble.GetPayload().empty();
            return count > 3;
        });
    }

    void TearDown() override
    {
        if (device)
            device->StopDevice();
    }

    test::VendorCamera camera{{{"cam", "acti"}}, {"--user", "admin", "--password", "secret"}};
    std::unique_ptr<CQVPeriphBasic> device;
};

TEST_F(ActiRawStreams, Mpeg4FramesArriveAfterTheLoginAndOutliveBadHeaders)
{
    CQVVideoBasic& video = Start(kCam6630, kCodecMPEG4, "mpeg4");
    EXPECT_EQ(video.GetClassName(), "CQVVideoACTiMPEG4HTTP");
    ASSERT_TRUE(Delivers(video));
    EXPECT_EQ(camera.CountRequests("cam", "LOGIN admin"), 1);
    for (const std::string_view bad : {"acti-length -5", "acti-length 2147483647", "split-header"})
    {
        camera.Command("cam", bad);
        camera.Command("cam", "normal");
        EXPECT_TRUE(Delivers(video)) << bad;
    }
    camera.Command("cam", "truncate");
    EXPECT_TRUE(test::WaitUntil([&] { return camera.CountRequests("cam", "LOGIN admin") >= 2; }));
    camera.Command("cam", "normal");
    EXPECT_TRUE(Delivers(video));
}

TEST_F(ActiRawStreams, JpegPicturesArriveAfterTheLogin)
{
    CQVVideoBasic& video = Start(kAcm1231, kCodecMJPEG, "jpeg");
    EXPECT_EQ(video.GetClassName(), "CQVVideoACTi");
    EXPECT_TRUE(Delivers(video));
    EXPECT_EQ(camera.CountRequests("cam", "LOGIN admin"), 1);
}

TEST_F(ActiRawStreams, NeverConnectWithALoginThatDoesNotFit)
{
    const test::LogCapture log;
    device = test::MakeDevice(kCam6630, kCodecMPEG4, true, camera.Port("cam"));
    device->SetCredentials(true, "admin", std::string(65, 'p'));
    EXPECT_FALSE(test::FluxAccess::Open(*device->GetVideoList(0)->GetHead()));
    EXPECT_TRUE(log.Contains("longer than 64 bytes"));
    EXPECT_EQ(camera.CountRequests("cam", "LOGIN"), 0);
}

TEST_F(ActiRawStreams, StopWhileTheyWaitOrRead)
{
    CQVVideoBasic& raw = Start(kCam6630, kCodecMPEG4, "mpeg4");
    ASSERT_TRUE(Delivers(raw));
    device->StopDevice();
    EXPECT_FALSE(raw.IsConnected());

    // The second generation waits 7 s after its encoder request.
    Start(kKcm3911, kCodecH264, "", false);
    ASSERT_TRUE(test::WaitUntil([&] { return camera.CountRequests("cam", "GET /cgi-bin/encoder?") > 0; }));
    device->StopDevice();
    EXPECT_FALSE(device->GetVideoList(0)->GetHead()->IsConnected());
}

} // namespace
