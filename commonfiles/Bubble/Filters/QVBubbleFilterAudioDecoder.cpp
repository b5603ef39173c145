/*
 * Turns audio of one coding into another by way of linear samples: Decode has ToLinear unpack the
 * input and FromLinear pack it in the coding that SetOutput chose. Audio already in that coding,
 * and anything that is not audio, passes through unchanged. The G.726 codecs carry state from one
 * bubble to the next, so they are made on first use and kept until the input type changes, the
 * filter is prepared or, for the encoder, the bit rate changes. One mutex guards the codecs and
 * the output settings.
 */
#include "Bubble/Filters/QVBubbleFilterAudioDecoder.h"

#include "System/Random.h"
#include "Video/Codecs/G711.h"

namespace
{

constexpr uint32_t kOutputAgeMs = 1000;
constexpr int32_t kLinearBits = 16;
constexpr int32_t kG711Bits = 8;

BubbleType TypeOf(AudioCoding coding)
{
    switch (coding)
    {
    case AudioCoding::MuLaw: return BubbleType::G711MuLaw;
    case AudioCoding::ALaw: return BubbleType::G711ALaw;
    case AudioCoding::G726: return BubbleType::G726;
    default: return BubbleType::Wave;
    }
}

} // namespace

CQVBubbleFilterAudioDecoder::CQVBubbleFilterAudioDecoder() : CQVBubbleFilterDecoder(0, kOutputAgeMs) {}

void CQVBubbleFilterAudioDecoder::SetOutput(AudioCoding coding, int g726BitRate)
{
    const std::scoped_lock lock(m_mutex);
    m_coding = coding;
    // The encoder gets its bit rate only when it is made, so a new rate must drop it. The same
    // rate keeps it, and its state with it.
    if (std::exchange(m_bitRate, g726BitRate) != g726BitRate)
        m_encoder.reset();
}

void CQVBubbleFilterAudioDecoder::Prepare()
{
    CQVBubbleFilterDecoder::Prepare();
    const std::scoped_lock lock(m_mutex);
    // The input type is forgotten along with the codecs, so that nothing of the previous run
    // shapes the next.
    ForgetInput();
    DropCodecs();
}

bool CQVBubbleFilterAudioDecoder::ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const
{
    return input.ReadNext(bubble, cursor);
}

// Expects the mutex to be held, as both callers do.
void CQVBubbleFilterAudioDecoder::DropCodecs()
{
    m_decoder.reset();
    m_encoder.reset();
}

bool CQVBubbleFilterAudioDecoder::Decode(const CQVBubble& input, CQVBubble& output)
{
    // Held for the whole conversion, so that SetOutput cannot change the coding between the
    // packing of the samples and the labelling of the result.
    const std::scoped_lock lock(m_mutex);
    const BubbleType type = input.GetType();
    if (NoteInputType(type))
        DropCodecs();
    if (!IsAudioType(type) || type == TypeOf(m_coding))
    {
        output = input;
        return true;
    }

    CQVBubbleAudio audio(input);
    std::optional<TBubbleAudioFormat> format = audio.GetFormat();
    const std::optional<ByteSpan> samples = audio.GetSamples();
    // A missing format, missing samples or a failed step leaves an empty value that falls through
    // to the single test below, and output is then not touched.
    Samples linear = format && samples ? ToLinear(type, *format, *samples) : std::nullopt;
    const Samples converted = linear ? FromLinear(std::move(*linear), *format) : std::nullopt;
    if (!converted)
        return false;
    audio.SetAudio(TypeOf(m_coding), *format, *converted);
    output = audio;
    return true;
}

auto CQVBubbleFilterAudioDecoder::ToLinear(BubbleType type, const TBubbleAudioFormat& format, ByteSpan samples) -> Samples
{
    switch (type)
    {
    case BubbleType::G711ALaw: return g711::DecodeALaw(samples);
    case BubbleType::G711MuLaw: return g711::DecodeMuLaw(samples);
    case BubbleType::G726: return DecodeG726(format, samples);
    default: return CQVBuffer(samples);
    }
}

// Also sets the bits per sample in the caller's format, which Decode then writes beside the
// samples.
auto CQVBubbleFilterAudioDecoder::FromLinear(CQVBuffer linear, TBubbleAudioFormat& format) -> Samples
{
    switch (m_coding)
    {
    case AudioCoding::MuLaw:
    case AudioCoding::ALaw:
        format.bitsPerSample = kG711Bits;
        return m_coding == AudioCoding::MuLaw ? g711::EncodeMuLaw(linear) : g711::EncodeALaw(linear);
    case AudioCoding::G726:
        if (format.sampleRate <= 0)
            return std::nullopt;
        // At 32000 bits a second and 8000 samples a second, this gives 4 bits per sample. The test
        // above keeps a zero rate out of the division.
        format.bitsPerSample = m_bitRate / format.sampleRate;
        return EncodeG726(linear);
    default: format.bitsPerSample = kLinearBits; return linear;
    }
}

auto CQVBubbleFilterAudioDecoder::DecodeG726(const TBubbleAudioFormat& format, ByteSpan codes) -> Samples
{
    // The reverse of the division in FromLinear: 4 bits at 8000 samples a second make 32000. The
    // product is taken in 64 bits, so that a damaged format is refused by the range check instead
    // of overflowing.
    const int64_t bitRate = int64_t{format.bitsPerSample} * format.sampleRate;
    if (!std::in_range<int>(bitRate))
        return std::nullopt;
    if (!m_decoder)
    {
        m_decoder = std::make_unique<CQVDecoderG726>();
        m_decoder->Reset();
        m_decoderToken = Random32();
    }
    m_decoder->Decode(codes, static_cast<int>(bitRate));
    CQVBuffer linear;
    return m_decoder->GetData(linear, m_decoderToken) ? Samples(std::move(linear)) : std::nullopt;
}

auto CQVBubbleFilterAudioDecoder::EncodeG726(ByteSpan linear) -> Samples
{
    // The token starts anew with its encoder, and both then serve the bubbles that follow.
    if (!m_encoder)
    {
        m_encoder = std::make_unique<CQVEncoderG726>();
        m_encoder->Reset();
        m_encoder->SetBitRate(m_bitRate);
        m_encoderToken = 0;
    }
    m_encoder->Encode(linear);
    CQVBuffer codes;
    return m_encoder->GetData(codes, m_encoderToken) ? Samples(std::move(codes)) : std::nullopt;
}
