#include "Periphs/Videos/QVVideoHTTP.h"

#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/VendorStream.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "Video/Codecs/JpegMarkers.h"

namespace
{

constexpr int kHttpOk = 200;
constexpr int64_t kTimeUnitsPerMs = 10'000;
constexpr uint16_t kHttpPort = 80;
// Longer than any camera takes to send its first picture, and than the bad parts that a splitter drops one by one.
constexpr uint32_t kNoPictureMs = 60'000;

} // namespace

CQVVideoHTTP::TPollingMode CQVVideoHTTP::AtSlowRates(Acquisition slow) const
{
    const std::optional<uint32_t> periodMs = GetSlowRatePeriodMs(GetSettings().frameRate);
    return periodMs ? TPollingMode{slow, *periodMs} : TPollingMode{};
}

CQVVideoHTTP::CQVVideoHTTP(bool readReplies) : CQVVideoNetwork(readReplies)
{
    m_jpegSplitter.SetFrameHandler([this](ByteSpan frame, uint32_t) { OnJpeg(frame); });
    m_mxpegSplitter.SetFrameHandler([this](ByteSpan frame, uint32_t) { OnMxpeg(frame); });
    m_jpegSplitter.SetBadInput(&GetBadInput());
    m_mxpegSplitter.SetBadInput(&GetBadInput());
}

bool CQVVideoHTTP::Connect()
{
    if (!CQVVideoNetwork::Connect())
        return false;
    m_mode = GetPollingMode();
    m_period.Start(m_mode.periodMs);
    if (IsPolling() || GetSettings().codec == kCodecMJPEG)
        m_splitter = &m_jpegSplitter;
    else
        m_splitter = GetSettings().codec == kCodecMxPEG ? &m_mxpegSplitter : nullptr;
    return true;
}

bool CQVVideoHTTP::JudgeReply(int index, const CQVBuffer& reply)
{
    return IsPolling() ? CQVHTTPClient::GetStatusCode(reply) == kHttpOk : IsReplyAccepted(index, reply);
}

bool CQVVideoHTTP::Process()
{
    return IsPolling() ? PollingStep() : StreamStep();
}

bool CQVVideoHTTP::StreamStep()
{
    Configure();
    if (GetPhase() == Phase::Opening)
        RequestVideo(GetStreamPort());
    return Receive();
}

bool CQVVideoHTTP::PollingStep()
{
    Configure();
    if (GetPhase() == Phase::Opening)
    {
        m_period.Restart();
        m_polled = false;
        RequestVideo(GetPeriph()->GetPort());
    }
    const bool active = Receive();
    if (GetPhase() == Phase::Streaming && m_polled)
    {
        GetHttpClient().Disconnect();
        SetPhase(Phase::BetweenPolls);
    }
    if (GetPhase() != Phase::BetweenPolls)
        return active;

    RestartTimeout();
    if (m_period.IsExpired())
        SetPhase(Phase::Opening);
    else
        GetThread().WakeWithin(m_period.GetRemaining());
    return GetPhase() == Phase::Opening;
}

void CQVVideoHTTP::RequestVideo(uint16_t port)
{
    DeviceHttpClient& client = GetHttpClient();
    if (!client.ConnectToDevice(port))
        return Fail("no connection");
    if (m_splitter)
        m_splitter->Reset();
    m_chunks.reset();
    m_received.Clear();
    m_pictureWatch.Start(kNoPictureMs);

    const TStreamRequest request = GetStreamRequest();
    if (request.rawBytes)
        client.SendBuffer(*request.rawBytes);
    else
        client.SendGet(request.path);
    SetPhase(request.rawBytes ? Phase::Streaming : Phase::AwaitingAnswer);
}

bool CQVVideoHTTP::Receive()
{
    const auto isOpen = [this] { return GetPhase() == Phase::AwaitingAnswer || GetPhase() == Phase::Streaming; };
    if (!isOpen())
        return false;

    m_receivedTime = platform::TickMs() * kTimeUnitsPerMs;
    bool active = GetPhase() == Phase::AwaitingAnswer && ReadAnswer();
    active |= GetPhase() == Phase::Streaming && ReadBody();
    if (active)
        GetHttpClient().TransferFlowStat(GetFlowStat());
    else if (isOpen() && GetHttpClient().HasError())
        Fail("connection closed by the device", Retry::Backoff, {LinkFault::Closed});
    return active;
}

bool CQVVideoHTTP::ReadAnswer()
{
    DeviceHttpClient& client = GetHttpClient();
    const bool whole = client.ReadHeader(m_received);

    // Some cameras send their pictures without a status line; they count as connected at their first frame.
    if (!whole && m_received.FindString(jpeg::kStartOfImageBytes) != CQVBuffer::npos)
    {
        SetPhase(Phase::Streaming);
        return true;
    }
    // However quickly it came, a header this long is no camera's: the reply is refused.
    if (m_received.GetSize() > kLongestReplyHeader)
    {
        Fail("http header longer than 64 KiB");
        return true;
    }
    if (!whole)
        return false;

    if (client.AcceptChallenge(m_received))
    {
        client.Disconnect();
        SetPhase(Phase::Opening);
        return true;
    }
    const int status = CQVHTTPClient::GetStatusCode(m_received);
    if (status >= 0 && !IsSuccessReply(m_received))
    {
        Fail("http status " + FormatInt32(status), Retry::Backoff, ClassifyStatusLine(m_received.GetText()));
        return true;
    }

    if (status >= 0)
        SetConnected(true);
    if (FindNoCase(FindHeaderValue(m_received.GetText(), "Transfer-Encoding"), "chunked") != std::string_view::npos)
        m_chunks.emplace();
    if (m_splitter)
        m_splitter->Push(m_received); // the MxPEG splitter learns its boundary from the header
    SetPhase(Phase::Streaming);
    return true;
}

bool CQVVideoHTTP::ReadBody()
{
    if (!GetHttpClient().ReadAvailable(m_received))
        return false;
    RestartTimeout();
    if (!m_splitter)
        return true;

    // A part that cannot be a picture costs only itself: the splitter drops it and goes on with the next one.
    if (!m_chunks)
        m_splitter->Push(m_received);
    else if (!m_chunks->Push(m_received, [&](ByteSpan data) { m_splitter->Push(data); }))
        Fail("malformed http chunk");
    if (GetPhase() == Phase::Streaming && m_pictureWatch.IsExpired())
        Fail("no picture in the stream");
    return true;
}

void CQVVideoHTTP::OnJpeg(ByteSpan frame)
{
    SetConnected(true);
    m_pictureWatch.Restart();
    if (m_mode.acquisition == Acquisition::Thinned && !m_period.IsExpiredRestart())
        return;
    if (!IsPolling() || !std::exchange(m_polled, true))
        PushJpeg(frame, m_receivedTime);
}

void CQVVideoHTTP::OnMxpeg(ByteSpan frame)
{
    SetConnected(true);
    m_pictureWatch.Restart();
    PushMxpeg(frame, m_receivedTime);
}

CQVVideoHTTP::TStreamRequest CQVVideoHTTPDirect::GetStreamRequest()
{
    return {FindDirectStream(m_streams, GetStreamId()).request};
}

CQVVideoTovuScreenRecorder::CQVVideoTovuScreenRecorder()
{
    SetPort(kPort);
}

// A port that the operator gave holds: the stream's own, or else the one of the device's address. The device's port 80, which
// every recorder had before it was given one of its own, and where no recorder serves unless it is told to, leaves the
// recorder's.
uint16_t CQVVideoTovuScreenRecorder::GetStreamPort() const
{
    const CQVPeriphBasic* device = GetPeriph();
    if (GetPort() != kPort || !device || device->GetPort() == kHttpPort || device->GetPort() == 0)
        return GetPort();
    return device->GetPort();
}

// The recorder expects nothing between its two parameters.
CQVVideoHTTP::TStreamRequest CQVVideoTovuScreenRecorder::GetStreamRequest()
{
    std::string path = "/tovuscreenrecorder?";
    if (!GetPeriph()->UsesDefaultParameters())
        path += "fps=" + FormatUInt32(GetSettings().frameRate) + "quality=" + FormatUInt32(GetSettings().quality);
    return {path};
}
