/*
 * Picks one input for a live source when it is built, then passes on one bubble at each step. The
 * constructor decides between a distributor and the image buffer; Read, GetWakeSource and SendStep
 * follow that choice.
 */
#include "Servers/RealTime/Fluxes/LiveFlux.h"

namespace realtime
{

LiveFlux::LiveFlux(TNames names, TSource source, Form form, int32_t width)
    : CQVDataFlux(std::move(names)), m_form(source.images ? form : Form::Quality)
{
    if (m_form == Form::Quality)
    {
        m_formText = source.images ? "quality" : "";
        m_bubbles = source.bubbles;
    }
    else if (m_form == Form::Intermediate)
    {
        m_formText = "intermediate";
        m_bubbles = source.secondary;
        // Read prefers a distributor, so the images serve only when there is no secondary one.
        m_images = source.secondary ? nullptr : source.images;
    }
    else if (m_form == Form::Remote)
    {
        m_formText = "remote";
        m_images = source.images;
        // Only this form sets up the transcoder.
        Configure(m_transcoder, m_form, width);
    }
}

const WakeSource* LiveFlux::GetWakeSource() const
{
    if (m_bubbles)
        return &m_bubbles->GetWakeSource();
    return m_images ? &m_images->GetWakeSource() : nullptr;
}

bool LiveFlux::Read(CQVBubble& bubble)
{
    if (m_bubbles)
        return m_bubbles->ReadNextSynchronized(bubble, m_cursor);
    if (!m_images)
        return false;
    return m_form == Form::Remote ? m_images->GetLastBitmapReduced(bubble, m_lastImage)
                                  : m_images->GetLastJpeg(bubble, m_lastImage);
}

bool LiveFlux::SendStep(const Sink& send)
{
    CQVBubble bubble;
    if (!Read(bubble))
        return false;
    NoteBubble(bubble);
    // The start is audited with the first bubble, because its time is part of the entry.
    if (!std::exchange(m_started, true))
        AuditLog(AuditEvent::UserStartStream, {GetNames().user, GetNames().stream, m_formText, bubble.GetTime()});

    if (CQVBubble output; m_transcoder.Transcode(bubble, output))
        Present(send, GetChannel(), std::move(output));
    // True even when the transcoder gave no output: a bubble was consumed, and the next may be
    // ready.
    return true;
}

} // namespace realtime
