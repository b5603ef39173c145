#include "Periphs/Audio/TalkBackFeed.h"

#include "Bubble/QVFluxBasic.h"

#include <algorithm>

namespace
{

constexpr std::array kAudioCodecs{
    TAudioCodec{"PCM", AudioCoding::Linear, BubbleType::Wave},
    TAudioCodec{"G.711µ", AudioCoding::MuLaw, BubbleType::G711MuLaw},
    TAudioCodec{"G.711a", AudioCoding::ALaw, BubbleType::G711ALaw},
    TAudioCodec{"G.726", AudioCoding::G726, BubbleType::G726},
};

} // namespace

const TAudioCodec* FindAudioCodec(std::string_view name)
{
    const auto* codec = std::ranges::find(kAudioCodecs, name, &TAudioCodec::name);
    return codec == kAudioCodecs.end() ? nullptr : codec;
}

void TalkBackFeed::Open(DistributorPtr source, CQVThread& reader)
{
    Close();
    m_source = std::move(source);
    m_reader = &reader;
    m_reader->WakeOn(m_source->GetWakeSource());
    m_cursor.Reset();
    m_converter.Prepare();
}

void TalkBackFeed::Close()
{
    if (m_source)
        m_reader->StopWakingOn(m_source->GetWakeSource());
    m_source.reset();
}

void TalkBackFeed::SetCodec(std::string_view name, int bitRate)
{
    if (const TAudioCodec* codec = FindAudioCodec(name))
        SetCoding(codec->coding, bitRate);
}

std::optional<TalkBackFeed::Block> TalkBackFeed::Read()
{
    CQVBubble bubble;
    if (!m_source || !m_source->ReadNext(bubble, m_cursor))
        return std::nullopt;
    const bool converted = IsAudioType(bubble.GetType()) && m_converter.Decode(bubble, m_coded);
    return Block{converted ? m_coded.GetSamples().value_or(ByteSpan()) : ByteSpan(), bubble.GetTimestamp()};
}

void KeepConnected(CQVFluxBasic& audioObject)
{
    audioObject.RestartTimeout();
    if (audioObject.GetState() == FluxState::Connecting)
        audioObject.SetConnected(true);
}
