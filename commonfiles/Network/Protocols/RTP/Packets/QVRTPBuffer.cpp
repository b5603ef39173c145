#include "Network/Protocols/RTP/Packets/QVRTPBuffer.h"

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "System/Log.h"

CQVBuffer& CQVRTPBuffer::BeginFrame(uint32_t timestamp)
{
    if (m_pending)
        QV_WARNING(kRtspLog, "rtp data lost");
    m_pending = false;
    m_timestamp = timestamp;
    m_frame.Clear();
    return m_frame;
}

void CQVRTPBuffer::SetFrame(ByteSpan frame, uint32_t timestamp)
{
    BeginFrame(timestamp).Append(frame);
    SetComplete();
}

bool CQVRTPBuffer::GetFrame(CQVBuffer& frame, uint32_t& timestamp, bool* keyFrame)
{
    if (!m_pending)
        return false;
    frame.Swap(m_frame);
    timestamp = m_timestamp;
    if (keyFrame)
        *keyFrame = m_keyFrame;
    m_pending = false;
    return true;
}
