#include "Network/Protocols/RTP/Packets/RtpReceiver.h"

#include "System/Log.h"
#include "platform/Clock.h"

#include <utility>

namespace
{

constexpr int64_t kSilenceMs = 1000;

} // namespace

void RtpReceiver::Start(std::unique_ptr<CQVRTPDecoder> decoder, int clockRate)
{
    Reset();
    m_decoder = std::move(decoder);
    m_clockRate = clockRate;
    m_timeline = {};

    const std::lock_guard lock(m_mutex);
    if (CQVBuffer config; m_decoder && m_decoder->GetConfig(config))
        m_config = std::move(config);
}

void RtpReceiver::Push(const CQVRTPPacket& packet)
{
    if (!m_decoder)
        return;
    m_heard = true;
    m_decoder->PushPacket(packet);
    CollectFrame();
}

void RtpReceiver::FlushIfSilent()
{
    if (std::exchange(m_heard, false))
    {
        m_heardTickMs = platform::TickMs();
    }
    else if (m_decoder && platform::TickMs() - m_heardTickMs >= kSilenceMs)
    {
        m_decoder->Flush();
        CollectFrame();
    }
}

void RtpReceiver::Stop()
{
    if (!m_decoder)
        return;
    m_decoder->Flush();
    CollectFrame();
    m_decoder.reset();
}

void RtpReceiver::Reset()
{
    m_decoder.reset();
    const std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_spare.Reset();
    m_config.reset();
}

void RtpReceiver::CollectFrame()
{
    if (!m_decoder->HasFrame())
        return;
    const std::lock_guard lock(m_mutex);
    uint32_t timestamp = 0;
    bool keyFrame = false;
    m_decoder->GetFrame(m_spare, timestamp, &keyFrame);
    m_frames.push_back({std::move(m_spare), m_timeline.ToTime(timestamp, m_clockRate), keyFrame});
    if (m_frames.size() > m_maxFrames)
    {
        QV_WARNING(kRtspLog, "rtp data lost");
        m_frames.pop_front();
    }
}

size_t RtpReceiver::GetFrameCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_frames.size();
}

bool RtpReceiver::GetFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame)
{
    const std::lock_guard lock(m_mutex);
    if (m_frames.empty())
        return false;
    m_spare.Swap(frame);
    frame.Swap(m_frames.front().bytes);
    time = m_frames.front().time;
    if (keyFrame)
        *keyFrame = m_frames.front().keyFrame;
    m_frames.pop_front();
    return true;
}

bool RtpReceiver::GetConfig(CQVBuffer& config) const
{
    const std::lock_guard lock(m_mutex);
    if (m_config)
        config = *m_config;
    return m_config.has_value();
}
