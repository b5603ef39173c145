// The client against a camera that the test plays by hand: exact requests, odd transports and hostile bytes.
#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/Protocols/RTP/Client/QVRTSPClient.h"
#include "Network/Protocols/RTP/Packets/MediaClock.h"
#include "Network/Protocols/RTP/Packets/RtpReceiver.h"
#include "Network/Protocols/RTP/Packets/RtpTime.h"
#include "Network/Protocols/RTP/RtspInput.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "Network/QVPortManager.h"
#include "Network/QVSocketUDP.h"
#include "System/Encoding.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"
#include "support/Places.h"
#include "support/Wait.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace
{

const std::string kOk = "RTSP/1.0 200 OK\r\n";
const std::string kVideoSdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=control:track1\r\n";
const std::string kTalkBackSdp = "m=audio 0 RTP/AVP 0\r\na=sendonly\r\na=control:rtsp://elsewhere/back\r\n";

std::string WithBody(const std::string& header, const std::string& body)
{
    return header + HeaderLine("Content-Length", std::to_string(body.size())) + "\r\n" + body;
}

// A whole MPEG-4 frame, or without the marker the first part of one.
std::string Rtp(std::string_view payload, uint32_t timestamp = 1, bool marker = true, uint16_t sequenceNumber = 0,
                uint32_t ssrc = 0)
{
    CQVRTPPacket packet;
    packet.ssrc = ssrc;
    packet.payloadType = 96;
    packet.timestamp = timestamp;
    packet.marker = marker;
    packet.sequenceNumber = sequenceNumber;
    packet.payload.AppendString(payload);
    CQVBuffer bytes;
    packet.Write(bytes);
    return std::string(bytes.GetText());
}

// Of pictures on a 90 kHz clock.
std::vector<uint64_t> PictureTimes(std::initializer_list<uint64_t> timestamps)
{
    std::vector<uint64_t> times;
    for (const uint64_t timestamp : timestamps)
        times.push_back(RtpTicksToTime(timestamp, 90'000));
    return times;
}

std::string Framed(const std::string& packet, char channel = 0)
{
    return std::string{'$', channel, char(packet.size() >> 8), char(packet.size())} + packet;
}

constexpr uint32_t kPacketSamples = 160; // of G.711, 20 ms
// Frames that all came at once, with nothing after them, wait for a next release for as long as a session's opening may last, as
// a link that holds what it is sent would bring one: a backlog that comes alone is placed once that is over.
constexpr auto kSingleReleaseWait = 10s;

// A packet of G.711 on the sound's channel.
std::string SoundPacket(uint32_t number, uint32_t timestamp, char sample)
{
    CQVRTPPacket packet;
    packet.payloadType = 0;
    packet.sequenceNumber = static_cast<uint16_t>(number);
    packet.timestamp = timestamp;
    packet.payload.AppendString(std::string(kPacketSamples, sample));
    CQVBuffer bytes;
    packet.Write(bytes);
    return Framed(std::string(bytes.GetText()), 2);
}

// Of a camera that keeps what it takes: each packet tells its place by its samples.
std::string NumberedSoundPacket(uint32_t number)
{
    return SoundPacket(number, kPacketSamples * number, static_cast<char>('a' + number % 26));
}

// With the parameter the client's sockets are read as a stream's thread reads them, though the test steps the client itself;
// without it each socket has its own read thread.
class RtspClientScript : public testing::TestWithParam<bool>
{
protected:
    static constexpr size_t kSocketPiece = 256 * 1024;

    RtspClientScript()
    {
        EXPECT_TRUE(listener.Create(port, CQVSocket::kNoDelay) && listener.Listen());
        GetPortManager().SetBasePort(test::FreePort(2));
        client.SetCredentials("/live", "admin", "secret");
        if (GetParam())
            client.SetReader(&reader);
    }

    bool StepUntil(const std::function<bool()>& condition)
    {
        return test::WaitUntil([&] {
            for (bool active = true; active && !condition();)
            {
                active = client.Step();
                for (CQVRTSPClient* other : beside)
                    active |= other->Step();
                CQVBuffer frame;
                std::optional<int64_t> placed;
                if (uint64_t time = 0; client.GetVideoFrame(frame, time, nullptr, &placed))
                {
                    frames.emplace_back(frame.GetText());
                    times.push_back(time);
                    placedTimes.push_back(placed);
                    active = true;
                }
            }
            return condition();
        });
    }

    std::unique_ptr<CQVSocket> Accept(CQVSocket& from)
    {
        std::unique_ptr<CQVSocket> connection;
        const auto first = [&]() -> const CQVSocket* {
            const auto lock = from.GetClients().Lock();
            return from.GetClients().FindIf([](CQVSocket&) { return true; });
        };
        if (!StepUntil([&] { return first() != nullptr; }))
            throw std::runtime_error("the client did not connect");
        return from.DetachClient(first());
    }

    void Connect()
    {
        client.Disconnect();
        client.Connect("127.0.0.1", port);
        camera = Accept(listener);
        frames.clear();
    }

    std::string ReadHeader(CQVSocket& connection)
    {
        std::string text;
        if (!StepUntil([&] { return connection.ReadText(text, false) && FindHeaderEnd(text); }))
            throw std::runtime_error("no request came\n" + log.Text());
        return ReadBytes(connection, *FindHeaderEnd(text));
    }

    std::string ReadBytes(CQVSocket& connection, size_t count)
    {
        EXPECT_TRUE(StepUntil([&] { return connection.GetAvailable() >= count; }));
        CQVBuffer bytes(count);
        connection.Read(bytes);
        return std::string(bytes.GetText());
    }

    // Answers the next request, and returns it.
    std::string Answer(const std::string& reply)
    {
        const std::string request = ReadHeader(*camera);
        camera->SendText(reply);
        return request;
    }

    void Describe(const std::string& sdp = kVideoSdp)
    {
        Connect();
        Answer(kOk + "\r\n");
        Answer(WithBody(kOk, sdp));
    }

    void Play()
    {
        Answer(kOk + "\r\n");
        ASSERT_TRUE(StepUntil([&] { return client.IsPlaying(); }));
    }

    void StartPlaying()
    {
        Describe();
        Answer(kOk + "Session: 1\r\n\r\n");
        Play();
    }

    void StartPlayingWithSound()
    {
        Describe(kVideoSdp + "m=audio 0 RTP/AVP 0\r\na=control:track2\r\n");
        Answer(kOk + "Session: 1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n");
        Answer(kOk + "Session: 1\r\nTransport: RTP/AVP/TCP;interleaved=2-3\r\n\r\n");
        Play();
    }

    // In pieces that the sockets hold, the client reading each before the next comes. It steps once more at the end, since a
    // socket's own thread may have read the last piece before the client took it.
    [[nodiscard]] bool SendInPieces(std::string_view bytes, size_t piece = kSocketPiece)
    {
        return SendInPieces(client, *camera, bytes, piece);
    }

    struct TPicture
    {
        const char* payload;
        uint32_t timestamp;
        uint16_t sequenceNumber;
        uint32_t ssrc;
    };

    // Whole pictures at once, until the client has given them all.
    [[nodiscard]] bool SendPictures(const std::vector<TPicture>& pictures)
    {
        std::string bytes;
        for (const TPicture& picture : pictures)
            bytes += Framed(Rtp(picture.payload, picture.timestamp, true, picture.sequenceNumber, picture.ssrc));
        camera->SendText(bytes);
        return StepUntil([&] { return frames.size() == pictures.size(); });
    }

    // How often the session's log said `text` at `level`.
    size_t CountSaid(std::string_view level, std::string_view text) const
    {
        return log.Count(Format("rtsp (%.*s) - rtsp://127.0.0.1:%d: %.*s", QV_TEXT(level), port, QV_TEXT(text)));
    }

    // To a client that StepUntil steps.
    [[nodiscard]] bool SendInPieces(CQVRTSPClient& to, CQVSocket& from, std::string_view bytes, size_t piece = kSocketPiece)
    {
        CQVFlowStat flow;
        to.TransferFlowStat(flow);
        flow.Reset();
        for (size_t sent = 0; sent < bytes.size(); sent += piece)
        {
            from.SendText(bytes.substr(sent, piece));
            const size_t due = std::min(sent + piece, bytes.size());
            if (!StepUntil([&] { return to.TransferFlowStat(flow), flow.GetCounts().received == due; }))
                return false;
        }
        to.Step();
        return true;
    }

    bool Ends()
    {
        return StepUntil([&] { return client.HasEnded(); });
    }

    const test::LogCapture log;
    const uint16_t port = test::FreePort();
    const std::string url = Format("rtsp://127.0.0.1:%d/live", port);
    CQVSocket listener;
    std::unique_ptr<CQVSocket> camera;
    CQVThread reader{"reader"};          // never started: nothing else reads the sockets
    std::optional<RtpWaitBudget> budget; // that a test gives its sessions, which it outlives
    CQVRTSPClient client;
    std::vector<CQVRTSPClient*> beside; // other sessions, which StepUntil steps too, and whose frames it leaves
    std::vector<std::string> frames;
    std::vector<uint64_t> times;
    std::vector<std::optional<int64_t>> placedTimes; // by the media clock
};

} // namespace

TEST_P(RtspClientScript, SendsTheRequestsOfASession)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const std::string agent = "User-agent: tovu\r\n";
    const std::string require = "Require: www.onvif.org/ver20/backchannel\r\n";
    const std::string login = "Authorization: Basic YWRtaW46c2VjcmV0\r\n";
    const std::string setup = "Blocksize: 16000\r\nSession: 4711\r\n" + agent + "Transport: RTP/AVP/TCP;unicast;interleaved=";
    client.SetKeepAlive(RtspKeepAlive::GetParameter);
    Connect();

    EXPECT_EQ(Answer(WithBody("RTSP/1.0 401 No\r\nWWW-Authenticate: Basic realm=\"x\"\r\n", "<p>\r\n\r\n</p>")),
              "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + agent + "\r\n");
    EXPECT_EQ(Answer(kOk + "\r\n"), "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 2\r\n" + agent + login + "\r\n");
    EXPECT_EQ(Answer(WithBody(kOk + "Content-Base: rtsp://base/x\r\n",
                              kVideoSdp + "m=audio 0 RTP/AVP 8\r\na=control:track2\r\n" + kTalkBackSdp)),
              "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 3\r\nAccept: application/sdp\r\n" + agent + require + login + "\r\n");
    EXPECT_EQ(Answer(kOk + "Session: 4711;timeout=60\r\n\r\n"),
              "SETUP rtsp://base/x/track1 RTSP/1.0\r\nCSeq: 4\r\nBlocksize: 16000\r\n" + agent +
                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" + login + "\r\n");
    EXPECT_EQ(Answer(kOk + "\r\n"), "SETUP rtsp://base/x/track2 RTSP/1.0\r\nCSeq: 5\r\n" + setup + "2-3\r\n" + login + "\r\n");
    EXPECT_EQ(Answer(kOk + "Transport: RTP/AVP/TCP;interleaved=8-9\r\n\r\n"),
              "SETUP rtsp://elsewhere/back RTSP/1.0\r\nCSeq: 6\r\n" + setup + "4-5\r\n" + require + login + "\r\n");
    EXPECT_EQ(Answer(kOk + "RTP-Info: url=track2;seq=7,url=track1;seq=5\r\n\r\n" + Framed(Rtp("first"))),
              "PLAY " + url + " RTSP/1.0\r\nCSeq: 7\r\nSession: 4711\r\n" + agent + require + login +
                  "Range: npt=0.000-\r\n\r\n");
    // The session's first frame waits until the clock knows its place.
    ASSERT_TRUE(StepUntil([&] { return client.GetFramesWaiting() == 1; }));
    EXPECT_TRUE(frames.empty());
    clock.Advance(std::chrono::microseconds(MediaClock::kOpening / 10));
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 1; }));
    // RTP-Info named a later packet than the first to come, which leaves none out.
    EXPECT_FALSE(log.Contains("rtp frame lost")) << log.Text();

    client.SendAudio(AsBytes("hello"), 1);
    const std::string talkBack = ReadBytes(*camera, 21);
    EXPECT_EQ(talkBack.substr(0, 6) + talkBack.substr(16), "$\x08\x00\x11\x80\x80hello"s);

    clock.Advance(4999ms - std::chrono::microseconds(MediaClock::kOpening / 10));
    EXPECT_FALSE(client.Step());
    clock.Advance(1ms);
    EXPECT_EQ(ReadHeader(*camera), "GET_PARAMETER " + url + " RTSP/1.0\r\nCSeq: 8\r\nSession: 4711\r\n" + agent + login + "\r\n");

    client.Disconnect();
    ASSERT_TRUE(test::WaitUntil([&] { return camera->HasError(); }));
    EXPECT_EQ(camera->GetAvailable(), 0u);
}

TEST_P(RtspClientScript, ReadsTheFieldsOfRepliesInAnyCase)
{
    Connect();
    Answer("RTSP/1.0 200 Fine\r\n\r\n");
    Answer("RTSP/1.0 200 OK\r\ncontent-base: rtsp://base/x\r\ncontent-length: " + std::to_string(kVideoSdp.size()) + "\r\n\r\n" +
           kVideoSdp);
    EXPECT_THAT(Answer("RTSP/1.0 200 OK\r\nsession: 4711;timeout=60\r\n\r\n"), StartsWith("SETUP rtsp://base/x/track1 "));
    EXPECT_THAT(ReadHeader(*camera), testing::AllOf(StartsWith("PLAY "), HasSubstr("\r\nSession: 4711\r\n")));
}

TEST_P(RtspClientScript, TriesEachSchemeOnce)
{
    const std::string refusal =
        "RTSP/1.0 401 No\r\nWWW-Authenticate: Digest realm=\"sha\", nonce=\"1\", algorithm=SHA-256\r\n"
        "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n";
    Connect();
    EXPECT_THAT(Answer(refusal), Not(HasSubstr("Authorization")));
    EXPECT_THAT(Answer(refusal), HasSubstr("Authorization: Basic"));
    EXPECT_THAT(Answer(refusal), HasSubstr("realm=\"r\", nonce=\"n\", uri=\"" + url + "\", response=\"" +
                                           MD5Hex(MD5Hex("admin:r:secret") + ":n:" + MD5Hex("OPTIONS:" + url))));
    EXPECT_TRUE(Ends());
}

TEST_P(RtspClientScript, OpensANewTunnelWhenItsGetIsChallengedAndPassesOverAnInterimAnswer)
{
    client.SetTransport(RtspTransport::HttpTunnel);
    Connect();
    const auto firstPost = Accept(listener);
    const std::string refused = Answer("HTTP/1.0 401 No\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n");

    camera = Accept(listener);
    const auto post = Accept(listener);
    // An interim answer comes first, and is passed over.
    const std::string get =
        Answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\n" + kOk + "\r\n");
    EXPECT_THAT(get, HasSubstr(MD5Hex(MD5Hex("admin:r:secret") + ":n:" + MD5Hex("GET:" + url))));
    const std::string cookie(FindHeaderValue(get, "x-sessioncookie"));
    EXPECT_NE(cookie, FindHeaderValue(refused, "x-sessioncookie"));
    EXPECT_THAT(ReadHeader(*post),
                testing::AllOf(StartsWith("POST /live "), HasSubstr(cookie), HasSubstr("Content-Length: 32767")));
    EXPECT_EQ(ReadBytes(*post, 8), Base64Encode("OPTION"));
    EXPECT_TRUE(StepUntil([&] { return log.Contains("send describe"); }));
}

TEST_P(RtspClientScript, EndsOnRepliesThatItCannotUse)
{
    const std::pair<std::string, std::string> cases[]{
        {"RTSP/1.0 200 Ok\r\n\r\n", "close tcp"},
        {kOk + std::string(2 * RtspInput::kMaxHeaderSize, 'x'), "close tcp"},
        {kOk + "\r\n", "invalid sdp length"},
        {kOk + "Content-Length: 2000000000\r\n\r\n", "invalid sdp length"},
        {WithBody(kOk, "v=0\r\nm=audio 0 RTP/AVP 0\r\n"), "no video stream"},
    };
    for (const auto& [reply, message] : cases)
    {
        Connect();
        Answer(kOk + "\r\n");
        Answer(reply);
        EXPECT_TRUE(Ends()) << reply.substr(0, 60);
        EXPECT_TRUE(log.Contains(message)) << message;
    }
}

TEST_P(RtspClientScript, FindsRepliesOnlyBetweenFramesHoweverTheBytesAreCut)
{
    const std::string lookAlike = kOk + "\r\n";
    const std::string stream = Framed(Rtp(lookAlike, 0xFFFF'FF00)) + WithBody(kOk, "$\0\0\1 body"s) + Framed("") +
                               Framed("\x80\xC8\xFF\xFF ssrc") +     // RTCP longer than its frame
                               Framed("\x80\xC9\x00\x00\x81\xCA"s) + // and shorter than its own header
                               Framed("\x8F" + Rtp("x").substr(1)) + // sources that are not there
                               Framed(Rtp("audio"), 2) + Framed(Rtp("last", 0x100));
    for (const size_t piece : {size_t{1}, stream.size()})
    {
        Describe();
        Answer(kOk + "Session: 1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n");
        Play();
        ASSERT_TRUE(SendInPieces(stream, piece));
        ASSERT_TRUE(StepUntil([&] { return frames.size() == 2; }));
        EXPECT_THAT(frames, ElementsAre(lookAlike, "last"));
        EXPECT_EQ(times.back(), RtpTicksToTime(0x1'0000'0100, 90'000));
        EXPECT_TRUE(client.IsPlaying());
    }
}

TEST_P(RtspClientScript, EndsOnMediaThatItCannotFollowButKeepsWhatCameBefore)
{
    const std::pair<std::string, std::string> cases[]{
        {"garbage", "rtp magic number not found"},
        {Framed("\x40" + Rtp("x").substr(1)), "rtp version unknow"},
        {Framed("\x40\xC8\x00\x00"s), "rtcp version unknow"},
        {kOk + std::string(2 * RtspInput::kMaxHeaderSize, 'x'), "close tcp"},
    };
    for (const auto& [bytes, message] : cases)
    {
        StartPlaying();
        camera->SendText(Framed(Rtp("1")) + Framed(Rtp("2")) + bytes);
        EXPECT_TRUE(StepUntil([&] { return client.HasEnded() && frames.size() == 2; })) << message;
        EXPECT_TRUE(log.Contains(message)) << message;
    }
}

TEST_P(RtspClientScript, LosesNoFrameOfABurstThatEndsWithTheConnection)
{
    StartPlaying();
    std::string burst;
    for (int index = 0; index < 2000; ++index)
        burst += Framed(Rtp(std::to_string(index)));
    camera->SendText(burst);
    camera->Close();
    EXPECT_TRUE(StepUntil([&] { return client.HasEnded() && frames.size() == 2000; })) << frames.size();
}

// The rest of a frame whose first packet came alone is mostly on its way, and the client reads again at once; a camera that
// holds the rest back leaves it waiting on its sockets all the same, not spinning, and the frame whole once the rest comes.
TEST_P(RtspClientScript, WaitsForTheRestOfAFrameWhoseFirstPartCameAlone)
{
    StartPlaying();
    ASSERT_TRUE(SendInPieces(Framed(Rtp("first ", 7, false))));
    EXPECT_TRUE(client.IsSettled());
    EXPECT_TRUE(frames.empty());

    camera->SendText(Framed(Rtp("and last", 7)));
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 1; }));
    EXPECT_THAT(frames, ElementsAre("first and last"));
}

// A frame's first packet that comes alone is read between steps, as the stream's thread reads it when its connection wakes it,
// and left for the next step. However the camera's bytes are cut, and whether the next step comes with the rest of the frame
// or before it, every frame comes whole and in order, beside fragments and a sender report.
TEST_P(RtspClientScript, AFramesFirstPacketReadBetweenStepsLosesNothing)
{
    client.SetTransport(RtspTransport::Interleaved);
    Describe();
    Answer(kOk + "Session: 1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
    Play();
    CQVFlowStat flow;
    client.TransferFlowStat(flow);
    flow.Reset();
    size_t sent = 0;
    size_t kept = 0;
    std::vector<std::string> expected;
    const auto send = [&](const std::string& bytes) {
        camera->SendText(bytes);
        sent += bytes.size();
    };
    // A step follows every read that kept nothing; one that kept a packet waits for more bytes, or for `frameCount` frames.
    // Loopback brings the bytes within microseconds, so it looks again many times before each pause of the wait.
    const auto turn = [&](size_t frameCount) {
        client.TransferFlowStat(flow);
        if (flow.GetCounts().received == sent && frames.size() >= frameCount)
            return true;
        if (client.ReadAhead())
            return ++kept, false;
        for (bool active = true; active;)
        {
            active = client.Step();
            CQVBuffer frame;
            if (uint64_t time = 0; client.GetVideoFrame(frame, time))
            {
                frames.emplace_back(frame.GetText());
                active = true;
            }
        }
        return false;
    };
    const auto pump = [&](size_t frameCount) {
        return test::WaitUntil([&] {
            for (int look = 0; look < 1000; ++look)
                if (turn(frameCount))
                    return true;
            return false;
        });
    };
    uint16_t number = 0;
    uint32_t timestamp = 0;
    const uint64_t start = platform::TickUs();
    const auto group = [&] {
        std::vector<std::string> packets;
        const auto add = [&](std::string_view payload, bool marker) {
            packets.push_back(Framed(Rtp(payload, timestamp, marker, number++)));
        };
        for (const std::string_view name : {"a", "b", "c"})
        {
            // The camera's clock keeps time with the test's, so that the media clock sees no step of it.
            timestamp = std::max(timestamp + 1, static_cast<uint32_t>((platform::TickUs() - start) * 90 / 1000));
            const std::string id = Format("%s%08u ", std::string(name).c_str(), timestamp); // every group is as long
            add(id + "opens", false);
            if (name == "b")
                for (int fragment = 0; fragment < 3; ++fragment)
                    add(Format("fragment %d ", fragment), false);
            add("ends", true);
            expected.push_back(id + (name == "b" ? "opensfragment 0 fragment 1 fragment 2 ends" : "opensends"));
            if (name == "a")
                packets.push_back(
                    Framed(std::string(HexDecode("80C80006000033330000000000000001000000000000000000000000").GetText()), 1));
        }
        return packets;
    };

    // Packet by packet: each frame's first packet is kept, nothing else.
    size_t groupSize = 0;
    for (const std::string& packet : group())
    {
        send(packet);
        groupSize += packet.size();
        ASSERT_TRUE(pump(0));
    }
    ASSERT_TRUE(pump(expected.size())) << frames.size() << log.Text();
    EXPECT_EQ(kept, GetParam() ? 3u : 0u); // a socket's own thread reads for the client, which then keeps nothing
    // In two pieces, cut at every byte.
    for (size_t cut = 1; cut < groupSize; ++cut)
    {
        const std::vector<std::string> packets = group();
        std::string bytes;
        for (const std::string& packet : packets)
            bytes += packet;
        send(bytes.substr(0, cut));
        ASSERT_TRUE(pump(0)) << cut;
        send(bytes.substr(cut));
        ASSERT_TRUE(pump(expected.size())) << cut << ": " << frames.size() << log.Text();
    }
    EXPECT_EQ(frames, expected);
    EXPECT_FALSE(log.Contains("bad input")) << log.Text();
    EXPECT_TRUE(client.IsPlaying());
}

TEST_P(RtspClientScript, ReadsMediaFromASeparateConnection)
{
    CQVSocket mediaListener;
    const uint16_t mediaPort = test::FreePort();
    ASSERT_TRUE(mediaListener.Create(mediaPort) && mediaListener.Listen());
    client.SetTransport(RtspTransport::SeparateTcp);
    Describe(kVideoSdp + kTalkBackSdp);

    const std::string setup = Answer(kOk + Format("Session: 16909060\r\nTransport: server_port=%d-1\r\n\r\n", mediaPort));
    const auto media = Accept(mediaListener);
    EXPECT_THAT(setup, HasSubstr(Format("RTP/AVP/TCP;unicast;client_port=%d-", media->GetInfos().port)));
    EXPECT_EQ(ReadBytes(*media, 4), "\1\2\3\4");
    Answer(kOk + "\r\n");
    Play();

    media->SendText("??\x01\x00"s + "??\x13\x00"s + Rtp("one") + "$$\x10\x01" + Rtp(std::string(256, 'x')));
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 2; }));
    EXPECT_THAT(frames, ElementsAre("one", std::string(256, 'x')));
    client.SendAudio(AsBytes("hi"), 1);
    EXPECT_THAT(ReadBytes(*media, 18), StartsWith("$\x00\x00\x0E"s));
}

// Packets of a type that the SDP did not offer, and packets that carry nothing, are dropped and said once each; they take their
// places in the sequence, so nothing is said lost.
TEST_P(RtspClientScript, DropsWhatTheSdpDidNotOfferAndSaysItOnce)
{
    StartPlaying();
    const auto packet = [](uint16_t sequenceNumber, uint8_t payloadType, std::string_view payload) {
        CQVRTPPacket rtp;
        rtp.payloadType = payloadType;
        rtp.sequenceNumber = sequenceNumber;
        rtp.timestamp = sequenceNumber * 3600u;
        rtp.marker = true;
        rtp.payload.AppendString(payload);
        CQVBuffer bytes;
        rtp.Write(bytes);
        return Framed(std::string(bytes.GetText()));
    };
    camera->SendText(packet(10, 96, "one") + packet(11, 97, "foreign") + packet(12, 96, "") + packet(13, 96, "two") +
                     packet(14, 98, "foreign") + packet(15, 96, "") + packet(16, 96, "three"));
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 3; }));
    EXPECT_THAT(frames, ElementsAre("one", "two", "three"));
    EXPECT_EQ(log.Count("which the sdp did not offer, are dropped"), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("rtp packets of payload type 97 on the video track"));
    EXPECT_EQ(log.Count("empty rtp packets on the video track are dropped"), 1u);
    EXPECT_FALSE(log.Contains("rtp frame lost"));
}

TEST_P(RtspClientScript, AnswersSenderReportsOverUdp)
{
    client.SetTransport(RtspTransport::Udp);
    Describe();
    const uint16_t rtpPort = ParseUInt16(ValueAfter(Answer(kOk + "Session: 1\r\n\r\n"), "RTP/AVP;unicast;client_port="));
    Play();

    CQVSocketUDP sender;
    ASSERT_TRUE(sender.Create(CQVSocketUDP::Mode::Unicast, test::FreePort()));
    for (const std::string& datagram : {"short"s, std::string(12, '\0'), Rtp("frame")})
        sender.SendTo(AsBytes(datagram), rtpPort, "127.0.0.1");
    sender.SendTo(AsBytes("\x80\xC8" + std::string(26, 's')), rtpPort + 1, "127.0.0.1");
    ASSERT_TRUE(StepUntil([&] { return !frames.empty() && sender.GetDatagramCount() == 1; }));
    EXPECT_THAT(frames, ElementsAre("frame"));
}

// A port that a session takes may still get the datagrams of a stream that an earlier session left running: over UDP only the
// sender that the reply to SETUP named is the track's, by its port, or, through an address translator, by its SSRC. The other
// stream's packets are dropped and said once, and are taken for no restart of the camera's sender.
TEST_P(RtspClientScript, TakesOverUdpOnlyThePacketsOfTheSenderThatTheCameraNamed)
{
    client.SetTransport(RtspTransport::Udp);
    Describe();
    CQVSocketUDP camera, stray, translated;
    const uint16_t cameraPort = test::FreePort(2);
    ASSERT_TRUE(camera.Create(CQVSocketUDP::Mode::Unicast, cameraPort));
    ASSERT_TRUE(stray.Create(CQVSocketUDP::Mode::Unicast, test::FreePort()));
    ASSERT_TRUE(translated.Create(CQVSocketUDP::Mode::Unicast, test::FreePort()));
    const std::string setup = Answer(
        kOk + "Session: 1\r\n" +
        Format("Transport: RTP/AVP;unicast;client_port=1-2;server_port=%d-%d;ssrc=0000000A\r\n\r\n", cameraPort, cameraPort + 1));
    const uint16_t rtpPort = ParseUInt16(ValueAfter(setup, "client_port="));
    Play();
    const auto send = [&](CQVSocketUDP& from, const char* payload, uint16_t number, uint32_t ssrc) {
        from.SendTo(AsBytes(Rtp(payload, 3600u * number, true, number, ssrc)), rtpPort, "127.0.0.1");
    };
    send(stray, "x", 500, 0xB); // come before the camera's first
    send(stray, "y", 501, 0xB);
    send(camera, "a", 1, 0xA);
    send(stray, "z", 502, 0xB);
    send(camera, "b", 2, 0xA);
    send(translated, "c", 3, 0xA);
    send(camera, "d", 4, 0xA);
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 4; })) << log.Text();
    EXPECT_THAT(frames, ElementsAre("a", "b", "c", "d"));
    EXPECT_EQ(log.Count("rtp packets of ssrc 0000000B from port"), 1u) << log.Text();
    EXPECT_FALSE(log.Contains("started again")) << log.Text();
    EXPECT_FALSE(log.Contains("rtp frame lost")) << log.Text();
}

// A network may hand a packet over after the one that follows it: the frames still come in the order that the camera sent them,
// over UDP as over the session's connection, and nothing is said lost.
TEST_P(RtspClientScript, PutsPacketsThatCameLateBackInOrder)
{
    constexpr int kPackets = 21;
    // Packets 4 and 5, 9 and 10, 14 and 15, 19 and 20 come swapped.
    const auto late = [](int index) { return index % 5 == 4 ? index + 1 : index % 5 == 0 && index > 0 ? index - 1 : index; };
    std::vector<std::string> sent, expected;
    for (int index = 0; index < kPackets; ++index)
    {
        const int number = late(index);
        sent.push_back(Rtp(Format("frame %02d", number), 3600 * static_cast<uint32_t>(number + 1), true,
                           static_cast<uint16_t>(1000 + number)));
        expected.push_back(Format("frame %02d", index));
    }
    for (const RtspTransport transport : {RtspTransport::Udp, RtspTransport::Interleaved})
    {
        SCOPED_TRACE(static_cast<int>(transport));
        client.SetTransport(transport);
        Describe();
        const std::string setup = Answer(kOk + "Session: 1\r\n\r\n");
        Play();
        CQVSocketUDP sender;
        ASSERT_TRUE(sender.Create(CQVSocketUDP::Mode::Unicast, test::FreePort()));
        for (const std::string& packet : sent)
        {
            if (transport == RtspTransport::Udp)
                sender.SendTo(AsBytes(packet), ParseUInt16(ValueAfter(setup, "client_port=")), "127.0.0.1");
            else
                camera->SendText(Framed(packet));
        }
        ASSERT_TRUE(StepUntil([&] { return frames.size() == expected.size(); })) << frames.size();
        EXPECT_EQ(frames, expected);
        EXPECT_FALSE(log.Contains("rtp frame lost")) << log.Text();
        EXPECT_FALSE(log.Contains("bad input")) << log.Text();
    }
}

// A camera may interleave more channels on the session's connection than were set up, such as a stream of its own in the same
// payload type: those packets belong to none of the tracks, and are said once for what they are, and the video's are read whole,
// in order and none said lost, whatever the numbers of the others.
TEST_P(RtspClientScript, ReadsTheVideoWholeBesideAChannelThatWasNotSetUp)
{
    client.SetTransport(RtspTransport::Interleaved);
    Describe();
    Answer(kOk + "Session: 1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
    Play();
    std::vector<std::string> expected;
    for (int index = 0; index < 21; ++index)
    {
        const auto number = static_cast<uint16_t>(65530 + index);
        const auto timestamp = 3600 * static_cast<uint32_t>(index + 1);
        camera->SendText(Framed(Rtp("other", timestamp, true, static_cast<uint16_t>(number + 1 + index % 3), 0x2222), 4) +
                         Framed(Rtp(Format("frame %02d", index), timestamp, true, number)));
        expected.push_back(Format("frame %02d", index));
    }
    ASSERT_TRUE(StepUntil([&] { return frames.size() == expected.size(); })) << frames.size() << log.Text();
    EXPECT_EQ(frames, expected);
    EXPECT_FALSE(log.Contains("bad input")) << log.Text();
    EXPECT_EQ(log.Count("rtp packets from channel 4, which no track was set up on, are dropped"), 1u) << log.Text();
    EXPECT_FALSE(log.Contains("empty rtp packets")) << log.Text();
}

// Over UDP the reports of both tracks come to one port, and each is known by its source, which the replies to SETUP name: these
// come before any packet. The frozen clock sets when each packet comes: the picture 100 ms after the instant of the reports, and
// the packet of sound, which lasts 250 ms from that instant, 140 ms after it. RTP-Info names each track's first packet, so that
// neither waits for any that it might have overtaken.
TEST_P(RtspClientScript, PutsTheSoundOnThePicturesClockByTheSenderReports)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    client.SetTransport(RtspTransport::Udp);
    Describe(kVideoSdp + "m=audio 0 RTP/AVP 0\r\na=control:track2\r\n");
    const std::string setup = Answer(kOk + "Session: 1\r\nTransport: RTP/AVP;unicast;ssrc=00001111\r\n\r\n");
    const uint16_t rtpPort = ParseUInt16(ValueAfter(setup, "client_port="));
    Answer(kOk + "Session: 1\r\nTransport: RTP/AVP;unicast;ssrc=00002222\r\n\r\n");
    Answer(kOk + "RTP-Info: url=track1;seq=1,url=track2;seq=1\r\n\r\n");
    ASSERT_TRUE(StepUntil([&] { return client.IsPlaying(); }));

    CQVSocketUDP sender;
    ASSERT_TRUE(sender.Create(CQVSocketUDP::Mode::Unicast, test::FreePort()));
    size_t answered = 0;
    for (const std::string_view report : {"80C80006 00001111 EC000000 00000000 00010000 00000000 00000000",
                                          "80C80006 00002222 EC000000 00000000 00000100 00000000 00000000"})
    {
        sender.SendTo(HexDecode(ReplaceAll(report, " ", "")), rtpPort + 1, "127.0.0.1");
        ASSERT_TRUE(StepUntil([&] { return sender.GetDatagramCount() == answered + 1; }));
        ++answered;
    }

    clock.Advance(100ms);
    sender.SendTo(AsBytes(Rtp("picture", 0x10000, true, 1)), rtpPort, "127.0.0.1");
    ASSERT_TRUE(StepUntil([&] { return client.GetFramesWaiting() == 1; }));
    clock.Advance(40ms);
    CQVRTPPacket sound;
    sound.payloadType = 0;
    sound.timestamp = 0x100;
    sound.sequenceNumber = 1;
    sound.payload.AppendString(std::string(2000, '\x7F'));
    CQVBuffer datagram;
    sound.Write(datagram);
    sender.SendTo(datagram, rtpPort, "127.0.0.1");
    CQVBuffer block;
    uint64_t time = 0;
    std::optional<int64_t> placed;
    bool taken = false;
    ASSERT_TRUE(StepUntil([&] { return client.GetFramesWaiting() == 2; }));
    // The session's first frames wait until the clock knows their places, by its least-delayed frame: the picture.
    EXPECT_TRUE(frames.empty());
    const auto opening = std::chrono::microseconds(MediaClock::kOpening / 10);
    clock.Advance(opening);
    ASSERT_TRUE(StepUntil([&] { return taken || (taken = client.GetAudioFrame(block, time, &placed)); }));
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 1; }));
    EXPECT_EQ(block.GetSize(), 2000u);
    // It is stamped when its last sample would have come had it been a picture: 250 ms after its instant, and 100 ms more, so
    // 210 ms after it came, less the time that it waited.
    ASSERT_TRUE(placed);
    EXPECT_EQ(MediaClock::WallTimeOf(*placed), GetCurrentFileTime() + (210ms - opening).count() * 10);
}

// The last block of sound before a pause leaves once its packets have stopped for 200 ms, with its own samples, and not with the
// first packet after the pause; the block after it begins with that packet.
TEST_P(RtspClientScript, HandsOverTheLastSoundBeforeAPauseOnTime)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    StartPlayingWithSound();
    const auto sound = [](uint32_t number, char sample) { return SoundPacket(number, kPacketSamples * number, sample); };
    const auto send = [&](const std::string& bytes) { ASSERT_TRUE(SendInPieces(bytes)); };
    CQVBuffer block;
    uint64_t time = 0;
    const auto taken = [&] {
        client.Step();
        return client.GetAudioFrame(block, time);
    };
    // The session's first frames wait for their places through its opening, a pause long enough to hand the first block over.
    send(sound(1, 'a'));
    clock.Advance(std::chrono::microseconds(MediaClock::kOpening / 10));
    ASSERT_TRUE(taken());
    EXPECT_EQ(block.GetText(), std::string(160, 'a'));

    send(sound(2, 'b') + sound(3, 'c') + sound(4, 'd'));
    clock.Advance(199ms);
    EXPECT_FALSE(taken());
    clock.Advance(1ms);
    ASSERT_TRUE(taken());
    EXPECT_EQ(block.GetText(), std::string(160, 'b') + std::string(160, 'c') + std::string(160, 'd'));
    EXPECT_EQ(time, RtpTicksToTime(320, 8000));

    clock.Advance(3s);
    send(sound(53, 'x'));
    clock.Advance(200ms);
    ASSERT_TRUE(taken());
    EXPECT_EQ(block.GetText(), std::string(160, 'x'));
    EXPECT_EQ(time, RtpTicksToTime(160 * 53, 8000));
}

// A new session that gets twenty minutes of a camera's G.711 at once, as the backlog of a camera that kept it while the server
// was stopped, holds all of it while it waits for the queue's last block, and then gives every block, in order, each where the
// one before ends: a session's wait is bounded by its bytes, not by a count of blocks. The machine started a minute ago, so
// the backlog lies before the ticks' zero.
TEST_P(RtspClientScript, HoldsTwentyMinutesOfSoundThatComeAtOnce)
{
    constexpr uint32_t kPackets = 20 * 60 * 50; // of 20 ms
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    clock.SetTickMs(60'000);
    StartPlayingWithSound();
    std::string bytes;
    for (uint32_t index = 0; index < kPackets; ++index)
        bytes += NumberedSoundPacket(index);
    // The clock stands still meanwhile.
    ASSERT_TRUE(SendInPieces(bytes));
    clock.Advance(kSingleReleaseWait);
    client.Step();

    CQVBuffer block;
    uint64_t time = 0;
    std::string given;
    std::vector<uint64_t> ends;
    while (client.GetAudioFrame(block, time))
    {
        given += block.GetText();
        ends.push_back(time);
    }
    ASSERT_EQ(given.size(), size_t{kPackets} * kPacketSamples) << log.Text();
    for (uint32_t index = 0; index < kPackets; index += 997)
        ASSERT_EQ(given[size_t{index} * kPacketSamples], 'a' + index % 26) << index;
    EXPECT_TRUE(std::ranges::is_sorted(ends));
    EXPECT_EQ(std::ranges::adjacent_find(ends), ends.end());
    EXPECT_EQ(log.Count("rtp data lost"), 0u) << log.Text();
}

// A new session that gets twenty minutes of a camera's pictures, 25 a second, and their G.711 at once, as the backlog of a camera
// that kept them while the server was stopped: the queues hold all of it while the clock waits for its last frame, far more
// pictures than the queue's first bound of 4096 let through, and then give every picture and every sample, in order, with
// nothing said lost. Here the machine has run for hours.
TEST_P(RtspClientScript, HoldsTwentyMinutesOfPicturesAndSoundThatComeAtOnce)
{
    constexpr uint32_t kPictures = 20 * 60 * 25;
    constexpr uint32_t kSoundPackets = 2 * kPictures; // of 20 ms
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    clock.SetTickMs(10 * 3'600'000);
    StartPlayingWithSound();
    std::string bytes;
    for (uint32_t picture = 0; picture < kPictures; ++picture)
    {
        bytes += Framed(Rtp(Format("%05u", picture), 3600 * picture, true, static_cast<uint16_t>(picture)));
        bytes += NumberedSoundPacket(2 * picture) + NumberedSoundPacket(2 * picture + 1);
    }
    // The clock stands still meanwhile.
    ASSERT_TRUE(SendInPieces(bytes));
    EXPECT_TRUE(frames.empty());
    clock.Advance(kSingleReleaseWait);
    std::string given;
    const auto takeSound = [&] {
        CQVBuffer block;
        for (uint64_t time = 0; client.GetAudioFrame(block, time);)
            given += block.GetText();
        return true;
    };
    ASSERT_TRUE(StepUntil([&] { return takeSound() && frames.size() == kPictures; })) << frames.size() << log.Text();
    clock.Advance(1s); // the last block of sound leaves once nothing more comes
    ASSERT_TRUE(StepUntil([&] { return takeSound() && given.size() == size_t{kSoundPackets} * kPacketSamples; }))
        << given.size() << log.Text();
    for (uint32_t picture = 0; picture < kPictures; picture += 997)
        ASSERT_EQ(frames[picture], Format("%05u", picture)) << picture;
    for (uint32_t index = 0; index < kSoundPackets; index += 997)
        ASSERT_EQ(given[size_t{index} * kPacketSamples], 'a' + index % 26) << index;
    EXPECT_TRUE(std::ranges::is_sorted(times));
    EXPECT_EQ(std::ranges::adjacent_find(times), times.end());
    EXPECT_FALSE(log.Contains("rtp data lost")) << log.Text();
    EXPECT_FALSE(log.Contains("rtp frame lost")) << log.Text();
}

// Sessions that hold backlogs share the process's budget for what waits. The one that overruns it while it holds more than its
// share loses its own oldest pictures, in one run said once with its span, whether the other session's pictures came before its
// backlog or after it; the other, within its share, keeps every picture.
TEST_P(RtspClientScript, ASessionThatOverrunsTheProcesssBudgetLosesItsOwnFramesAlone)
{
    constexpr size_t kPictureBytes = 1000;
    constexpr uint32_t kBudgetPictures = 100;
    constexpr uint32_t kBacklog = 150;
    constexpr uint32_t kBeside = 20;
    constexpr uint32_t kKept = kBudgetPictures - kBeside;
    const auto pictures = [](char session, uint32_t count) {
        std::string bytes;
        for (uint32_t picture = 0; picture < count; ++picture)
            bytes += Framed(Rtp(Format("%c%04u", session, picture) + std::string(kPictureBytes - 5, '.'), 3600 * picture, true,
                                static_cast<uint16_t>(picture)));
        return bytes;
    };
    budget.emplace(kBudgetPictures * (kPictureBytes + RtpWaitBound::kSlotBytes));
    client.SetWaitBudget(*budget);
    for (const bool besideFirst : {true, false})
    {
        SCOPED_TRACE(besideFirst ? "the other session's pictures first" : "the backlog first");
        const size_t saidBefore = log.Count("rtp data lost");
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        StartPlaying();
        CQVRTSPClient other;
        other.SetWaitBudget(*budget);
        beside = {&other};
        other.Connect("127.0.0.1", port);
        std::unique_ptr<CQVSocket> otherCamera = Accept(listener);
        std::swap(camera, otherCamera); // while the fixture answers the other session
        Answer(kOk + "\r\n");
        Answer(WithBody(kOk, kVideoSdp));
        Answer(kOk + "Session: 2\r\n\r\n");
        Answer(kOk + "\r\n");
        ASSERT_TRUE(StepUntil([&] { return other.IsPlaying(); }));
        std::swap(camera, otherCamera);

        // The clock stands still, so that every picture waits through the sessions' opening.
        if (besideFirst)
        {
            ASSERT_TRUE(SendInPieces(other, *otherCamera, pictures('b', kBeside)));
        }
        ASSERT_TRUE(SendInPieces(pictures('a', kBacklog)));
        EXPECT_LE(budget->GetBytes(), budget->GetMaxBytes());
        if (!besideFirst)
        {
            ASSERT_TRUE(SendInPieces(other, *otherCamera, pictures('b', kBeside)));
        }
        client.Step(); // a session over its share gives way at its next step, though nothing more comes
        EXPECT_LE(budget->GetBytes(), budget->GetMaxBytes());
        EXPECT_EQ(client.GetFramesWaiting(), kKept);
        EXPECT_EQ(other.GetFramesWaiting(), kBeside);

        clock.Advance(kSingleReleaseWait);
        std::vector<std::string> otherFrames;
        const auto taken = [&] {
            CQVBuffer frame;
            for (uint64_t time = 0; other.GetVideoFrame(frame, time);)
                otherFrames.emplace_back(frame.GetText().substr(0, 5));
            return frames.size() == kKept && otherFrames.size() == kBeside;
        };
        ASSERT_TRUE(StepUntil(taken)) << frames.size() << " " << otherFrames.size() << log.Text();
        EXPECT_EQ(frames.front().substr(0, 5), Format("a%04u", kBacklog - kKept));
        EXPECT_EQ(frames.back().substr(0, 5), Format("a%04u", kBacklog - 1));
        EXPECT_EQ(otherFrames.front(), "b0000");
        EXPECT_EQ(otherFrames.back(), Format("b%04u", kBeside - 1));
        EXPECT_EQ(log.Count("rtp data lost") - saidBefore, 1u) << log.Text();
        EXPECT_EQ(log.Count(Format("rtp data lost: %u frames in a row, 2.8 s by their rtp times, the oldest of those that "
                                   "waited, to stay within the memory that the server gives to waiting frames",
                                   kBacklog - kKept)),
                  besideFirst ? 1u : 2u)
            << log.Text();
        EXPECT_EQ(budget->GetBytes(), 0u);
        beside.clear();
    }
}

// A camera that starts its sender again, with another SSRC and a new origin of its RTP times, is said once; its frames go on
// one spacing after the last, and a report of the new sender is taken on the track's timeline.
TEST_P(RtspClientScript, SaysOnceThatTheSenderStartedAgainAndKeepsItsTimesGoingOn)
{
    StartPlaying();
    ASSERT_TRUE(
        SendPictures({{"a", 9000, 1, 1}, {"b", 12'600, 2, 1}, {"c", 0x7000'0000, 900, 2}, {"d", 0x7000'0000 + 3600, 901, 2}}))
        << log.Text();
    EXPECT_THAT(frames, ElementsAre("a", "b", "c", "d"));
    EXPECT_EQ(times, PictureTimes({9000, 12'600, 16'200, 19'800}));
    EXPECT_EQ(CountSaid("warning", "the rtp sender of its video track started again, as ssrc 00000002; its frames go on where "
                                   "their arrival and its sender reports put them"),
              1u)
        << log.Text();
    EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
}

// A sender that starts again after a pause sends the new source's first report before its first packet, on the track's RTCP
// channel: the report waits for that source, and places its frames from the first one, though they all come 30 ms later than
// the old source's did. The frozen clock sets when each packet comes: the old source's pictures taken at 0 and 40 ms come at
// once, the new source's taken at 340 ms and after come 30 ms late.
TEST_P(RtspClientScript, PlacesASenderThatStartsAgainByTheReportThatItSentBeforeItsFirstPacket)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    Describe();
    Answer(kOk + "Session: 1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n");
    Play();
    constexpr uint32_t kOrigin = 0x7000'0000;
    const auto report = [](std::string_view ssrc, std::string_view ntp, uint32_t rtp) {
        const CQVBuffer bytes =
            HexDecode(Format("80C80006%.*sEC000000%.*s%08X0000000000000000", QV_TEXT(ssrc), QV_TEXT(ntp), rtp));
        return Framed(std::string(bytes.GetText()), 1);
    };
    const auto picture = [](const char* payload, uint32_t timestamp, uint16_t number, uint32_t ssrc) {
        return Framed(Rtp(payload, timestamp, true, number, ssrc));
    };
    ASSERT_TRUE(SendInPieces(report("00000001", "00000000", 9000) + picture("a", 9000, 1, 1)));
    clock.Advance(40ms);
    ASSERT_TRUE(SendInPieces(picture("b", 12'600, 2, 1)));
    clock.Advance(std::chrono::microseconds(MediaClock::kOpening / 10) - 40ms);
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 2; })) << log.Text();
    // The new source's report, of its instant 340 ms after the first picture's (0.34 s is 570A3D71 in NTP's fraction).
    clock.Advance(110ms);
    ASSERT_TRUE(SendInPieces(report("00000002", "570A3D71", kOrigin)));
    for (uint16_t index = 0; index < 10; ++index)
    {
        clock.Advance(index == 0 ? 10ms : 40ms);
        ASSERT_TRUE(SendInPieces(picture("c", kOrigin + 3600 * index, static_cast<uint16_t>(900 + index), 2)));
    }
    clock.Advance(std::chrono::microseconds(MediaClock::kOpening / 10));
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 12; })) << log.Text();
    ASSERT_TRUE(std::ranges::all_of(placedTimes, [](const std::optional<int64_t>& each) { return each.has_value(); }));
    // The pause is kept as the sender made it, from the new source's first picture on.
    constexpr int64_t kMillisecond = 10'000;
    for (size_t at = 2; at < placedTimes.size(); ++at)
    {
        const int64_t since = *placedTimes[at] - *placedTimes[1];
        EXPECT_NEAR(static_cast<double>(since), static_cast<double>((300 + 40 * (at - 2)) * kMillisecond),
                    static_cast<double>(kMillisecond))
            << "picture " << at;
    }
    EXPECT_EQ(CountSaid("warning", "the rtp sender of its video track started again, as ssrc 00000002; its frames go on where "
                                   "their arrival and its sender reports put them"),
              1u)
        << log.Text();
    EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
}

// A sender that only takes another SSRC, its numbers and RTP times running on, as one that met its own SSRC in another's
// packets (RFC 3550 8.2), is the same stream: its frames go on where their times say, and that is said once, as information.
TEST_P(RtspClientScript, SaysOnceThatTheSenderTookAnotherSsrcAndMovesNothing)
{
    StartPlaying();
    ASSERT_TRUE(
        SendPictures({{"a", 9000, 1, 1}, {"b", 12'600, 2, 1}, {"c", 23'400, 3, 2}, {"d", 27'000, 4, 2}, {"e", 30'600, 5, 3}}))
        << log.Text();
    EXPECT_THAT(frames, ElementsAre("a", "b", "c", "d", "e"));
    EXPECT_EQ(times, PictureTimes({9000, 12'600, 23'400, 27'000, 30'600}));
    EXPECT_EQ(CountSaid("info", "the rtp sender of its video track goes on as ssrc 00000002, its numbers and times running on"),
              1u)
        << log.Text();
    EXPECT_EQ(log.Count("ssrc"), 1u) << log.Text();
    EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
}

// A block of sound that the clock places whole behind the sound given already, as a sender that gives the same RTP times again
// has it, is left out, and each run of such blocks is said where it ends, with its count and length.
TEST_P(RtspClientScript, SaysTheSoundThatItLeavesOutWhole)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    StartPlayingWithSound();
    uint32_t number = 1;
    CQVBuffer block;
    uint64_t time = 0;
    std::string given;
    // Each block alone, handed over once its packets stop for 200 ms.
    const auto send = [&](uint32_t timestamp, char sample) {
        ASSERT_TRUE(SendInPieces(SoundPacket(number++, timestamp, sample)));
        clock.Advance(std::chrono::microseconds(MediaClock::kOpening / 10));
        client.Step();
        while (client.GetAudioFrame(block, time))
            given += block.GetText().front();
    };
    send(160, 'a');
    send(320, 'b');
    send(320, 'x');
    send(320, 'y');
    send(480, 'c');
    EXPECT_EQ(given, "abc");
    EXPECT_EQ(CountSaid("info", "2 blocks of sound (40 ms) lay whole over the sound given already, and were left out"), 1u)
        << log.Text();
}

// What waits for the reply to PLAY counts in the process's budget, as the frames that wait for their owner do.
TEST_P(RtspClientScript, KeepsMediaThatComesBeforeTheReplyToPlay)
{
    budget.emplace(size_t{1} << 20);
    client.SetWaitBudget(*budget);
    Describe();
    Answer(kOk + "Session: 1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n" + Framed(Rtp("after setup", 1)));
    EXPECT_TRUE(StepUntil([&] { return budget->GetBytes() == Framed(Rtp("after setup", 1)).size(); })) << budget->GetBytes();
    Answer(Framed(Rtp("key", 2)) + Framed("\x80\xC8\x00\x00"s, 1) + Framed(Rtp("next", 3)) + kOk + "\r\n" +
           Framed(Rtp("after play", 4)) + Framed(Rtp("last", 5)));
    ASSERT_TRUE(StepUntil([&] { return frames.size() == 4; })) << log.Text();
    EXPECT_THAT(frames, ElementsAre("after setup", "key", "next", "after play"));
    EXPECT_TRUE(client.IsPlaying());
}

TEST_P(RtspClientScript, NamesAVideoCodecThatItCannotReceiveAndPrefersOneThatItCan)
{
    const std::string h265 = "m=video 0 RTP/AVP 98\r\na=rtpmap:98 H265/90000\r\na=control:track9\r\n";
    Describe("v=0\r\n" + h265);
    EXPECT_TRUE(Ends());
    EXPECT_EQ(client.GetUnsupportedVideoCodec(), "H.265");
    EXPECT_EQ(client.GetFault(), (TLinkFault{LinkFault::UnsupportedCodec, "H.265"}));

    Describe(kVideoSdp + h265);
    EXPECT_THAT(ReadHeader(*camera), HasSubstr("/track1 RTSP/1.0"));
    EXPECT_EQ(client.GetUnsupportedVideoCodec(), "");
}

INSTANTIATE_TEST_SUITE_P(, RtspClientScript, testing::Bool(),
                         [](const auto& info) { return info.param ? "ReadByTheStepsThread" : "ReadBySocketThreads"; });
