/*
 * Holds what the kinds of flux share: a fresh GUID, the one-time binding to a channel, the audit
 * entry at the end, and helpers to flag and transcode bubbles.
 */
#include "Servers/RealTime/Fluxes/QVDataFlux.h"

#include "Bubble/Filters/QVBubbleFilterNetworkTranscoder.h"

using realtime::Form;

CQVRealTimeServer::CQVDataFlux::CQVDataFlux(TNames names) : m_names(std::move(names))
{
    CQVObject::SetGUID(NewGUID());
}

bool CQVRealTimeServer::CQVDataFlux::Bind(int32_t channel)
{
    // The exchange lets one caller win, even when two connections try at once; only the winner
    // writes the channel.
    if (m_bound.exchange(true))
        return false;
    m_channel = channel;
    return true;
}

void CQVRealTimeServer::CQVDataFlux::AuditEnd() const
{
    AuditLog(AuditEvent::UserStopStream, {m_names.user, m_names.stream, m_lastTime.load()});
}

void CQVRealTimeServer::CQVDataFlux::Present(const Sink& send, int32_t channel, CQVBubble bubble)
{
    bubble.SetFlag(realtime::kPresentBit, true);
    send(channel, bubble);
}

void CQVRealTimeServer::CQVDataFlux::Configure(CQVBubbleFilterNetworkTranscoder& transcoder, Form form, int32_t width)
{
    // Other forms leave the transcoder untouched. For Remote, a width of 0 or less becomes
    // kMaxWidth.
    if (form == Form::Intermediate)
        transcoder.Configure(TranscodeMode::Jpeg, 0);
    else if (form == Form::Remote)
        transcoder.Configure(TranscodeMode::H264, width > 0 ? width : CQVBubbleFilterNetworkTranscoder::kMaxWidth);
}
