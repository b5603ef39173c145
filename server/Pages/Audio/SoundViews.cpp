/*
 * Shows and plays 16-bit sound for the audio pages. StreamListener links a stream's distributor to
 * a decoder and the decoder's output to a player, with Play moving the blocks at each call.
 */
#include "Pages/Audio/SoundViews.h"

#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/Buffer/ByteIO.h"
#include "Toolkit/StreamStateText.h"

namespace
{

constexpr float kFullScale = 32768;

} // namespace

void SetPcmFormat(CQVAudioWave& wave, const CQVAudioFlux& stream)
{
    wave.SetFormat(CQVAudioWave::kFormatPcm, stream.GetSettings().frequency, kBitsPerSample, 1);
}

std::string DescribeSoundState(const CQVAudioFlux& stream)
{
    if (stream.IsConnected())
        return {};
    if (const CQVPeriphBasic* device = stream.GetPeriph())
    {
        for (const auto& call : device->GetSIPList())
        {
            // Compared by address: the call must hold this very stream.
            if (call->GetAudioIn() == &stream || call->GetSpeaker() == &stream)
                return DescribeStreamState(*call);
        }
    }
    return DescribeStreamState(stream);
}

WaveformGraph::WaveformGraph() : m_curve(AddCurve(MakeColor(0, 255, 0)))
{
    setMinimumHeight(150);
    SetColor(kColorBlack);
    SetDecorations(false, false, false);
    ShowSamples({});
}

void WaveformGraph::ShowSamples(ByteSpan samples)
{
    m_curve.clear();
    // Only whole samples are read, so 5 bytes give 2 points and the odd byte is left out.
    for (ByteReader reader(samples); reader.Remaining() >= sizeof(int16_t);)
        m_curve.push_back({static_cast<float>(m_curve.size()), static_cast<float>(reader.I16())});
    SetBounds(kFullScale, -kFullScale, 0, static_cast<float>(m_curve.size()));
    Paint();
}

void StreamListener::Start(const CQVAudioFlux& stream)
{
    if (m_decoder->IsStarted())
        return;
    // The input is set before the decoder starts, and Stop removes it only after the decoder has
    // stopped.
    m_decoder->SetInput(0, stream.GetDistributor());
    m_decoder->Start();
    SetPcmFormat(m_player, stream);
    m_player.Start();
}

void StreamListener::Stop()
{
    m_player.Stop();
    m_decoder->Stop();
    m_decoder->SetInput(0, nullptr);
}

std::optional<ByteSpan> StreamListener::Play()
{
    std::optional<ByteSpan> samples;
    while (m_decoder->GetOutput(0)->ReadNext(m_block, m_cursor))
    {
        // Every waiting block is played, but only the last one is answered; if that one has no
        // samples, the answer is empty.
        samples = m_block.GetSamples();
        if (samples)
            m_player.Write(*samples);
    }
    return samples;
}
