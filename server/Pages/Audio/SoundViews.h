// How the pages let the operator see and hear a stream of sound. GUI thread only.
#pragma once

#include "Bubble/Filters/QVBubbleFilterAudioDecoder.h"
#include "Toolkit/QVGraphic.h"
#include "Video/QVAudioWave.h"

class CQVAudioFlux;

// The pages capture and play 16-bit mono.
inline constexpr int kBitsPerSample = 16;
void SetPcmFormat(CQVAudioWave& wave, const CQVAudioFlux& stream);

// The stream's state while it gives no sound, in the words of the main window: that of the intercom call which feeds or reads
// it, with the call's reason, when it belongs to one. Empty while it is connected.
std::string DescribeSoundState(const CQVAudioFlux& stream);

class WaveformGraph final : public CQVGraphic
{
public:
    WaveformGraph();

    void ShowSamples(ByteSpan samples);
    const CQVCurve& GetCurve() const { return m_curve; }

private:
    CQVCurve& m_curve;
};

// Decodes a stream and plays it on this machine, or drops it when there is no sound device. The decoder stops as it is deleted.
class StreamListener
{
public:
    ~StreamListener() { m_player.Stop(); }

    void Start(const CQVAudioFlux& stream);
    void Stop();

    // Plays what was decoded since the last call, and answers its last block, valid until the next call.
    std::optional<ByteSpan> Play();

private:
    const std::unique_ptr<CQVBubbleFilterAudioDecoder> m_decoder = std::make_unique<CQVBubbleFilterAudioDecoder>();
    CQVAudioReader m_player;
    CQVRingCursor m_cursor;
    CQVBubbleAudio m_block;
};
