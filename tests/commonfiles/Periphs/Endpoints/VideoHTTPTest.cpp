/*
 * Plays the camera's side of HTTP dialogues by hand to test the video stream: configuration,
 * authentication, chunked and multipart bodies, thinning, polling and the screen recorder's
 * request. Make points the device at one listener and the stream at another, and the scripted
 * stream hands out whatever mode, requests and delay the test put into its fields. Each Answer
 * accepts one connection, reads the request header and sends a canned reply. Long waits are
 * covered by moving the test clock, and most results are read from collected frames, the log or
 * the audits.
 */
#include "Periphs/Drivers/Generic/QVPeriphTovuScreenRecorder.h"
#include "Periphs/Videos/QVVideoHTTP.h"

#include "EndpointTest.h"
#include "System/Text/Format.h"
#include "support/TcpPeer.h"

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{

// Ends after a header line without the blank line, so that a test can add further headers before
// closing it.
const std::string kStreamHeader = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=\"B\"\r\n";
const std::string kChallenge =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\nContent-Length: 0\r\n\r\n";

class ScriptedStream : public CQVVideoHTTP
{
public:
    explicit ScriptedStream(bool readReplies) : CQVVideoHTTP(readReplies) {}
    ~ScriptedStream() override { CQVFluxBasic::Stop(); }

    using CQVVideoHTTP::Acquisition;
    // The overrides hand these fields to the running stream without a lock, so they are to be set
    // before Start.
    TPollingMode mode;
    TStreamRequest request{"/video"};
    std::vector<TDeviceRequest> configuration;
    uint32_t delayMs = 0;

private:
    TPollingMode GetPollingMode() const override { return mode; }
    TStreamRequest GetStreamRequest() override { return request; }
    uint32_t GetStreamDelay() const override { return delayMs; }

    std::optional<TDeviceRequest> GetConfigRequest(int index) override
    {
        // An index past the end gives nothing, which ends the configuration; an empty list means
        // that there is none.
        return index < std::ssize(configuration) ? std::optional(configuration[index]) : std::nullopt;
    }
};

class VideoHTTP : public EndpointTest
{
protected:
    // Can be called again within a test: emplace destroys the earlier stream, whose destructor
    // stops it, before the new one is built.
    ScriptedStream& Make(bool readReplies = true, std::string_view codec = kCodecMJPEG)
    {
        m_device.SetPort(m_web.Port());
        m_device.SetCredentials(true, "admin", "secret");
        m_stream.emplace(readReplies);
        m_stream->SetDevice(&m_device);
        m_stream->SetPort(m_video.Port());
        m_stream->GetSettings().codec = codec;
        m_frames.emplace(*m_stream);
        return *m_stream;
    }

    // Gives the request's header.
    std::string Answer(const test::TcpListener& listener, std::string_view reply)
    {
        // Replaces the previous connection, so a test can go on sending through m_peer after the
        // header has been answered.
        m_peer = listener.Accept();
        const std::string request = m_peer.ReceiveHeader();
        m_peer.Send(reply);
        return request;
    }

    test::TcpListener m_web;
    test::TcpListener m_video;
    test::TcpPeer m_peer;
    std::optional<ScriptedStream> m_stream;
    std::optional<BubbleCollector> m_frames;
};

TEST_F(VideoHTTP, ConfiguresTheCameraInTurnThenWaitsForIt)
{
    Make().configuration = {{HttpMethod::Get, "/set?", "fps=5"}, {HttpMethod::Put, "/size", "<big/>", "text/xml"}};
    m_stream->delayMs = 120'000; // longer than the watchdog
    m_stream->Start();

    // Basic credentials go out unasked. The challenge then makes the stream repeat the same
    // request with Digest, and the 204 lets it move on to the second one.
    EXPECT_THAT(Answer(m_web, kChallenge), AllOf(StartsWith("GET /set?fps=5 "), HasSubstr("Authorization: Basic")));
    EXPECT_THAT(Answer(m_web, "HTTP/1.1 204 No Content\r\n\r\n"), AllOf(StartsWith("GET /set?fps=5 "), HasSubstr("Digest")));
    // Nothing is replied yet, because the body of 6 bytes has still to be read.
    EXPECT_THAT(Answer(m_web, ""), AllOf(StartsWith("PUT /size "), HasSubstr("Content-Type: text/xml\r\nContent-Length: 6\r\n")));
    EXPECT_EQ(m_peer.Receive(6), "<big/>");
    m_peer.Send("HTTP/1.1 200 OK\r\n\r\n");
    // Returns when the stream closes its side, so the configuration is over before the clock is
    // read.
    m_peer.ReceiveToEnd();

    const int64_t configured = platform::TickMs();
    ASSERT_TRUE(HurryUntil([&] { return m_log.Contains(Format("connect to 127.0.0.1:%d", m_video.Port())); }));
    // A second less than the delay, since the stream may have begun to wait shortly before the
    // test read the clock.
    EXPECT_GE(platform::TickMs() - configured, 119'000);
}

TEST_F(VideoHTTP, BlindRequestsNeedNoReply)
{
    Make(false).configuration = {{HttpMethod::Get, "/one"}, {HttpMethod::Post, "/two", "x"}};
    m_stream->Start();
    // No reply is sent, so reading to the end can finish only because the stream closes the
    // connection by itself.
    EXPECT_THAT(m_web.Accept().ReceiveToEnd(), StartsWith("GET /one "));
    EXPECT_THAT(m_web.Accept().ReceiveToEnd(), AllOf(StartsWith("POST /two "), testing::EndsWith("\r\n\r\nx")));
    EXPECT_THAT(Answer(m_video, ""), StartsWith("GET /video "));
}

TEST_F(VideoHTTP, ARefusedConfigurationEndsTheAttemptAndTheNextBeginsAgain)
{
    Make().configuration = {{HttpMethod::Get, "/one"}, {HttpMethod::Get, "/two"}};
    m_stream->Start();
    Answer(m_web, "HTTP/1.1 200 OK\r\n\r\n");
    // A redirection counts as a refusal here, not as a request to follow.
    Answer(m_web, "HTTP/1.1 302 Found\r\n\r\n");
    ASSERT_TRUE(WaitForLog("configuration request not accepted"));
    ASSERT_TRUE(HurryUntil([&] { return m_stream->GetState() == FluxState::Disconnected; }));
    // The new attempt starts at the first request, although that one had been accepted before.
    EXPECT_THAT(Answer(m_web, ""), StartsWith("GET /one "));
}

TEST_F(VideoHTTP, AnswersADigestChallengeAndDecodesChunksCutAnywhere)
{
    Make().Start();
    Answer(m_video, kChallenge);
    const std::string request = Answer(m_video, kStreamHeader + "Transfer-Encoding: chunked\r\n\r\n");
    const auto credentials = ParseDigestCredentials(FindHeaderValue(request, "Authorization"));
    ASSERT_TRUE(credentials && credentials->Proves("GET", "secret")) << request;
    // The accepted header is enough for a connection in this case: no picture has been sent yet.
    ASSERT_TRUE(WaitForAudits(AuditEvent::StreamConnected, 1));

    const std::string body = "--B\r\n\r\n" + FakeJpeg("first picture") + "\r\n--B\r\n\r\n" + FakeJpeg("second picture");
    std::string chunks;
    // Pieces of 11 bytes cut through boundaries, headers and pictures alike. Each size is taken
    // from the piece itself, because the last may be shorter, and ";x" is a chunk extension that
    // the decoder must skip. No closing chunk follows, so the stream stays open.
    for (size_t start = 0; start < body.size(); start += 11)
        chunks += FormatHex(body.substr(start, 11).size()) + ";x\r\n" + body.substr(start, 11) + "\r\n";
    m_peer.Send(chunks);
    ASSERT_TRUE(m_frames->WaitFor(2));
    EXPECT_THAT(m_frames->GetPayloads(), ElementsAre(FakeJpeg("first picture"), FakeJpeg("second picture")));

    // The same bytes pushed singly, so that each size line and each line end is cut as well.
    ChunkedStream bytewise;
    std::string decoded;
    for (const char& byte : chunks)
        ASSERT_TRUE(bytewise.Push(AsBytes({&byte, 1}), [&](ByteSpan data) { decoded += AsText(data); }));
    EXPECT_EQ(decoded, body);
}

TEST_F(VideoHTTP, ARefusalIsNeverAConnection)
{
    // A stale nonce is no proof of a wrong password, so it earns one more try: three replies are
    // consumed here, against two for the plain challenge.
    const std::string stale = "HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", stale=true\r\n\r\n";
    const std::vector<std::string> dialogues[] = {
        {"HTTP/1.1 404 Not Found\r\n\r\n" + FakeJpeg("sorry")}, {kChallenge, kChallenge}, {stale, stale, stale}};
    for (const auto& replies : dialogues)
    {
        // The log grows over all the dialogues, so the search starts where this one began. The
        // text looked for fits both 404 and 401.
        const size_t logged = m_log.Text().size();
        Make().Start();
        for (const std::string& reply : replies)
            Answer(m_video, reply);
        ASSERT_TRUE(test::WaitUntil([&] { return m_log.Text().find("(http status 40", logged) != std::string::npos; }));
        // The 404 carries a picture in its body, which must not be published.
        EXPECT_TRUE(m_frames->Get().empty());
    }
    EXPECT_EQ(m_app.CountAudits(AuditEvent::StreamConnected), 0u);
}

TEST_F(VideoHTTP, ARawRequestConnectsAtItsFirstFrame)
{
    // These bytes take the place of the built request and are expected on the wire unchanged.
    Make().request.rawBytes.emplace(AsBytes("login\r\n\r\n"));
    m_stream->Start();
    EXPECT_EQ(Answer(m_video, "welcome"), "login\r\n\r\n");
    // The greeting has arrived without an HTTP header to judge by, so it proves nothing until a
    // picture follows.
    EXPECT_FALSE(m_stream->IsConnected());
    m_peer.Send(FakeJpeg("a"));
    EXPECT_TRUE(m_frames->WaitFor(1) && WaitForAudits(AuditEvent::StreamConnected, 1));
}

TEST_F(VideoHTTP, ThinningKeepsOneJpegAPeriodButEveryMxPEGFrame)
{
    // A part ends with the next boundary, so the last picture of the burst is complete without
    // waiting for more data.
    const auto part = [](std::string_view content) { return "\r\n\r\n" + FakeJpeg(content) + "\r\n--B"; };
    const std::string burst = part("one") + part("two") + part("three");

    Make(true, kCodecMxPEG).mode = {ScriptedStream::Acquisition::Thinned, 20'000};
    m_stream->Start();
    Answer(m_video, kStreamHeader + "\r\n--B" + burst);
    // All three arrive despite the period of 20 s.
    ASSERT_TRUE(m_frames->WaitFor(3));
    EXPECT_EQ(m_frames->Get()[2].GetType(), BubbleType::MxPEG);

    Make().mode = {ScriptedStream::Acquisition::Thinned, 20'000};
    m_stream->Start();
    Answer(m_video, kStreamHeader + "\r\n");
    m_clock.Advance(20s);
    m_peer.Send(burst);
    m_peer.Close();
    // Once the closing is logged the whole burst has been handled, so the single picture below is
    // final and not merely the first to arrive.
    ASSERT_TRUE(WaitForLog("connection closed by the device"));
    EXPECT_THAT(m_frames->GetPayloads(), ElementsAre(FakeJpeg("one")));
}

// A part too large to be a picture costs only itself; bytes that bring no picture for a minute end the connection.
TEST_F(VideoHTTP, AnOversizedPartIsDroppedAndAStreamWithoutPicturesEnded)
{
    const auto part = [](std::string_view body) { return "\r\n--B\r\nContent-Type: image/jpeg\r\n\r\n" + std::string(body); };
    Make().Start();
    Answer(m_video, kStreamHeader + part(FakeJpeg("one")));
    // The filler goes past the backlog limit by itself; the picture behind it in the same send
    // must survive.
    m_peer.Send(part(FakeJpeg(std::string(kMaxSplitterBacklog + 1000, 'x'))) + part(FakeJpeg("two")));
    ASSERT_TRUE(m_frames->WaitFor(2));
    EXPECT_THAT(m_frames->GetPayloads(), ElementsAre(FakeJpeg("one"), FakeJpeg("two")));
    EXPECT_TRUE(m_log.Contains("bad input from the camera, dropped : picture larger than 2 MiB"));

    // One second short of the minute, picture three starts the count anew. After it nothing but
    // filler is sent until the stream gives up.
    m_clock.Advance(59s);
    m_peer.Send(std::string(1000, 'z'));
    m_peer.Send(part(FakeJpeg("three")));
    ASSERT_TRUE(m_frames->WaitFor(3));
    EXPECT_FALSE(m_log.Contains("no picture in the stream"));
    ASSERT_TRUE(HurryUntil([&] {
        m_peer.Send("z");
        return m_log.Contains("no picture in the stream");
    }));
}

TEST_F(VideoHTTP, PollsTheWebPortOnceAPeriodCountedFromEachStart)
{
    Make(true, kCodecMxPEG).mode = {ScriptedStream::Acquisition::Polling, 25'000};
    m_stream->Start();
    Answer(m_web, "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n");
    const int64_t first = platform::TickMs();
    // The reply is held up for 20 s of its period of 25 s.
    m_clock.Advance(20s);
    m_peer.Send(FakeJpeg("slow"));
    m_peer.ReceiveToEnd();

    m_clock.Advance(4s);
    Answer(m_web, "HTTP/1.0 200 OK\r\n\r\n" + FakeJpeg("next"));
    // Counted from the start, the next poll is due after about 25 s. Counted from the end of the
    // slow reply it would come at 45 s, beyond the upper limit.
    EXPECT_THAT(platform::TickMs() - first, AllOf(testing::Gt(24'500), testing::Lt(44'000)));
    ASSERT_TRUE(m_frames->WaitFor(2));
    EXPECT_THAT(m_frames->GetPayloads(), ElementsAre(FakeJpeg("slow"), FakeJpeg("next")));
    // The stream is set to MxPEG, but a polled picture is still a JPEG.
    EXPECT_EQ(m_frames->Get()[0].GetType(), BubbleType::Jpeg);
}

TEST_F(VideoHTTP, TheScreenRecorderIsToldItsSettingsUnlessItKeepsItsOwn)
{
    for (const bool keepsItsOwn : {false, true})
    {
        m_device.SetDefaultParameters(keepsItsOwn);
        const auto owned = std::make_unique<CQVVideoTovuScreenRecorder>(); // delete stops it
        CQVVideoTovuScreenRecorder& stream = *owned;
        stream.SetDevice(&m_device);
        stream.SetPort(m_video.Port());
        stream.GetSettings().frameRate = 10;
        stream.GetSettings().quality = 50;
        stream.Start();
        // A recorder that keeps its own settings gets an empty query, with the question mark still
        // in place. Otherwise the two values are expected one after the other without a separator.
        EXPECT_THAT(Answer(m_video, ""),
                    StartsWith(keepsItsOwn ? "GET /tovuscreenrecorder? " : "GET /tovuscreenrecorder?fps=10quality=50 "));
    }
}

// Added by its address alone, the recorder has the program's port or the one that the address gives; the stream follows it.
TEST_F(VideoHTTP, TheScreenRecorderConnectsToThePortOfItsAddress)
{
    EXPECT_EQ(CQVPeriphTovuScreenRecorder().GetPort(), CQVVideoTovuScreenRecorder::kPort);
    const uint16_t devicePort = m_device.GetPort();
    // The stream itself is given no port here, so it has to take the device's.
    m_device.SetPort(m_video.Port());
    const auto owned = std::make_unique<CQVVideoTovuScreenRecorder>(); // delete stops it
    owned->SetDevice(&m_device);
    owned->Start();
    EXPECT_THAT(Answer(m_video, ""), StartsWith("GET /tovuscreenrecorder?"));
    // Stopped before the port is put back, so that no new attempt can see the change.
    owned->Stop();
    m_device.SetPort(devicePort);
}

} // namespace
