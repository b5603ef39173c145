#include "Network/Protocols/HTTP/QVHTTPServer.h"
#include "Network/Protocols/RTP/Client/QVRTSPClient.h"
#include "Network/Protocols/RTP/RtspInput.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "Network/Protocols/RTP/Server/QVRTSPServer.h"
#include "Network/QVLoginThrottle.h"
#include "Network/QVPortManager.h"
#include "System/Buffer/ByteIO.h"
#include "System/Encoding.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "commonfiles/Network/ClosedLogins.h"
#include "platform/Clock.h"
#include "support/Clips.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

#include <regex>

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace
{

constexpr std::string_view kUser = "security"; // holds the name of a Digest field
constexpr std::string_view kPassword = "pass:word";

struct Track
{
    uint8_t payloadType = 0;
    std::string sdp = "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    uint32_t ticksPerFrame = 160;
    std::vector<std::string> frames{std::string(160, 'U')};
    int64_t takenBeforeReadUs = 0; // as a camera's late sound is
    // Frames that a session has when it opens, as a ring holds what came before, each taken a frame's length (ticksPerFrame at
    // 8000 Hz) after the one before, the last one a frame before the session opened. As a reader of a ring, the session begins
    // with the newest of them, unless it is taken back to an instant.
    uint32_t backlog = 0;
    int waitTicks = 0;         // before its first frame, as pictures that wait for their next key frame
    bool timedByClock = false; // its RTP times at 8000 Hz run with its frames' clock, across a hold too, as a pause leaves them
};

Track VideoTrack(test::ClipCodec codec, const std::vector<test::ClipFrame>& frames)
{
    Track track{.payloadType = rtp_payload::kJpeg, .sdp = "m=video 0 RTP/AVP 26\r\n", .ticksPerFrame = 1800, .frames = {}};
    if (codec != test::ClipCodec::Mjpeg)
    {
        const bool h264 = codec == test::ClipCodec::H264;
        track.payloadType = h264 ? rtp_payload::kH264 : rtp_payload::kMpeg4;
        track.sdp = Format("m=video 0 RTP/AVP %d\r\na=rtpmap:%d %s/90000\r\n", track.payloadType, track.payloadType,
                           h264 ? "H264" : "MP4V-ES");
    }
    for (const test::ClipFrame& frame : frames)
        track.frames.push_back(frame.bytes);
    return track;
}

// Every session loops its track from the start, a frame every 20 ms.
class LoopingSource : public CQVRTSPWrapper
{
public:
    explicit LoopingSource(std::vector<Track> tracks) : m_tracks(std::move(tracks))
    {
        m_ticker.SetIdleTimeout(20);
        m_ticker.Start();
    }

    ~LoopingSource() override { m_ticker.Stop(); }

    size_t CountSessions() const { return m_sessions.Lock()->size(); }
    bool IsOpening() const { return m_opening; }
    // Until released, no session has a frame; from then on each frame is dated that long before it is read, as a camera's
    // late frames are.
    void HoldFrames(std::chrono::milliseconds late)
    {
        m_held = true;
        m_lateUs = static_cast<int64_t>(std::chrono::microseconds(late).count());
    }
    void ReleaseFrames() { m_held = false; }

    bool AcceptsURL(std::string_view url) override { return Contains(url, "/stream?"); }

    bool Authenticate(std::string_view, std::string_view user, std::string_view password) override
    {
        return user == kUser && password == kPassword;
    }

    std::optional<std::string> GetPasswordForDigest(std::string_view, std::string_view user) override
    {
        return user == kUser ? std::optional<std::string>(kPassword) : std::nullopt;
    }

    bool MayView(std::string_view url, std::string_view) override { return !Contains(url, "forbidden"); }

    std::vector<uint32_t> OpenSessions(std::string_view url, std::string_view user, std::string_view password) override
    {
        m_opening = true;
        if (Contains(url, "empty") || !Authenticate(url, user, password) || !MayView(url, user) ||
            (Contains(url, "silent") && !CQVThread::Sleep(platform::kWaitForever)))
            return {};
        std::vector<uint32_t> ids;
        const auto sessions = m_sessions.Lock();
        for (const Track& track : m_tracks)
            sessions->emplace(ids.emplace_back(++m_lastId),
                              Session{&track, platform::WallTimeUs(), m_tick, track.backlog > 0 ? track.backlog - 1 : 0});
        return ids;
    }

    void CloseSession(uint32_t id) override { EXPECT_EQ(m_sessions.Lock()->erase(id), 1u); }

    bool ReadFrame(uint32_t id, ByteSpan& frame, uint32_t& timestamp) override
    {
        const auto sessions = m_sessions.Lock();
        Session& session = sessions->at(id);
        if (const int tick = m_tick; m_held || tick - session.openedTick < session.track->waitTicks ||
                                     (session.next >= session.track->backlog && std::exchange(session.lastTick, tick) == tick))
            return false;
        constexpr uint64_t kUnitsPerTick = 1250; // of 100 ns at 8000 Hz
        frame = AsBytes(session.track->frames[session.next % session.track->frames.size()]);
        timestamp = session.next++ * session.track->ticksPerFrame;
        if (session.track->timedByClock)
            timestamp = static_cast<uint32_t>(ClockOf(session, session.next) / kUnitsPerTick);
        return true;
    }

    std::optional<uint64_t> GetFrameClock(uint32_t id) override
    {
        const auto sessions = m_sessions.Lock();
        return ClockOf(sessions->at(id), sessions->at(id).next);
    }

    // Back to the frame of the backlog that spans the instant, or to the first of them; those after it are read again.
    bool ReadFromInstant(uint32_t id, uint64_t instant) override
    {
        const auto sessions = m_sessions.Lock();
        Session& session = sessions->at(id);
        const uint32_t backlog = session.track->backlog;
        if (backlog == 0)
            return false;
        uint32_t frame = backlog - 1;
        while (frame > 0 && ClockOf(session, frame + 1) > instant)
            --frame;
        session.next = frame;
        return true;
    }
    const WakeSource* GetWakeSource(uint32_t) override { return &m_news; }
    uint8_t GetPayloadType(uint32_t id) override { return m_sessions.Lock()->at(id).track->payloadType; }
    std::string GetSessionText(uint32_t id) override { return m_sessions.Lock()->at(id).track->sdp; }

private:
    struct Session
    {
        const Track* track;
        int64_t openedUs;
        int openedTick;
        uint32_t next = 0;
        int lastTick = -1;
    };

    // Of the frame read before the one at `next`.
    uint64_t ClockOf(const Session& session, uint32_t next) const
    {
        constexpr uint64_t kFileTimeOf1970 = 116'444'736'000'000'000;
        const Track& track = *session.track;
        const int64_t frameUs = int64_t{track.ticksPerFrame} * 1'000'000 / 8000;
        const int64_t read =
            next > track.backlog ? platform::WallTimeUs() - m_lateUs : session.openedUs - (track.backlog + 1 - next) * frameUs;
        return kFileTimeOf1970 + static_cast<uint64_t>(read - track.takenBeforeReadUs) * 10;
    }

    const std::vector<Track> m_tracks;
    CQVAtomic<std::map<uint32_t, Session>> m_sessions;
    uint32_t m_lastId = 0;
    std::atomic<bool> m_opening{false};
    std::atomic<bool> m_held{false};
    std::atomic<int64_t> m_lateUs{0};
    std::atomic<int> m_tick{0};
    WakeSource m_news;
    CQVThread m_ticker{"ticker", [this] { return ++m_tick, m_news.Notify(), false; }};
};

// A client that the test plays by hand.
class Connection : public CQVSocket
{
public:
    explicit Connection(uint16_t port) { EXPECT_TRUE(Create(0, kNoDelay) && Connect(port, "127.0.0.1", 60'000)); }

    // Empty when the server closes the connection instead.
    std::string ReadReply()
    {
        std::optional<std::string_view> header;
        if (!Await([&] { return (header = input.TakeHeader()).has_value(); }))
            return {};
        const std::string reply(*header);
        std::optional<ByteSpan> body;
        EXPECT_TRUE(Await([&] { return (body = input.Take(GetBodyLength(reply))).has_value(); }));
        return reply + std::string(AsText(body.value()));
    }

    std::string Ask(const std::string& request) { return SendText(request) ? ReadReply() : ""; }

    bool Await(const std::function<bool()>& condition)
    {
        bool met = false;
        return test::WaitUntil([&] {
                   const bool lost = HasError();
                   input.Fill(*this);
                   return (met = condition()) || lost;
               }) &&
               met;
    }

    bool IsClosedByServer()
    {
        return test::WaitUntil([&] { return HasError(); });
    }

    RtspInput input;
};

const std::string kLogin = BuildBasicAuthorization(kUser, kPassword);
const std::string kAcceptSdp = "Accept: application/sdp\r\n";
const std::string kOverTcp = "Transport: RTP/AVP/TCP;unicast;interleaved=6-7\r\n";

std::string MakeRequest(const std::string& method, const std::string& query, const std::string& headers = kLogin)
{
    return method + " rtsp://host/stream?" + query + " RTSP/1.0\r\nCSeq: 7\r\n" + headers + "\r\n";
}

std::string Describe(const std::string& query = "a")
{
    return MakeRequest("DESCRIBE", query, kLogin + kAcceptSdp);
}

class RtspServer : public testing::Test
{
protected:
    RtspServer()
    {
        GetPortManager().SetBasePort(basePort);
        LoginThrottle().Clear();
    }
    ~RtspServer() override
    {
        web.Stop();
        server.Stop();
    }

    void Start(std::vector<Track> tracks = {Track{}, Track{}})
    {
        auto owned = std::make_unique<LoopingSource>(std::move(tracks));
        source = owned.get();
        server.SetWrapper(std::move(owned));
        web.SetRTSPServer(&server);
        ASSERT_TRUE(server.Start(port) && web.Start(webPort));
    }

    bool AllClientsLeave()
    {
        return test::WaitUntil([&] { return server.GetClientInfos().empty() && source->CountSessions() == 0; });
    }

    std::unique_ptr<Connection> OpenHalf(const std::string& method, const std::string& cookie,
                                         const std::string& path = "/stream?a")
    {
        auto half = std::make_unique<Connection>(webPort);
        half->SendText(method + " " + path + " HTTP/1.0\r\n" + HeaderLine("x-sessioncookie", cookie) +
                       HeaderLine(method == "GET" ? "Accept" : "Content-Type", kTunnelContentType) + "\r\n");
        return half;
    }

    const uint16_t port = test::FreePort();
    const uint16_t basePort = test::FreePort(4);
    const uint16_t webPort = test::FreePort();
    platform::TestClock clock;
    const test::LogCapture log{LogLevel::Debug};
    CQVRTSPServer server;
    CQVHTTPServer web;
    LoopingSource* source = nullptr;
};

struct PlayerCase
{
    std::string player;
    std::string transport;
    test::ClipCodec codec;
};

class RtspServerWithPlayer : public RtspServer, public testing::WithParamInterface<PlayerCase>
{
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr size_t kLoop = 10;
    static constexpr size_t kWanted = 25;

    // Fragments and several slices for H.264; 4:2:2 for JPEG.
    static test::Clip MakeClip(test::ClipCodec codec)
    {
        test::ClipOptions options;
        options.codec = codec;
        options.frames = kLoop;
        options.inBandConfig = true;
        if (codec == test::ClipCodec::H264)
        {
            options.filter = "noise=alls=100";
            options.encoderOptions = {"-x264-params", "slices=4:qp=12:repeat-headers=1"};
        }
        if (codec != test::ClipCodec::Mjpeg)
            return test::MakeClip(options);

        test::Clip clip;
        for (size_t index = 0; index < kLoop; ++index)
            clip.frames.push_back(
                {test::RunProgram({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=1", Format("pattern=%zu", index), "!",
                                   "video/x-raw,format=Y42B", "!", "jpegenc", "!", "fdsink"})
                     .output});
        return clip;
    }

    // What the player received, as an elementary stream.
    std::string Play(const std::string& format)
    {
        const auto& [player, transport, codec] = GetParam();
        const std::string address = Format("127.0.0.1:%d/stream?guid=1", transport == "http" ? webPort : port);
        if (player == "ffmpeg")
            return test::RunFfmpeg({"-rtsp_transport", transport, "-analyzeduration", "100000", "-i",
                                    "rtsp://security:pass%3Aword@" + address, "-c", "copy", "-copyinkf", "-frames:v",
                                    std::to_string(kWanted), "-f", format, "-"});

        const test::TempDir folder;
        const std::string scheme = transport == "http" ? "rtsph" : transport == "tcp" ? "rtspt" : "rtspu";
        const std::string depayloader = codec == test::ClipCodec::Mjpeg
                                            ? "rtpjpegdepay"
                                            : "rtph264depay ! video/x-h264,stream-format=byte-stream,alignment=au";
        test::Arguments command =
            SplitString(Format("gst-launch-1.0 rtspsrc location=%s://%s user-id=security user-pw=pass:word "
                               "udp-buffer-size=4000000 latency=200 ! %s"
                               " ! identity eos-after=%zu ! filesink location=%s",
                               scheme.c_str(), address.c_str(), depayloader.c_str(), kWanted + 1, folder.Path("stream").c_str()),
                        " ");
        const test::RunResult result = test::RunProgram(command);
        EXPECT_TRUE(result.exitCode == 0 || FailedOnlyItsOwnPause(result)) << result.output << result.errors;
        return test::ReadFile(folder.Path("stream"));
    }

    // As the pipeline leaves PLAYING, rtspsrc hands a PAUSE to its own thread, and the very next state change flushes the
    // connection to close it, whether the PAUSE has gone or not. When that flush cancels the PAUSE in the middle of its write,
    // GStreamer 1.22 reports the cancelled write as "Received end-of-file", and gst-launch exits with 1. The PAUSE never left
    // the player then, and the TEARDOWN that it sends next on the same connection reaches the server, which is not at fault.
    // Only this error, once the whole stream has been played, is the player's own.
    bool FailedOnlyItsOwnPause(const test::RunResult& result) const
    {
        static const std::regex kCancelledPause("ERROR: from element [^\n]*rtspsrc0: Could not write to resource\\.\n"
                                                "Additional debug info:\n[^\n]*: gst_rtspsrc_(try_send|pause) \\(\\): [^\n]*\n"
                                                "Could not send message\\. \\(Received end-of-file\\)\n");
        const std::string otherErrors = std::regex_replace(result.errors, kCancelledPause, "");
        return result.exitCode == 1 && Contains(result.output, "Got EOS from element") &&
               Contains(result.errors, "gst_rtspsrc_pause (): ") && !Contains(otherErrors, "ERROR: ") &&
               log.Contains("TEARDOWN rtsp://");
    }
};

} // namespace

TEST_P(RtspServerWithPlayer, DeliversEveryFrame)
{
    const test::ClipCodec codec = GetParam().codec;
    const test::Clip clip = MakeClip(codec);
    const std::string format = codec == test::ClipCodec::H264 ? "h264" : codec == test::ClipCodec::Mpeg4 ? "m4v" : "mjpeg";
    const auto expected = test::DecodeWithFfmpeg(clip.Stream(), kWidth, kHeight, format);
    Start({VideoTrack(codec, clip.frames), Track{}});

    const auto pictures = test::DecodeWithFfmpeg(Play(format), kWidth, kHeight, format);
    ASSERT_EQ(pictures.size(), kWanted);
    for (size_t index = 0; index < kWanted; ++index)
        ASSERT_TRUE(pictures[index] == expected.at(index % kLoop)) << index;
    EXPECT_TRUE(AllClientsLeave());
}

INSTANTIATE_TEST_SUITE_P(
    , RtspServerWithPlayer,
    testing::Values(PlayerCase{"ffmpeg", "tcp", test::ClipCodec::H264}, PlayerCase{"ffmpeg", "udp", test::ClipCodec::Mjpeg},
                    PlayerCase{"ffmpeg", "http", test::ClipCodec::Mpeg4}, PlayerCase{"rtspsrc", "tcp", test::ClipCodec::H264},
                    PlayerCase{"rtspsrc", "udp", test::ClipCodec::Mjpeg}, PlayerCase{"rtspsrc", "http", test::ClipCodec::H264}),
    [](const auto& info) { return info.param.player + "_" + info.param.transport; });

TEST_F(RtspServer, AClientThatNeverReadsDelaysNobody)
{
    const std::string frame = "\0\0\1\x65"s + std::string(2 << 20, 'x');
    Start({VideoTrack(test::ClipCodec::H264, {{frame}}), Track{}});
    const platform::Socket stalled = platform::Socket::Tcp();
    ASSERT_TRUE(stalled.StartConnect({platform::kLoopbackAddress, port}));
    const std::string requests =
        Describe() + MakeRequest("SETUP", "a&trackID=1", kLogin + kOverTcp) + MakeRequest("PLAY", "a", kLogin + "Session: 1\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return stalled.Send(requests.data(), requests.size()).IsDone(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return source->CountSessions() == 2; }));

    // Our own client names no channel in a tunnel.
    CQVRTSPClient client;
    client.SetTransport(RtspTransport::HttpTunnel);
    client.SetCredentials("/stream?a", kUser, kPassword);
    client.Connect("127.0.0.1", webPort);
    int frames = 0;
    bool heard = false;
    const auto isServed = [&] { return frames >= 15 && heard; };
    CQVBuffer received;
    uint64_t time = 0;
    ASSERT_TRUE(test::WaitUntil([&] {
        while (!isServed() && client.Step())
        {
            for (; client.GetVideoFrame(received, time); ++frames)
                EXPECT_TRUE(received.GetText() == frame);
            heard |= client.GetAudioFrame(received, time);
        }
        return isServed();
    }));
    EXPECT_THAT(server.GetClientInfos(),
                testing::AllOf(testing::SizeIs(2), testing::Each(testing::Field(&CQVSocket::TInfos::user, kUser))));

    server.Stop();
    EXPECT_EQ(source->CountSessions(), 0u);
    CQVFlowStat flow;
    server.TransferFlowStat(flow);
    EXPECT_GT(flow.GetCounts().sent, 15 * frame.size());
}

TEST_F(RtspServer, AnswersASessionFromDescribeToTeardown)
{
    clock.SetWallTimeMs(platform::FromUtc({.year = 2026, .month = 12, .day = 5, .hour = 7}));
    Start();
    Connection client(port);
    const auto expectReply = [&](const std::string& request, const std::string& rest) {
        const std::string pattern = "RTSP/1.0 200 OK\r\nCSeq: 7\r\nDate: Sat 5 Dec 2026 07:0.:.. GMT\r\n" + rest;
        EXPECT_THAT(client.Ask(request), testing::MatchesRegex(pattern));
    };
    const std::string track = "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:rtsp://host/stream.a&trackID=";
    // Each entry names its track's own URL, and every track has one RTP time at one instant, the start of the range: the middle
    // of the range of RTP times, so that a frame from just before the start wraps to no RTP time at the top of it.
    const auto info = [](int track) {
        return Format("url=rtsp://host/stream.a&trackID=%d;seq=[0-9]+;rtptime=2147483648", track);
    };
    const std::string session = kLogin + "Session: 1;timeout=5\r\n";

    EXPECT_EQ(client.Ask("OPTIONS * RTSP/2.0\r\n\r\n$\x01\x00\x04\r\n\r\nOPTIONS * RTSP/1.0\n\n"s),
              "RTSP/1.0 200 OK\r\nCSeq: \r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN\r\n\r\n");
    for (int repeat = 0; repeat < 2; ++repeat)
        expectReply(
            Describe(),
            "Content-Type: application/sdp\r\nContent-Length: [0-9]+\r\n\r\nv=0\r\no=- [0-9]+ [0-9]+ IN IPV4 127.0.0.1\r\n"
            "s=tovu\r\nt=0 0\r\na=control:rtsp://host/stream.a\r\n" +
                track + "1\r\n" + track + "2\r\n");
    expectReply(MakeRequest("SETUP", "a&trackID=1", kLogin + kOverTcp), kOverTcp + "Session: 1\r\n\r\n");
    const int clientPort = test::FreePort();
    // The second track joins the session of the first, which keeps its id.
    expectReply(
        MakeRequest("SETUP", "a&trackID=2", session + Format("Transport: RTP/AVP;unicast;client_port=%d\r\n", clientPort)),
        Format("Transport: RTP/AVP/UDP;unicast;client_port=%d-%d;server_port=%d-%d\r\nSession: 1\r\n\r\n", clientPort,
               clientPort + 1, basePort, basePort + 1));
    for (int repeat = 0; repeat < 2; ++repeat)
    {
        expectReply(MakeRequest("PLAY", "a", session),
                    "Session: 1\r\nRTP-Info: " + info(1) + ", " + info(2) + "\r\nRange: npt=0-\r\n\r\n");
        std::optional<RtspInput::Frame> frame;
        ASSERT_TRUE(client.Await([&] { return (frame = client.input.TakeFrame()).has_value(); }));
        const uint8_t reportChannel = frame->channel;
        const std::vector<uint8_t> report(frame->packet.begin(), frame->packet.end());
        ASSERT_TRUE(client.Await([&] { return (frame = client.input.TakeFrame()).has_value(); }));
        CQVRTPPacket packet;
        ASSERT_TRUE(packet.Read(frame->packet));
        // The first frame leaves at its distance from that instant: the source had none at PLAY, and its ticks come every 20 ms.
        EXPECT_EQ(std::tie(frame->channel, packet.marker), std::tuple(6, true));
        EXPECT_GE(packet.timestamp, 2'147'483'648u);
        EXPECT_LE(packet.timestamp, 2'147'483'648u + 8000u);

        // A sender report goes ahead of the first frame, on the channel after the track's: the frame's RTP time at the time of
        // the source's clock (the wall clock here), nothing sent before it, and the CNAME of the client's tracks.
        EXPECT_EQ(reportChannel, 7);
        ByteReader reader(report, std::endian::big);
        const auto head = [&] { // read in order: the arguments of a call are not
            const uint8_t first = reader.U8();
            const uint8_t type = reader.U8();
            const uint16_t words = reader.U16();
            return std::tuple(first, type, words, reader.U32());
        };
        EXPECT_EQ(head(), std::tuple(0x80, 200, 6, packet.ssrc));
        const uint32_t ntpSeconds = reader.U32();
        reader.U32();
        const uint32_t rtpTime = reader.U32();
        const uint32_t packets = reader.U32();
        EXPECT_EQ(std::tuple(packets, reader.U32()), std::tuple(0u, 0u));
        // At the time the report leaves, a moment after the frame was read: never before it, and within 50 ms of it however
        // loaded the machine.
        EXPECT_GE(rtpTime, packet.timestamp);
        EXPECT_LE(rtpTime - packet.timestamp, 400u);
        const int64_t sinceNtpEpoch = platform::FromUtc({.year = 2026, .month = 12, .day = 5, .hour = 7}) / 1000 + 2'208'988'800;
        EXPECT_GE(ntpSeconds, sinceNtpEpoch);
        EXPECT_LT(ntpSeconds, sinceNtpEpoch + 600);
        EXPECT_EQ(head(), std::tuple(0x81, 202, 4, packet.ssrc));
        const uint8_t item = reader.U8();
        EXPECT_EQ(std::tuple(item, reader.U8()), std::tuple(1, 6));
        EXPECT_EQ(AsText(reader.Bytes(6)), "tovu-1");
        EXPECT_TRUE(reader.Ok());
        expectReply(MakeRequest("PAUSE", "a", session), "Session: 1\r\n\r\n");
    }
    expectReply(MakeRequest("TEARDOWN", "a", session), "\r\n");
    expectReply(MakeRequest("PLAY", "a", session), "Session: 1\r\nRTP-Info:\r\nRange: npt=0-\r\n\r\n");

    // Another URL gets streams of its own.
    client.Ask(Describe("b"));
    EXPECT_THAT(client.Ask(MakeRequest("SETUP", "b&trackID=1", kLogin + kOverTcp)), HasSubstr("Session: 3\r\n"));
    EXPECT_EQ(source->CountSessions(), 2u);
    EXPECT_FALSE(GetPortManager().IsReserved(basePort) || GetPortManager().IsReserved(basePort + 1));
    client.Close();
    EXPECT_TRUE(AllClientsLeave());
}

// A frame taken before the start of the range, which came after PLAY, is a little behind the RTP time of the start: one that
// wrapped to the top of the range would be taken for the far side of a wrap, and the report ahead of it dropped.
TEST_F(RtspServer, AFrameTakenBeforeTheStartIsALittleBehindIt)
{
    Start({Track{}});
    source->HoldFrames(2s);
    Connection client(port);
    ASSERT_THAT(client.Ask(Describe()), StartsWith("RTSP/1.0 200 OK"));
    ASSERT_THAT(client.Ask(MakeRequest("SETUP", "a&trackID=1", kLogin + kOverTcp)), StartsWith("RTSP/1.0 200 OK"));
    EXPECT_THAT(client.Ask(MakeRequest("PLAY", "a", kLogin + "Session: 1\r\n")), HasSubstr(";rtptime=2147483648\r\n"));
    source->ReleaseFrames();

    std::optional<RtspInput::Frame> frame;
    ASSERT_TRUE(client.Await([&] { return (frame = client.input.TakeFrame()).has_value() && frame->channel == 6; }));
    CQVRTPPacket packet;
    ASSERT_TRUE(packet.Read(frame->packet));
    // 2 s at 8000 Hz before the start, less the time that the answer to PLAY and the release took.
    EXPECT_LT(packet.timestamp, 2'147'483'648u);
    EXPECT_GE(packet.timestamp, 2'147'483'648u - 16'000u);
}

// A client that read a track's first packet late, as a loaded machine may, takes that delay for the track's until the report
// that follows its settled estimate: the reports come every second over the first seconds. One that comes after a pause of
// more than a second waits for the frame after the first, since a report dated that far past the client's last packet of the
// track is dropped by GStreamer's player.
TEST_F(RtspServer, ReportsEverySecondAtFirstAndAfterAPauseOnlyOnceTheClientHasAPacket)
{
    Start({Track{.timedByClock = true}});
    Connection client(port);
    ASSERT_THAT(client.Ask(Describe()), StartsWith("RTSP/1.0 200 OK"));
    ASSERT_THAT(client.Ask(MakeRequest("SETUP", "a&trackID=1", kLogin + kOverTcp)), StartsWith("RTSP/1.0 200 OK"));
    ASSERT_THAT(client.Ask(MakeRequest("PLAY", "a", kLogin + "Session: 1\r\n")), StartsWith("RTSP/1.0 200 OK"));

    std::string sequence; // R for a report, F for a frame
    std::vector<int64_t> reportsMs;
    const auto readUntil = [&](size_t reports) {
        return client.Await([&] {
            for (std::optional<RtspInput::Frame> frame; (frame = client.input.TakeFrame());)
            {
                sequence += frame->channel == 7 ? 'R' : 'F';
                if (frame->channel == 7)
                    reportsMs.push_back(platform::TickMs());
            }
            return reportsMs.size() >= reports;
        });
    };
    ASSERT_TRUE(readUntil(3));
    // 1 s apart on the source's clock, which the loaded machine may deliver a little late; 5 s apart later.
    EXPECT_LT(reportsMs[2] - reportsMs[0], 3500) << sequence;
    EXPECT_EQ(sequence.substr(0, 2), "RF");

    // A pause of 1.5 s: the report due at the first frame after it follows that frame.
    source->HoldFrames(0ms);
    const int64_t heldMs = platform::TickMs();
    while (platform::TickMs() - heldMs < 1500)
        ASSERT_TRUE(CQVThread::Sleep(50));
    ASSERT_TRUE(client.Await([&] {
        while (client.input.TakeFrame())
            continue;
        return true;
    }));
    sequence.clear();
    source->ReleaseFrames();
    ASSERT_TRUE(readUntil(4));
    EXPECT_EQ(sequence.substr(0, 3), "FRF") << sequence;
}

struct SoundCase
{
    uint8_t payloadType;
    std::string rtpmap;
    uint32_t bitsPerTick;
    int64_t takenBeforeReadUs = 150'500;
    std::optional<uint32_t> ticksLeft = 396; // of the first block: it is cut by the 1204 samples before that instant, to a byte
    uint32_t backlog = 0;
    int pictureWaitTicks = 0;
};

void PrintTo(const SoundCase& sound, std::ostream* out)
{
    *out << sound.rtpmap << ", taken " << sound.takenBeforeReadUs << " us before";
}

class RtspServerWithSound : public RtspServer, public testing::WithParamInterface<SoundCase>
{
};

// The tracks begin at the instant of the first picture, the sound within the block that spans it: a player that dates only the
// first packets of the tracks, or their arrival, has them in step from the first frame. The sound comes in blocks of 200 ms,
// each taken a while before it is read, and the pictures as they are read. The block is cut where whole samples fill whole
// bytes, so that the RTP times of its packets and of the next blocks still run with their samples; one that ends a few
// microseconds after that instant is left out.
TEST_P(RtspServerWithSound, BeginsAtTheInstantOfTheFirstPicture)
{
    constexpr uint32_t kRtpTimeAtStart = 2'147'483'648;
    constexpr uint32_t kTicksPerBlock = 1600;
    const auto& [payloadType, rtpmap, bits, takenBeforeReadUs, ticksLeft, backlog, pictureWaitTicks] = GetParam();
    const Track sound{.payloadType = payloadType,
                      .sdp = Format("m=audio 0 RTP/AVP %d\r\na=rtpmap:%s\r\n", payloadType, rtpmap.c_str()),
                      .ticksPerFrame = kTicksPerBlock,
                      .frames = {std::string(kTicksPerBlock * bits / 8, 'U')},
                      .takenBeforeReadUs = takenBeforeReadUs,
                      .backlog = backlog};
    Track pictures = VideoTrack(test::ClipCodec::H264, {{"\0\0\1\x65picture"s}});
    pictures.waitTicks = pictureWaitTicks;
    Start({pictures, sound});
    Connection client(port);
    const std::string session = kLogin + "Session: 1\r\n";
    client.Ask(Describe());
    ASSERT_THAT(client.Ask(MakeRequest("SETUP", "a&trackID=1", kLogin + kOverTcp)), StartsWith("RTSP/1.0 200 OK"));
    ASSERT_THAT(client.Ask(MakeRequest("SETUP", "a&trackID=2", session + "Transport: RTP/AVP/TCP;unicast;interleaved=8-9\r\n")),
                StartsWith("RTSP/1.0 200 OK"));
    ASSERT_THAT(client.Ask(MakeRequest("PLAY", "a", session)), StartsWith("RTSP/1.0 200 OK"));

    std::optional<CQVRTPPacket> picture;
    std::vector<CQVRTPPacket> heard;
    ASSERT_TRUE(client.Await([&] {
        for (std::optional<RtspInput::Frame> frame; (frame = client.input.TakeFrame());)
        {
            CQVRTPPacket packet;
            if (frame->channel == 6 && !picture && packet.Read(frame->packet))
                picture = packet;
            else if (frame->channel == 8 && packet.Read(frame->packet))
                heard.push_back(packet);
        }
        return picture && heard.size() >= 4;
    }));
    EXPECT_NEAR((heard[0].timestamp - kRtpTimeAtStart) / 8000.0, (picture->timestamp - kRtpTimeAtStart) / 90'000.0, 0.001);
    if (ticksLeft) // in one packet
    {
        EXPECT_NEAR(static_cast<double>(heard[0].GetPayload().size() * 8 / bits), *ticksLeft, 8);
    }
    for (size_t at = 1; at < heard.size(); ++at)
        EXPECT_EQ(heard[at].timestamp - heard[at - 1].timestamp, heard[at - 1].GetPayload().size() * 8 / bits) << at;
}

INSTANTIATE_TEST_SUITE_P(, RtspServerWithSound,
                         testing::Values(SoundCase{rtp_payload::kPcmu, "0 PCMU/8000", 8},
                                         SoundCase{rtp_payload::kG726First + 1, "88 G726-24/8000", 3},
                                         SoundCase{rtp_payload::kL16Mono, "11 L16/8000", 16},
                                         SoundCase{rtp_payload::kPcmu, "0 PCMU/8000", 8, 199'990, std::nullopt},
                                         // Held 1.5 s later than it came, as with pictures that moved back: the sound of the
                                         // first picture's instant came well over a second before the newest block.
                                         SoundCase{rtp_payload::kPcmu, "0 PCMU/8000", 8, -1'500'000, std::nullopt, 10},
                                         // and its first key frame comes 300 ms after PLAY.
                                         SoundCase{rtp_payload::kPcmu, "0 PCMU/8000", 8, -1'500'000, std::nullopt, 10, 15}),
                         [](const auto& info) {
                             const int64_t taken = info.param.takenBeforeReadUs;
                             return std::to_string(info.param.payloadType) + (taken < 0 ? "_ahead_" : "_") +
                                    std::to_string(std::abs(taken)) + (info.param.pictureWaitTicks ? "_key_frame_later" : "");
                         });

TEST_F(RtspServer, RefusesAndCloses)
{
    Start();
    const std::pair<std::string, std::string> cases[]{
        {MakeRequest("describe", "a"), "400 Bad Request"},
        {"DESCRIBE rtsp://host/other RTSP/1.0\r\nCSeq: 7\r\n\r\n", "400 Bad Request"},
        {MakeRequest("DESCRIBE", "a"), "406 Not Acceptable"},
        {Describe("empty"), "404 Not Found"},
        {MakeRequest("SETUP", "a&trackID=3", kLogin + kOverTcp), "404 Not Found"},
        {MakeRequest("SETUP", "a&trackID=0", kLogin + kOverTcp), "404 Not Found"},
        {MakeRequest("SETUP", "a&trackID=1", kLogin + "Transport: RTP/AVP;multicast;client_port=2\r\n"),
         "461 Unsupported transport"},
        {MakeRequest("SETUP", "a&trackID=1", kLogin + "Transport: RTP/AVP;unicast\r\n"), "461 Unsupported transport"},
        {MakeRequest("PLAY", "a"), "454 Session Not Found"},
        {MakeRequest("SETUP", "a&trackID=1", kLogin + "Session: 1\r\n" + kOverTcp), "454 Session Not Found"}, // none yet
        {MakeRequest("SETUP", "a&trackID=3", kLogin + "Session: 1\r\n" + kOverTcp), "454 Session Not Found"}, // and no track
        {std::string(2 * RtspInput::kMaxHeaderSize, 'x'), ""},
    };
    for (const auto& [request, status] : cases)
    {
        Connection client(port);
        client.Ask(Describe());
        EXPECT_EQ(client.Ask(request), status.empty() ? "" : "RTSP/1.0 " + status + "\r\nCSeq: 7\r\n\r\n");
        EXPECT_TRUE(client.IsClosedByServer()) << status;
    }
    EXPECT_TRUE(AllClientsLeave());
}

// However many times its thread looks, a connection that has sent nothing, or part of its first request, is closed at the
// deadline; one that was served may stay quiet.
TEST_F(RtspServer, ClosesAConnectionThatSendsNoWholeRequestInTime)
{
    Start();
    Connection silent(port);
    Connection partial(port);
    partial.SendText("OPTIONS * RTSP/1.0\r\n");
    Connection served(port);
    EXPECT_THAT(served.Ask("OPTIONS * RTSP/1.0\r\n\r\n"), StartsWith("RTSP/1.0 200 OK"));
    ASSERT_TRUE(test::WaitUntil([&] { return server.GetClientInfos().size() == 3; }));
    test::WaitAsLongAsAPoller(3);

    clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs));
    EXPECT_TRUE(silent.IsClosedByServer());
    EXPECT_TRUE(partial.IsClosedByServer());
    EXPECT_THAT(served.Ask("OPTIONS * RTSP/1.0\r\n\r\n"), StartsWith("RTSP/1.0 200 OK"));
}

// An empty GET_PARAMETER is a keep-alive, and the picture goes on; one that asks for a parameter is refused as unknown.
TEST_F(RtspServer, AnEmptyGetParameterKeepsThePlayingSession)
{
    Start();
    Connection client(port);
    const std::string session = kLogin + "Session: 1\r\n";
    client.Ask(Describe());
    EXPECT_THAT(client.Ask(MakeRequest("SETUP", "a&trackID=1", kLogin + kOverTcp)), HasSubstr("Session: 1\r\n"));
    EXPECT_THAT(client.Ask(MakeRequest("PLAY", "a", session)), StartsWith("RTSP/1.0 200 OK"));
    for (const std::string& headers : {session, kLogin})
    {
        const std::string reply = client.Ask(MakeRequest("GET_PARAMETER", "a", headers));
        EXPECT_THAT(reply, StartsWith("RTSP/1.0 200 OK\r\nCSeq: 7\r\nDate: "));
        EXPECT_EQ(Contains(reply, "\r\nSession: 1\r\n"), headers == session);
        std::optional<RtspInput::Frame> frame;
        EXPECT_TRUE(client.Await([&] { return (frame = client.input.TakeFrame()).has_value(); })) << "frames after the ping";
    }
    EXPECT_THAT(client.Ask(MakeRequest("GET_PARAMETER", "a", kLogin + "Session: 9\r\n")), StartsWith("RTSP/1.0 454 "));

    Connection asking(port);
    asking.Ask(Describe());
    EXPECT_EQ(asking.Ask(MakeRequest("GET_PARAMETER", "a", kLogin + "Content-Length: 9\r\n") + "position\n"),
              "RTSP/1.0 400 Bad Request\r\nCSeq: 7\r\n\r\n");
    EXPECT_TRUE(asking.IsClosedByServer());
    EXPECT_EQ(Connection(port).Ask(MakeRequest("SET_PARAMETER", "a")), "RTSP/1.0 400 Bad Request\r\nCSeq: 7\r\n\r\n");
}

TEST_F(RtspServer, AuthenticatesEveryRequest)
{
    Start();
    Connection client(port);
    std::string nonce;
    const auto statusOf = [&](const std::string& login, const std::string& query = "a") {
        const std::string reply = client.Ask(MakeRequest("DESCRIBE", query, login + kAcceptSdp));
        if (Contains(reply, "WWW-Authenticate: Basic realm=\"tovu\"\r\nWWW-Authenticate: Digest realm=\"tovu\", nonce="))
            nonce = ValueAfter(reply, "nonce=\"", "\"");
        return ParseInt32(ValueAfter(reply, "RTSP/1.0 "));
    };
    const auto digest = [](const std::string& used, const std::string& password, const std::string& uri = "rtsp://host/stream?a",
                           const std::string& realm = "tovu") {
        return "Authorization: Digest username=\"security\", realm=\"" + realm + "\", nonce=\"" + used + "\", uri=\"" + uri +
               "\", response=\"" +
               MD5Hex(MD5Hex("security:" + realm + ":" + password) + ":" + used + ":" + MD5Hex("DESCRIBE:" + uri)) + "\"\r\n";
    };

    EXPECT_EQ(statusOf(digest("", "pass:word")), 401);
    const std::string firstNonce = nonce;
    EXPECT_EQ(statusOf(digest(nonce, "wrong")), 401);
    EXPECT_EQ(statusOf(digest(firstNonce, "pass:word")), 401);
    EXPECT_EQ(statusOf(digest(nonce, "pass:word"), "forbidden"), 401);
    EXPECT_EQ(statusOf(BuildBasicAuthorization(kUser, "pass")), 401);
    EXPECT_EQ(source->CountSessions(), 0u);
    EXPECT_EQ(statusOf(digest(nonce, "pass:word")), 200);
    EXPECT_EQ(statusOf(digest(nonce, "pass:word", "/stream?a")), 200) << "the path form of the request's URL";
    EXPECT_EQ(statusOf(kLogin), 200);
    EXPECT_EQ(statusOf(""), 401);
    EXPECT_THAT(log.Text(), HasSubstr("DESCRIBE rtsp://host/stream?a"));
    EXPECT_THAT(log.Text(), Not(ContainsRegex("response=|" + Base64Encode("security:pass:word"))));
}

// A right password without the right to view is refused, but it is no guess: it spends nothing of the address's budget.
TEST_F(RtspServer, ARefusalForWantOfRightsSpendsNoBudget)
{
    Start();
    Connection client(port);
    for (int i = 0; i < 8; ++i)
        EXPECT_THAT(client.Ask(Describe("forbidden")), StartsWith("RTSP/1.0 401")) << i;
    EXPECT_THAT(client.Ask(Describe()), StartsWith("RTSP/1.0 200"));
    for (uint32_t i = 0; i < CQVLoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(LoginThrottle().Record("rtsp", "127.0.0.1", kUser, false), 0u) << "failure " << i + 1 << " is free";
}

// Under a frozen clock a wait never ends, so an answer shows that there was none.
TEST_F(RtspServer, AViewerWhosePasswordIsProvenIsNotHeldBackByItsAddress)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    Start();
    Connection viewer(port);
    ASSERT_THAT(viewer.Ask(Describe()), StartsWith("RTSP/1.0 200"));
    for (int i = 0; i < 8; ++i)
        std::ignore = LoginThrottle().Record("rtsp", "127.0.0.1", "guess" + std::to_string(i), false);
    ASSERT_GT(LoginThrottle().Record("rtsp", "127.0.0.1", kUser, true), 0u) << "a new login from the address would wait";
    EXPECT_THAT(viewer.Ask(Describe()), StartsWith("RTSP/1.0 200"));
}

TEST_F(RtspServer, AWrongLoginWhoseClientHasGoneGivesItsTurnBack)
{
    platform::TestClock frozen(platform::TestClock::Mode::Frozen);
    Start();
    const auto sendLogin = [&](std::string_view password) {
        auto client = std::make_unique<Connection>(port);
        EXPECT_TRUE(client->SendText(MakeRequest("DESCRIBE", "a", BuildBasicAuthorization(kUser, password) + kAcceptSdp)));
        return client;
    };
    test::ExpectClosedLoginsToGiveTheirTurnsBack(
        server, "rtsp", frozen, [&] { return sendLogin("wrong"); }, [&] { return sendLogin(kPassword); },
        [](const std::unique_ptr<Connection>& client) { return client->ReadReply().starts_with("RTSP/1.0 200"); });
}

// A response computed rightly, but for another server or another request, proves nothing here.
TEST_F(RtspServer, DigestMustSignThisRealmAndThisRequest)
{
    Start();
    Connection client(port);
    std::string nonce(ValueAfter(client.Ask(MakeRequest("DESCRIBE", "a", kAcceptSdp)), "nonce=\"", "\""));
    struct Row
    {
        const char* what;
        std::string realm;
        std::string uri;
        int status;
    };
    const Row rows[] = {
        {"another realm", "other", "rtsp://host/stream?a", 401},       {"another stream", "tovu", "rtsp://host/stream?b", 401},
        {"another address", "tovu", "rtsp://elsewhere/stream?a", 401}, {"another stream, path form", "tovu", "/stream?b", 401},
        {"this request", "tovu", "rtsp://host/stream?a", 200},
    };
    for (const Row& row : rows)
    {
        const std::string response =
            MD5Hex(MD5Hex("security:" + row.realm + ":pass:word") + ":" + nonce + ":" + MD5Hex("DESCRIBE:" + row.uri));
        const std::string reply =
            client.Ask(MakeRequest("DESCRIBE", "a",
                                   "Authorization: Digest username=\"security\", realm=\"" + row.realm + "\", nonce=\"" + nonce +
                                       "\", uri=\"" + row.uri + "\", response=\"" + response + "\"\r\n" + kAcceptSdp));
        EXPECT_EQ(ParseInt32(ValueAfter(reply, "RTSP/1.0 ")), row.status) << row.what;
        if (Contains(reply, "nonce=\""))
            nonce = std::string(ValueAfter(reply, "nonce=\"", "\""));
    }
}

TEST_F(RtspServer, ReadsTunnelledRequestsHoweverTheyAreCut)
{
    Start();
    const auto post = OpenHalf("POST", "one");
    ASSERT_TRUE(test::WaitUntil([&] { return server.GetClientInfos().size() == 1; }));
    const auto get = OpenHalf("GET", "one");
    EXPECT_THAT(get->ReadReply(), StartsWith("HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\nDate: "));
    EXPECT_TRUE(OpenHalf("GET", "one")->IsClosedByServer());

    std::string coded;
    for (const char* sequence : {"1", "22", "333"})
        coded += Base64Encode("OPTIONS * RTSP/1.0\r\nCSeq: "s + sequence + "\r\n\r\n") + Base64Encode("$\x01\x00\x01x"s) + "\r\n";
    post->SendText(coded + coded.substr(0, 7));
    for (const char* sequence : {"1", "22", "333"})
        EXPECT_THAT(get->ReadReply(), HasSubstr(HeaderLine("CSeq", sequence)));
    post->SendText(coded.substr(7, coded.find('\r') - 7));
    EXPECT_THAT(get->ReadReply(), HasSubstr("CSeq: 1\r\n"));

    post->SendText("!!!!");
    EXPECT_TRUE(get->IsClosedByServer() && post->IsClosedByServer() && AllClientsLeave());
}

TEST_F(RtspServer, DropsTunnelHalvesThatAreUnfitOrAlone)
{
    Start();
    EXPECT_TRUE(OpenHalf("GET", "one", "/other")->IsClosedByServer());
    const auto alone = OpenHalf("GET", "two");
    EXPECT_THAT(alone->ReadReply(), StartsWith("HTTP/1.0 200 OK"));
    const auto get = OpenHalf("GET", "three");
    const auto post = OpenHalf("POST", "three");
    const std::string options = Base64Encode("OPTIONS * RTSP/1.0\r\n\r\n");
    post->SendText(options);
    get->ReadReply();
    get->ReadReply();

    clock.Advance(30s);
    EXPECT_TRUE(alone->IsClosedByServer());
    post->SendText(options);
    EXPECT_THAT(get->ReadReply(), StartsWith("RTSP/1.0 200 OK"));
}

TEST_F(RtspServer, StartsOnlyWithASourceAndStopsWhileTheSourceWaits)
{
    EXPECT_FALSE(server.Start(port));
    Start();
    EXPECT_TRUE(server.Start(webPort));
    Connection client(port);
    client.SendText(Describe("silent"));
    ASSERT_TRUE(test::WaitUntil([&] { return source->IsOpening(); }));
    server.Stop();
    EXPECT_TRUE(client.IsClosedByServer());

    EXPECT_TRUE(OpenHalf("GET", "one")->IsClosedByServer());
    EXPECT_FALSE(server.Start(webPort));
    EXPECT_TRUE(server.Start(port));
}
