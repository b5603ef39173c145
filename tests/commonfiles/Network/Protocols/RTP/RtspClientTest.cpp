// The client against a real RTSP server, driven as a stream's thread drives it.
#include "Network/Protocols/RTP/Client/QVRTSPClient.h"
#include "Network/QVPortManager.h"
#include "Network/QVSocketUDP.h"
#include "System/Encoding.h"
#include "platform/Clock.h"
#include "support/Clips.h"
#include "support/LogCapture.h"
#include "support/RtspCamera.h"

#include <csignal>

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

namespace
{

// What the viewer's thread has gathered so far. Step fills it under a lock and the tests read it
// under the same lock or as a copy.
struct Received
{
    std::vector<std::string> video;
    // One entry for each entry of video, at the same index, in units of 100 ns.
    std::vector<uint64_t> videoTimes;
    std::string audio;
    std::string audioBlocks; // the length of each block of sound given, for a failure to show where it was cut
    bool playing = false;
    // Also cuts WaitFor short, so a test whose client has given up fails at once instead of
    // waiting out its time.
    bool ended = false;
};

// Runs one client on a thread of its own, from construction to destruction.
class Viewer
{
public:
    Viewer(uint16_t port, RtspTransport transport, std::string_view password = "secret")
    {
        // The client is set up completely before the thread starts, since Step uses it from the
        // first round.
        client.SetReader(&m_thread);
        client.SetTransport(transport);
        client.SetCredentials("/live?channel=1", "admin", password);
        client.Connect("127.0.0.1", port);
        m_thread.Start();
    }

    // The client is declared last and so destroyed first; the thread must have stopped by then, or
    // Step would use a client that is gone.
    ~Viewer() { m_thread.Stop(); }

    Received Get() const { return m_received.Get(); }

    // Waits until the condition holds or the client has ended. The condition is then tested once
    // more, so an end by itself does not count as success. It runs with the record locked, which
    // holds Step back until it returns.
    [[nodiscard]] bool WaitFor(const std::function<bool(const Received&)>& condition) const
    {
        const auto holds = [&] { return condition(*m_received.Lock()); };
        return test::WaitUntil([&] { return holds() || m_received.Lock()->ended; }) && holds();
    }

private:
    bool Step()
    {
        // Called before the lock is taken, so a test can read the record while the client is busy
        // with the network.
        bool active = client.Step();
        const auto received = m_received.Lock();
        uint64_t time = 0;
        if (client.GetVideoFrame(m_frame, time))
        {
            received->video.emplace_back(m_frame.GetText());
            received->videoTimes.push_back(time);
            active = true;
        }
        // Takes all the sound that is ready, where a round takes at most one picture. The loop's
        // last part runs only after a block was taken, so a round without sound leaves active as
        // it was.
        for (; client.GetAudioFrame(m_frame, time); active = true)
        {
            received->audio += m_frame.GetText();
            received->audioBlocks += ' ' + std::to_string(m_frame.GetSize());
        }
        // Set under the same lock as the frames, so whoever sees the end also sees the last frames
        // before it.
        received->playing = client.IsPlaying();
        received->ended = client.HasEnded();
        return active;
    }

    CQVAtomic<Received> m_received;
    // Used for pictures and sound in turn and only by the thread; its text is copied out before
    // the next call fills it again.
    CQVBuffer m_frame;
    CQVThread m_thread{"viewer", [this] { return Step(); }};

public:
    CQVRTSPClient client; // after the thread, which must outlive it
};

struct CameraCase
{
    const char* name;
    RtspTransport transport;
    test::Arguments options;
    // The two codecs are what the client must report, not settings for the camera. None stands for
    // sound that the camera sends but the client does not take up.
    RtspCodec video;
    RtspCodec audio;
};

class RtspClientWithCamera : public testing::TestWithParam<CameraCase>
{
};

} // namespace

TEST_P(RtspClientWithCamera, ReceivesEveryFrameAcrossKeepAlives)
{
    constexpr size_t kLoop = 12;
    test::Arguments options{"--fps", "50", "--frames", std::to_string(kLoop), "--gop", "6"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    const test::RtspCamera camera(options);
    GetPortManager().SetBasePort(test::FreePort(2)); // out of reach of the cameras of other tests
    platform::TestClock clock;
    const test::LogCapture log(LogLevel::Debug);
    const Viewer viewer(camera.Port(), GetParam().transport);

    ASSERT_TRUE(viewer.WaitFor([](const Received& received) { return received.playing; })) << log.Text();
    // The count is taken before the clock moves, so a keep-alive sent right after the step cannot
    // be missed.
    for (int keepAlives = 0; keepAlives < 2; ++keepAlives)
    {
        const int before = camera.CountRequests("OPTIONS /live?channel=1");
        clock.Advance(5s);
        ASSERT_TRUE(test::WaitUntil([&] { return camera.CountRequests("OPTIONS /live?channel=1") > before; }));
    }
    // Ends on a whole loop, with at least one full loop after the keep-alives: 30 frames so far
    // give (30 / 12 + 2) * 12 = 48.
    const size_t wanted = (viewer.Get().video.size() / kLoop + 2) * kLoop;
    ASSERT_TRUE(viewer.WaitFor([&](const Received& received) { return received.video.size() >= wanted; })) << log.Text();

    const Received received = viewer.Get();
    CQVBuffer config;
    // The configuration goes ahead of the frames, so that the decoder has it from the first
    // picture on.
    EXPECT_TRUE(viewer.client.GetVideoConfig(config));
    std::string stream(config.GetText());
    for (size_t index = 0; index < wanted; ++index)
        stream += received.video[index];
    const RtspCodec codec = GetParam().video;
    const std::string format = codec == RtspCodec::H264 ? "h264" : codec == RtspCodec::Mpeg4 ? "m4v" : "mjpeg";
    const auto expected = test::DecodeWithFfmpeg(test::ReadFile(camera.ClipPath()), 160, 120, format);
    const auto pictures = test::DecodeWithFfmpeg(stream, 160, 120, format);
    ASSERT_EQ(pictures.size(), wanted);
    // Picture 12 must equal picture 0 of the clip again, so one frame lost, doubled or swapped
    // shows at its index.
    for (size_t index = 0; index < wanted; ++index)
        ASSERT_TRUE(pictures[index] == expected.at(index % kLoop)) << index;
    // At 50 frames a second a frame lasts 200,000 units of 100 ns, so a loop of 12 spans
    // 2,400,000, or 240 ms. The tolerance of 200 is 20 microseconds.
    EXPECT_NEAR(received.videoTimes[kLoop] - received.videoTimes[0], kLoop * 200'000, 200);

    EXPECT_EQ(viewer.client.GetVideoCodec(), codec);
    EXPECT_EQ(viewer.client.GetAudioCodec(), GetParam().audio);
    if (GetParam().audio == RtspCodec::G711MuLaw || GetParam().audio == RtspCodec::G711ALaw)
    {
        constexpr size_t kPeriod = 20; // of the camera's tone
        ASSERT_TRUE(viewer.WaitFor([](const Received& now) { return now.audio.size() > 4000; }));
        const Received heard = viewer.Get();
        const std::string& audio = heard.audio;
        size_t at = 0;
        // Compares each byte with the one a period later. An unbroken tone of 4800 bytes stops at
        // 4780, and 4780 + 20 is the size; a gap or a doubled piece stops it earlier, unless its
        // length is a multiple of the period.
        while (at + kPeriod < audio.size() && audio[at] == audio[at + kPeriod])
            ++at;
        EXPECT_EQ(at + kPeriod, audio.size())
            << "the tone breaks at byte " << at << " of " << audio.size() << ", in blocks of" << heard.audioBlocks << "\n"
            << log.Text();
    }
    // Checked both ways: the line must be in the log when no sound is expected, and absent
    // otherwise.
    EXPECT_EQ(log.Contains("m=audio 0 RTP/AVP 96"), GetParam().audio == RtspCodec::None);
    EXPECT_THAT(log.Text(), Not(HasSubstr(" lost")));
    // Neither form of the login, Basic or Digest, may reach the log, even at the Debug level.
    EXPECT_THAT(log.Text(), Not(HasSubstr(Base64Encode("admin:secret"))));
    EXPECT_THAT(log.Text(), Not(HasSubstr("response=")));
}

INSTANTIATE_TEST_SUITE_P(
    , RtspClientWithCamera,
    testing::Values(CameraCase{"H264OverTcpWithDigest",
                               RtspTransport::Interleaved,
                               {"--audio", "pcmu", "--auth", "digest"},
                               RtspCodec::H264,
                               RtspCodec::G711MuLaw},
                    CameraCase{"JpegOverUdpWithBasic",
                               RtspTransport::Udp,
                               {"--video", "jpeg", "--audio", "pcma", "--auth", "basic"},
                               RtspCodec::Jpeg,
                               RtspCodec::G711ALaw},
                    CameraCase{"Mpeg4InTunnelWithDigest",
                               RtspTransport::HttpTunnel,
                               {"--video", "mpeg4", "--audio", "pcmu", "--auth", "digest"},
                               RtspCodec::Mpeg4,
                               RtspCodec::G711MuLaw},
                    CameraCase{"BFramesAndAacOnOnePayloadTypeInTunnel",
                               RtspTransport::HttpTunnel,
                               {"--bframes", "2", "--audio", "aac"},
                               RtspCodec::H264,
                               RtspCodec::None},
                    CameraCase{
                        "AacOnOnePayloadTypeOverUdp", RtspTransport::Udp, {"--audio", "aac"}, RtspCodec::H264, RtspCodec::None}),
    [](const auto& info) { return info.param.name; });

TEST(RtspClient, TalksBack)
{
    for (const RtspTransport transport : {RtspTransport::Interleaved, RtspTransport::HttpTunnel})
    {
        const test::TempDir folder;
        // The folder is declared before the camera that writes into it, and so outlives it.
        const test::RtspCamera camera({"--audio", "pcmu", "--talk-back", folder.Path("heard")});
        Viewer viewer(camera.Port(), transport);
        ASSERT_TRUE(viewer.WaitFor([](const Received& received) { return !received.video.empty(); }));
        EXPECT_EQ(viewer.client.GetBackChannelCodec(), RtspCodec::G711MuLaw);

        std::string said;
        for (int block = 0; block < 5; ++block)
        {
            // Each block has its own letter, a to e, so a lost or swapped block changes the file.
            const std::string samples(161, 'a' + block); // not a whole number of Base64 groups
            // 161 samples at 8000 Hz last 20.125 ms, which is 201,250 units of 100 ns. The call
            // comes from the test's thread while the viewer's thread goes on stepping the client.
            viewer.client.SendAudio(AsBytes(samples), (block + 1) * 201'250);
            said += samples;
        }
        EXPECT_TRUE(test::WaitUntil([&] { return test::ReadFile(folder.Path("heard")) == said; })) << static_cast<int>(transport);
    }
}

TEST(RtspClient, PassesOverBusyAndJustUsedPortsAndGivesItsOwnBack)
{
    constexpr int kPorts = 8;
    const test::RtspCamera camera;
    const uint16_t base = test::FreePort(kPorts);
    GetPortManager().SetBasePort(base + 1);
    CQVSocketUDP squatter;
    ASSERT_TRUE(squatter.Create(CQVSocketUDP::Mode::Unicast, base + 3));
    // Draws the range as one mark per port. The squatter's port stays a dot, since it was opened
    // without being reserved.
    const auto reserved = [&] {
        std::string marks;
        for (int offset = 0; offset < kPorts; ++offset)
            marks += GetPortManager().IsReserved(base + offset) ? 'x' : '.';
        return marks;
    };
    // The squatter on offset 3 rules out the pair 2-3, so the first viewer gets 4-5. That viewer
    // is gone before the second round, yet its pair is passed over as just used, and the second
    // gets 6-7.
    for (const char* expected : {"....xx..", "......xx"})
    {
        const Viewer viewer(camera.Port(), RtspTransport::Udp);
        EXPECT_TRUE(viewer.WaitFor([](const Received& received) { return !received.video.empty(); }));
        EXPECT_EQ(reserved(), expected);
    }
    EXPECT_EQ(reserved(), "........");
}

TEST(RtspClient, EndsOnAWrongPasswordAndWhenTheCameraGoes)
{
    const auto hasEnded = [](const Received& received) { return received.ended; };
    test::RtspCamera camera({"--auth", "digest"});
    // The temporary viewer lives to the end of the statement, so its client runs throughout the
    // wait.
    EXPECT_TRUE(Viewer(camera.Port(), RtspTransport::Interleaved, "wrong").WaitFor(hasEnded));
    EXPECT_EQ(camera.CountRequests("PLAY"), 0);

    const Viewer viewer(camera.Port(), RtspTransport::HttpTunnel);
    ASSERT_TRUE(viewer.WaitFor([](const Received& received) { return received.playing; }));
    // A killed process cannot take leave in the protocol, so the client has to notice the loss by
    // itself.
    camera.Process().Signal(SIGKILL);
    EXPECT_TRUE(viewer.WaitFor(hasEnded));
    // Once the process is gone for certain, the last viewer meets a port where no camera answers.
    camera.Process().Wait();
    EXPECT_TRUE(Viewer(camera.Port(), RtspTransport::Udp).WaitFor(hasEnded));
}
