/*
 * Checks the rules that vendor streams share, using stub devices and streams: how slow frame rates
 * become periods, which RTSP path is played, and how an HTTP stream configures, waits and
 * connects. The rule tests only ask the stream objects and start nothing. The fixture's tests run
 * a real stream against two loopback listeners, one for configuration and one for video, so the
 * port shows which kind of request was made. Connection attempts are counted in the captured log.
 */
#include "Periphs/Videos/VendorStream.h"

#include "EndpointTest.h"
#include "System/Text/Format.h"
#include "support/TcpPeer.h"

#include <limits>

using testing::StartsWith;

namespace
{

// The largest period that 32 bits hold, which the longest slow rates are expected to be capped at.
constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();

size_t CountOf(const test::LogCapture& log, std::string_view text)
{
    const std::string all = log.Text();
    size_t count = 0;
    // The search resumes behind each match, so overlapping occurrences count once. The text must
    // not be empty, or the position would not move on.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}

class IStubPaths
{
public:
    static constexpr std::string_view kName = "IStubPaths";

    virtual ~IStubPaths() = default;
    virtual std::string GetVideoPath() const = 0;
};

// Supplies both path interfaces, so one device serves the HTTP stub and the RTSP stub.
class StubVendorDevice : public LoopbackDevice, public IStubPaths, public IRtspPaths
{
public:
    std::string GetVideoPath() const override { return "/stub/video"; }
    std::string GetRtspPathMain() const override { return "/main"; }
    std::string GetRtspPathMpeg4() const override { return "/mp4"; }
    std::string GetRtspPathH264() const override { return "/h264"; }
};

enum class Rule
{
    Poll,
    Throttle
};

class StubVendorStream : public WithDevicePaths<CQVVideoHTTP, IStubPaths>
{
public:
    StubVendorStream(Rule rule, uint32_t delayMs) : WithDevicePaths(true), m_rule(rule), m_delayMs(delayMs) {}
    // Stops the stream while this class's overrides and fields still exist. After this body
    // virtual calls would no longer reach them.
    ~StubVendorStream() override { CQVFluxBasic::Stop(); }

    using CQVVideoHTTP::Acquisition;
    TPollingMode GetPollingMode() const override { return m_rule == Rule::Poll ? PollAtSlowRates() : ThrottleAtSlowRates(); }

private:
    TStreamRequest GetStreamRequest() override { return {GetPaths().GetVideoPath()}; }
    uint32_t GetStreamDelay() const override { return m_delayMs; }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override
    {
        // A single request at index 0; the empty result at index 1 marks the end of the list. The
        // query is kept apart from the path and is expected on the wire as /stub/config?fps=1.
        return index == 0 ? std::optional(TDeviceRequest{HttpMethod::Get, "/stub/config?", "fps=1"}) : std::nullopt;
    }

    const Rule m_rule;
    const uint32_t m_delayMs;
};

class StubRtspStream : public CQVVideoRTSPDriverPath
{
public:
    explicit StubRtspStream(RtspPathKind kind) : CQVVideoRTSPDriverPath(kind, RtspTransport::Interleaved) {}
    ~StubRtspStream() override { CQVFluxBasic::Stop(); }
    using CQVVideoRTSPDriverPath::GetRtspUrl;
};

TEST(VendorStreamRules, SlowRatesBecomeAPeriodThatNeverWraps)
{
    using Acquisition = StubVendorStream::Acquisition;
    struct Case
    {
        int32_t frameRate;
        Acquisition slow; // what the poll and the throttle rule give, on their own acquisition
        uint32_t periodMs;
    };
    // From 100'000 upwards a rate stands for a pause in seconds: 100'010 gives 10 s, or 10'000 ms.
    // For 4'395'967 the product is 4'295'967'000 ms, above the 4'294'967'295 that fit, so the cap
    // applies.
    const Case cases[] = {
        {0, Acquisition::EveryFrame, 0},
        {99'999, Acquisition::EveryFrame, 0},
        {100'000, Acquisition::Polling, 0}, // back to back
        {100'010, Acquisition::Polling, 10'000},
        {4'395'967, Acquisition::Polling, kForever}, // 32 bits would wrap to about 33 s
        {std::numeric_limits<int32_t>::max(), Acquisition::Polling, kForever},
        {-1, Acquisition::Polling, kForever}, // 4294967295 read unsigned
    };
    StubVendorDevice device;
    for (const Case& c : cases)
    {
        for (const Rule rule : {Rule::Poll, Rule::Throttle})
        {
            StubVendorStream stream(rule, 0);
            stream.GetSettings().frameRate = c.frameRate;
            const auto mode = stream.GetPollingMode();
            Acquisition expected = c.slow;
            // The two rules differ in the acquisition alone, so one table serves both. Rates below
            // 100'000 keep every frame under either rule.
            if (rule == Rule::Throttle && expected == Acquisition::Polling)
                expected = Acquisition::Thinned;
            EXPECT_EQ(mode.acquisition, expected) << c.frameRate;
            EXPECT_EQ(mode.periodMs, c.periodMs) << c.frameRate;
        }
        // No period and a period of zero count as the same here; the acquisition checked above
        // tells them apart.
        EXPECT_EQ(GetSlowRatePeriodMs(c.frameRate).value_or(0), c.periodMs);
    }
}

TEST(VendorStreamRules, TheRtspStreamPlaysTheDriversPathOfItsKind)
{
    StubVendorDevice device;
    for (const auto& [kind, path] :
         {std::pair{RtspPathKind::Main, "/main"}, std::pair{RtspPathKind::Mpeg4, "/mp4"}, std::pair{RtspPathKind::H264, "/h264"}})
    {
        StubRtspStream stream(kind);
        // The path comes from the device, so it must be set before the URL is asked for.
        stream.SetDevice(&device);
        EXPECT_EQ(stream.GetRtspUrl(), path);
    }
}

class VendorStream : public EndpointTest
{
protected:
    // The device gets the web port, where configuration goes, and the stream gets the video port.
    // Any device can be passed, including one without the vendor's paths.
    StubVendorStream& Make(CQVPeriphBasic& device, uint32_t delayMs)
    {
        device.SetAddress("127.0.0.1");
        device.SetPort(m_web.Port());
        m_stream.emplace(Rule::Poll, delayMs);
        m_stream->SetDevice(&device);
        m_stream->SetPort(m_video.Port());
        m_stream->GetSettings().codec = kCodecMJPEG;
        return *m_stream;
    }

    std::string Answer(const test::TcpListener& listener, std::string_view reply)
    {
        // The connection is kept in the fixture, so it stays open after the return until it is
        // closed or the next one replaces it.
        m_peer = listener.Accept();
        const std::string request = m_peer.ReceiveHeader();
        m_peer.Send(reply);
        return request;
    }

    test::TcpListener m_web;
    test::TcpListener m_video;
    test::TcpPeer m_peer;
    StubVendorDevice m_vendorDevice;
    // Declared last and so destroyed first: the stream stops before the device and the listeners
    // that it uses are gone.
    std::optional<StubVendorStream> m_stream;
};

TEST_F(VendorStream, WaitsItsDelayThenReadsAndIsConfiguredAgainAfterEveryLoss)
{
    Make(m_vendorDevice, kStreamDelay7s).Start();
    const std::string configuring = Format("tcp connect to 127.0.0.1:%d", m_web.Port());
    const std::string opening = Format("tcp connect to 127.0.0.1:%d", m_video.Port());
    // The second pass proves that a lost stream starts over with its configuration instead of
    // going straight to the video port. Each pass waits for one more log line than there were
    // passes before it.
    for (size_t connection = 0; connection < 2; ++connection)
    {
        ASSERT_TRUE(HurryUntil([&] { return CountOf(m_log, configuring) > connection; }));
        EXPECT_THAT(Answer(m_web, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), StartsWith("GET /stub/config?fps=1 "));
        // Read after the reply has been sent, so the measured wait cannot include the
        // configuration exchange.
        const int64_t configured = platform::TickMs();
        ASSERT_TRUE(HurryUntil([&] { return CountOf(m_log, opening) > connection; }));
        EXPECT_GE(platform::TickMs() - configured, kStreamDelay7s);
        // The refusal ends this attempt and thereby leads to the second pass.
        EXPECT_THAT(Answer(m_video, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"),
                    StartsWith("GET /stub/video "));
        m_peer.Close();
    }
}

TEST_F(VendorStream, ADeviceWithoutTheVendorsPathsNeverConnectsAndSaysSoOnce)
{
    // The fixture's plain device lacks IStubPaths, unlike m_vendorDevice.
    Make(m_device, 0).Start();
    ASSERT_TRUE(WaitForLog("does not supply IStubPaths"));
    const int64_t start = platform::TickMs();
    ASSERT_TRUE(HurryUntil([&] { return platform::TickMs() - start > 120'000; })); // many attempts
    EXPECT_EQ(CountOf(m_log, "does not supply IStubPaths"), 1u);
    // Not even the configuration request may go out, although that one needs no path from the
    // device.
    EXPECT_FALSE(m_log.Contains(Format("connect to 127.0.0.1:%d", m_web.Port())));
}

} // namespace
