#include "Periphs/Drivers/ACTi/ActiRawStream.h"

#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

namespace
{

constexpr size_t kLoginFieldSize = 64;
constexpr size_t kLengthOffset = 8;
constexpr int64_t kLengthBias = 32;
constexpr std::array<uint8_t, 4> kStartCode{0x00, 0x00, 0x01, 0xB2};

int64_t ReadPayloadLength(const CQVBuffer& header)
{
    const uint8_t* at = header.GetDataAt(kLengthOffset);
    const uint32_t field = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
    return static_cast<int64_t>(static_cast<int32_t>(field)) - kLengthBias;
}

} // namespace

std::optional<CQVBuffer> BuildActiLoginPacket(const CQVPeriphBasic& device)
{
    CQVBuffer packet(2 * kLoginFieldSize);
    packet.Fill(0);
    if (!device.IsPasswordRequired())
        return packet;
    const std::string& user = device.GetUser();
    const std::string& password = device.GetPassword();
    if (user.size() > kLoginFieldSize || password.size() > kLoginFieldSize)
    {
        QV_ERROR("stream", "ACTi login: user name or password longer than 64 bytes");
        return std::nullopt;
    }
    packet.WriteAt(AsBytes(user), 0);
    packet.WriteAt(AsBytes(password), kLoginFieldSize);
    return packet;
}

void ActiFrameReader::Reset()
{
    m_pending.Clear();
    m_reported = false;
}

void ActiFrameReader::Feed(ByteSpan bytes)
{
    m_pending.Append(bytes);
    while (TakeFrame())
    {
    }
}

bool ActiFrameReader::TakeFrame()
{
    const size_t start = m_pending.FindBytes(kStartCode);
    if (start == CQVBuffer::npos)
    {
        // The last bytes may begin the next start code.
        const size_t keep = std::min(m_pending.GetSize(), kStartCode.size() - 1);
        m_pending.RemoveHead(m_pending.GetSize() - keep);
        return false;
    }
    m_pending.RemoveHead(start);
    if (m_pending.GetSize() < kHeaderSize)
        return false;

    const int64_t length = ReadPayloadLength(m_pending);
    if (length < 1 || length > kLongestPayload)
    {
        if (length != 0 && !std::exchange(m_reported, true))
            QV_WARNING("stream", "ACTi stream: a frame announces %lld bytes; skipped to the next frame",
                       static_cast<long long>(length));
        m_pending.RemoveHead(kStartCode.size());
        return true;
    }
    const size_t whole = kHeaderSize + static_cast<size_t>(length);
    if (m_pending.GetSize() < whole)
        return false;
    m_handler(m_pending.GetSpan(kHeaderSize, static_cast<size_t>(length)));
    m_pending.RemoveHead(whole);
    return true;
}

CQVVideoACTiMPEG4HTTP::CQVVideoACTiMPEG4HTTP() : m_reader([this](ByteSpan payload) { OnFrame(payload); })
{
    SetPort(kRawPort);
    m_client.GetSocket().SetReader(&GetThread());
}

bool CQVVideoACTiMPEG4HTTP::Connect()
{
    if (!GetPeriph() || !BuildActiLoginPacket(*GetPeriph()))
        return false;
    m_client.Configure(*GetPeriph());
    m_state = State::LoggingIn;
    m_retry.Start(0);
    m_reader.Reset();
    return true;
}

bool CQVVideoACTiMPEG4HTTP::Disconnect()
{
    if (m_client.IsConnected())
        m_client.Disconnect();
    return true;
}

void CQVVideoACTiMPEG4HTTP::RetryLater()
{
    Disconnect();
    m_state = State::LoggingIn;
    m_retry.Start(kRetryMs);
    GetThread().WakeWithin(kRetryMs);
}

bool CQVVideoACTiMPEG4HTTP::LogIn()
{
    const std::optional<CQVBuffer> packet = BuildActiLoginPacket(*GetPeriph());
    if (!packet || !m_client.ConnectToDevice(GetPort()) || !m_client.SendBuffer(*packet))
    {
        RetryLater();
        return false;
    }
    m_reader.Reset();
    AwaitKeyFrame(); // the camera sends a new connection its stream from where it is
    m_state = State::Streaming;
    SetConnected(true);
    if (CQVAudioBasic* audio = GetPeriph()->GetAudioList().GetHead())
        audio->SetConnected(true);
    return true;
}

bool CQVVideoACTiMPEG4HTTP::Process()
{
    if (m_state == State::LoggingIn)
    {
        if (!m_retry.IsExpired())
        {
            GetThread().WakeWithin(m_retry.GetRemaining());
            return false;
        }
        if (!LogIn())
            return false;
    }
    m_client.GetSocket().ReceiveWaiting();
    const bool received = m_client.ReadAvailable(m_read);
    if (received)
    {
        RestartTimeout();
        m_reader.Feed(m_read);
    }
    m_client.TransferFlowStat(GetFlowStat());
    if (!received && m_client.HasError())
        RetryLater();
    return received;
}

void CQVVideoACTiMPEG4HTTP::OnFrame(ByteSpan payload)
{
    PushMpeg4({}, payload, CQVBubble::kNoTimestamp);
}
