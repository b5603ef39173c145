/*
 * Runs the RTSP stream against a simulated camera process and checks video over three transports,
 * linear audio, talk-back, a refused login and a camera that falls silent. Add attaches a stream
 * built on m_streams to the fixture's device and gives it the camera's port; tests that need audio
 * attach audio objects before starting the whole device. Evidence comes from collected bubbles,
 * the log and the requests that the camera counted. On a failure the log and the camera's own
 * output are printed.
 */
#include "Periphs/Videos/QVVideoRTSP.h"

#include "EndpointTest.h"
#include "Periphs/Audio/VendorSpeakers.h"
#include "System/Text/Text.h"
#include "Video/Codecs/G711.h"
#include "support/Bubbles/Bubbles.h"
#include "support/RtspCamera.h"

#include <csignal>
#include <iostream>

namespace
{

// A stream that fails shows nothing in its assertions of why: the log of the source and what the camera saw and said do.
class CameraReport
{
public:
    // The count at the start is kept so that the destructor reports only what was recorded in this
    // scope, not in an earlier round of the loop.
    explicit CameraReport(const test::RtspCamera& camera) : m_camera(camera), m_failuresBefore(CountFailures()) {}
    ~CameraReport()
    {
        if (CountFailures() != m_failuresBefore)
            std::cout << "camera on port " << m_camera.Port() << ", its requests:\n"
                      << m_camera.Process().Output() << "its errors:\n"
                      << m_camera.Process().Errors() << std::endl;
    }

private:
    static int CountFailures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

    // Held by reference, so the report must be declared after the camera and go before it.
    const test::RtspCamera& m_camera;
    const int m_failuresBefore;
};

class VideoRTSP : public EndpointTest
{
protected:
    // The device belongs to the base class and outlives m_streams, which its streams were built
    // from, so it has to stop here.
    ~VideoRTSP() override { m_device.StopDevice(); }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "the log:\n" << m_log.Text() << std::endl;
    }

    CQVVideoBasic& Add(const test::RtspCamera& camera)
    {
        CQVVideoBasic& stream = *m_device.Attach(std::make_unique<CQVVideoRTSPDirect>(m_streams), 0);
        stream.SetStreamId(1);
        stream.SetPort(camera.Port());
        return stream;
    }

    // The audio object's own settings say otherwise: the rate is the SDP's.
    void ExpectLinearAudio(const char* option, int32_t rate)
    {
        const test::RtspCamera camera({"--audio", option});
        Add(camera);
        CQVAudioBasic& audio = *m_device.Attach(std::make_unique<CQVAudioGeneric>());
        audio.SetSettings({"PCM", 22'050, 352'800, 2});
        BubbleCollector collector(audio);
        m_device.StartDevice();
        ASSERT_TRUE(collector.WaitFor(2));
        EXPECT_TRUE(audio.IsConnected());

        // From one sample to the next a 400 Hz tone moves by a few hundredths of the range; swapped bytes are noise.
        const CQVBubbleAudio block(collector.Get()[1]);
        ASSERT_EQ(block.GetType(), BubbleType::Wave);
        EXPECT_EQ(block.GetFormat(), (TBubbleAudioFormat{rate, 16, 1}));
        const ByteSpan samples = *block.GetSamples();
        // In little-endian 16-bit samples the odd bytes are the high ones, so index 3 is compared
        // with 1, 5 with 3 and so on. A smooth tone keeps them within 10 of each other; with
        // swapped bytes the jumpy low ones would be here.
        for (size_t high = 3; high < samples.size(); high += 2)
            ASSERT_NEAR(static_cast<int8_t>(samples[high]), static_cast<int8_t>(samples[high - 2]), 10) << high;
    }

    // Entry 0 holds the transport, which a test has to choose before it starts the stream.
    TDirectStreams m_streams;
};

TEST_F(VideoRTSP, EachCodecDecodesOverTheChosenTransport)
{
    const std::tuple<const char*, const char*, BubbleType, RtspTransport> cases[] = {
        {"h264", "h264", BubbleType::H264, RtspTransport::Interleaved},
        {"mpeg4", "m4v", BubbleType::MPEG4, RtspTransport::Interleaved},
        {"jpeg", "mjpeg", BubbleType::Jpeg, RtspTransport::HttpTunnel}};
    for (const auto& [codec, format, type, transport] : cases)
    {
        const test::RtspCamera camera({"--video", codec, "--audio", "pcmu", "--fps", "50", "--gop", "10"});
        const CameraReport report(camera);
        m_streams[0].transport = transport;
        CQVVideoBasic& stream = Add(camera);
        BubbleCollector collector(stream);
        stream.Start();
        // With a key frame every 10 frames, 21 of them reach the start of the third group, at
        // indexes 0, 10 and 20.
        ASSERT_TRUE(collector.WaitFor(21));
        // Stopped before the frames are read by reference, so none is added while they are walked
        // through.
        stream.Stop();

        const std::vector<CQVBubble>& frames = collector.Get();
        // As many decoded pictures as bubbles means that none was split, merged or damaged.
        EXPECT_EQ(test::DecodeWithFfmpeg(test::JoinPayloads(frames), 320, 240, format).size(), frames.size()) << codec;
        for (size_t index = 0; index < frames.size(); ++index)
        {
            EXPECT_EQ(frames[index].GetType(), type);
            EXPECT_EQ(frames[index].IsKeyFrame(), type == BubbleType::Jpeg || index % 10 == 0) << codec << index;
        }
        // The log covers all rounds, so the tunnel has to be the last case: a later one would
        // still find its line.
        EXPECT_EQ(m_log.Contains("http tunnel connection"), transport == RtspTransport::HttpTunnel);
        EXPECT_EQ(camera.CountRequests("SETUP"), 1) << "a device without audio objects asks for no audio";
    }
}

TEST_F(VideoRTSP, OverUdpTellsWhatReceiveBufferTheSystemGranted)
{
    const test::RtspCamera camera({"--fps", "50"});
    m_streams[0].transport = RtspTransport::Udp;
    CQVVideoBasic& stream = Add(camera);
    BubbleCollector collector(stream);
    stream.Start();
    ASSERT_TRUE(collector.WaitFor(10));
    // The first digit may not be 0, so a granted size of zero fails.
    EXPECT_THAT(m_log.Text(), testing::ContainsRegex("stream .*: udp receive buffer of [1-9][0-9]* bytes"));
    // Half a megabit a second fits in any buffer that the system grants.
    EXPECT_FALSE(m_log.Contains("net.core.rmem_max"));
    EXPECT_FALSE(m_log.Contains("lost to a full udp receive buffer"));
}

// The session's steps and the watchdog after them share one reading of the clock: a camera that stops sending, its connection
// still open, is dropped once 30 s have passed, and its frames before that kept the stream alive.
TEST_F(VideoRTSP, ACameraThatFallsSilentWithItsConnectionOpenIsDropped)
{
    test::RtspCamera camera;
    CQVVideoBasic& stream = Add(camera);
    BubbleCollector collector(stream);
    stream.Start();
    ASSERT_TRUE(collector.WaitFor(10));
    EXPECT_TRUE(stream.IsConnected());
    EXPECT_FALSE(m_log.Contains("no data for"));

    // Halts the process without ending it. Its sockets stay open in the system, so the stream sees
    // no close and has to notice the silence itself.
    camera.Process().Signal(SIGSTOP);
    EXPECT_TRUE(HurryUntil([&] { return !stream.IsConnected(); }));
    // A stopped process acts on ordinary signals such as SIGTERM only once it continues, so it is
    // woken before the camera is destroyed.
    camera.Process().Signal(SIGCONT);
    EXPECT_TRUE(m_log.Contains("no data for 30 s"));
}

TEST_F(VideoRTSP, LinearAudioOfAStaticTypeArrivesLittleEndian)
{
    // RTP carries L16 with the high byte first, so the samples have to be swapped on the way.
    ExpectLinearAudio("l16", 44'100);
}

TEST_F(VideoRTSP, LinearAudioOfADynamicTypeHasTheRateOfItsMap)
{
    ExpectLinearAudio("l16-16k", 16'000);
}

TEST_F(VideoRTSP, TalkBackReachesTheCameraInItsOwnCoding)
{
    const test::TempDir files;
    const test::RtspCamera camera({"--audio", "pcmu", "--talk-back", files.Path("heard")});
    Add(camera);
    CQVAudioBasic& audio = *m_device.Attach(std::make_unique<CQVAudioGeneric>());
    audio.SetSettings({"G.711µ", 8000, 64'000, 1});
    CQVAudioSpeakerBasic& speaker = *m_device.Attach(std::make_unique<CQVAudioSpeakerGeneric>());
    // The speaker is fed linear samples while the camera speaks µ-law, so the stream has to encode
    // them.
    speaker.SetSettings({"PCM", 8000, 128'000, 1});
    BubbleCollector collector(audio);
    m_device.StartDevice();
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_EQ(collector.Get()[0].GetType(), BubbleType::G711MuLaw);

    // One byte a sample at 8000 Hz makes this 20 ms of sound. Decoding the code and encoding it
    // again gives the same byte, so the camera's file can be searched for it.
    const std::string word(160, '\x25');
    EXPECT_TRUE(test::WaitUntil([&] {
        // Pushed again on each try, since samples sent before the session is ready may not arrive.
        speaker.PushSamples(BubbleType::Wave, g711::DecodeMuLaw(AsBytes(word)), -1);
        return Contains(test::ReadFile(files.Path("heard")), word);
    }));
    EXPECT_TRUE(speaker.IsConnected());
}

TEST_F(VideoRTSP, AWrongPasswordIsLoggedAndNotRepeated)
{
    const test::RtspCamera camera({"--auth", "digest"});
    m_device.SetCredentials(true, "admin", "wrong");
    CQVVideoBasic& stream = Add(camera);
    stream.Start();
    ASSERT_TRUE(WaitForLog("no rtsp session"));
    EXPECT_FALSE(stream.IsConnected());
    // An upper bound for the whole dialogue, which a client that kept repeating the wrong password
    // would exceed.
    EXPECT_LE(camera.CountRequests(""), 4);
}

TEST(RtspBackChannel, G726HasTheRateThatTheCameraNames)
{
    // The name carries the rate: G726-24 uses 3 bits a sample, and 8000 samples a second make
    // 24'000 bits. The sendonly mark is what puts the track into the back channel.
    const auto tracks = RtspTracks::ParseSDP("v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-24/8000\r\na=sendonly\r\n");
    EXPECT_EQ(tracks.backChannel.bitRate, 24'000);
}

} // namespace
