// Sends a source as it happens. Nothing is queued for the client: one that falls behind jumps to the newest key frame or image.
// QVDataFlux.h has the owners and threads.
#pragma once

#include "Bubble/Filters/QVBubbleFilterNetworkTranscoder.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Servers/RealTime/Fluxes/QVDataFlux.h"

namespace realtime
{

class LiveFlux final : public CQVRealTimeServer::CQVDataFlux
{
public:
    // Only a camera has the last two; any other source is sent as it is, whatever the form.
    struct TSource
    {
        DistributorPtr bubbles;
        DistributorPtr secondary;
        std::shared_ptr<CQVBubbleImageBuffer> images;
    };

    LiveFlux(TNames names, TSource source, Form form, int32_t width);

    bool SendStep(const Sink& send) override;
    const WakeSource* GetWakeSource() const override;

private:
    bool Read(CQVBubble& bubble);

    const Form m_form;
    std::string_view m_formText;
    bool m_started = false;

    // It reads one of the two, or neither in an unknown form.
    DistributorPtr m_bubbles;
    CQVRingCursor m_cursor;
    std::shared_ptr<CQVBubbleImageBuffer> m_images;
    CQVBubbleImageBuffer::Sequence m_lastImage = 0;

    CQVBubbleFilterNetworkTranscoder m_transcoder;
};

} // namespace realtime
