#include "Periphs/Drivers/Survision/QVPeriphSurvision.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr size_t kFrameOffset = 12; // after the time and 8 bytes that are not read
constexpr int64_t kTicksPerMs = 10000;

bool IsVideoTag(std::string_view tag)
{
    return tag == "JPEG" || tag == "MPEG";
}

} // namespace

CQVVideoSurvision::CQVVideoSurvision()
{
    SetPort(kVideoPort);
    m_socket.SetReader(&GetThread());
}

bool CQVVideoSurvision::Connect()
{
    m_connected = false;
    return true;
}

bool CQVVideoSurvision::Disconnect()
{
    m_socket.Close();
    m_connected = false;
    return true;
}

bool CQVVideoSurvision::Open()
{
    if (!m_socket.Create() || !m_socket.Connect(GetPort(), GetPeriph()->GetAddress(), kConnectTimeoutMs))
    {
        EndConnection();
        return false;
    }
    m_connected = true;
    m_clock.Start(GetLabel());
    AwaitKeyFrame(); // the camera sends a new connection its stream from where it is
    SetConnected(true);
    return true;
}

bool CQVVideoSurvision::Process()
{
    const bool opened = !m_connected && Open();
    if (!m_connected)
        return false;
    m_socket.ReceiveWaiting();
    const FramedRead read = ReadFramedMessage(m_socket, m_head, m_payload);
    m_socket.TransferFlowStat(GetFlowStat());
    if (read == FramedRead::Oversized)
    {
        QV_WARNING("stream", "SURVISION stream: a message announces %u bytes, more than a connection holds; reconnecting",
                   m_head.length);
        EndConnection();
        return false;
    }
    if (read == FramedRead::Waiting)
    {
        if (m_socket.HasError())
            EndConnection();
        return opened;
    }
    RestartTimeout();
    Publish();
    return true;
}

void CQVVideoSurvision::Publish()
{
    if (!IsVideoTag(m_head.GetTag()) || m_payload.GetSize() < kFrameOffset)
        return;
    const uint8_t* time = m_payload.GetData();
    const uint32_t milliseconds = time[0] | time[1] << 8 | time[2] << 16 | static_cast<uint32_t>(time[3]) << 24;
    const int64_t timestamp = int64_t{milliseconds} * kTicksPerMs;
    const ByteSpan frame = m_payload.GetSpan(kFrameOffset);
    SetStampInstant(m_clock.PlaceOf(milliseconds));
    if (m_head.GetTag() == "JPEG")
        PushJpeg(frame, timestamp);
    else
        PushMpeg4({}, frame, timestamp);
    SetStampInstant(std::nullopt);
}

CQVVideoBasic* CQVPeriphSurvision::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    CQVVideoBasic* video = Attach(std::make_unique<CQVVideoSurvision>(), listIndex);
    if (video)
    {
        video->SetChannel(GetChannelIndex() + 1);
        video->SetStreamId(listIndex + 1);
    }
    return video;
}
