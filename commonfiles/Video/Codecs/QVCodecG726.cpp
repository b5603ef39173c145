/*
 * Converts between G.726 codes and PCM for callers on any thread. The public classes lock, open
 * the codec on first use and publish a result when a call gave output; the shared stream class
 * gathers input, cuts it into chunks of 80 samples and collects what the codec returns. Reset must
 * come first, because it creates the stream; until then input is ignored.
 */
#include "Video/Codecs/QVCodecG726.h"

#include "System/Buffer/QVRotateBuffer.h"
#include "System/Log.h"
#include "System/Random.h"
#include "Video/Codecs/Ffmpeg.h"

#include <array>

namespace
{

constexpr const char* kCodecName = "g726le"; // FFmpeg's plain "g726" packs from the high bits
constexpr int kSampleRate = 8000;
constexpr int kChunkSamples = 80;
constexpr size_t kChunkPcmBytes = kChunkSamples * sizeof(int16_t);

} // namespace

// What the two directions share: a codec at one bit rate, the input that waits for a whole chunk, and the newest output.
class G726Stream
{
public:
    bool IsOpen() const { return m_codec != nullptr; }
    int GetBitRate() const { return m_bitRate; }
    const CQVBuffer& GetOutput() const { return m_output; }

    // Drops the waiting input: code words of another length would shift all that follow.
    int Open(const AVCodec* kind, int bitRate)
    {
        // Closed first, so a failed Open leaves the stream closed and the next call tries again.
        m_codec.reset();
        m_input.Init(1024, true);
        m_bitRate = bitRate;
        // Bits per code word: 24000 / 8000 = 3. Only 2 to 5 bits pass, which are 16, 24, 32 and 40
        // kbit/s.
        const int bits = bitRate / kSampleRate;
        if (bitRate % kSampleRate != 0 || bits < 2 || bits > 5)
            return AVERROR(EINVAL);

        auto codec = std::make_unique<av::Codec>(kind);
        AVCodecContext& context = codec->Context();
        context.sample_rate = kSampleRate;
        context.sample_fmt = AV_SAMPLE_FMT_S16;
        context.bit_rate = bitRate;
        context.bits_per_coded_sample = bits;
        av_channel_layout_default(&context.ch_layout, 1);
        const int status = codec->Open();
        // Set after opening, since opening is where the encoder puts in its own frame size.
        context.frame_size = kChunkSamples; // the encoder proposes a quarter of a second or more, but codes any length
        if (status >= 0)
            m_codec = std::move(codec);
        return status;
    }

    bool Decode(ByteSpan codes)
    {
        // At 24000 bit/s, 3 * 80 / 8 = 30 bytes. Eighty code words fill whole bytes at every
        // accepted rate, and the largest chunk, 50 bytes, fits the storage in CodeChunks.
        const size_t chunkSize = m_bitRate / kSampleRate * kChunkSamples / 8;
        return CodeChunks(codes, chunkSize, "decoding", [this](MutableByteSpan chunk, ByteSpan& samples) {
            int status = m_codec->Send(chunk);
            // The samples lie in m_frame, which the next chunk reuses, so CodeChunks appends them
            // before it goes on.
            if (status >= 0 && (status = m_codec->Receive(*m_frame)) >= 0)
                samples = {m_frame->data[0], m_frame->nb_samples * sizeof(int16_t)};
            return status;
        });
    }

    bool Encode(ByteSpan samples)
    {
        // These fields hold for all chunks of the call; only the data pointer changes from one to
        // the next.
        m_frame->format = AV_SAMPLE_FMT_S16;
        m_frame->nb_samples = kChunkSamples;
        m_frame->linesize[0] = kChunkPcmBytes;
        av_channel_layout_default(&m_frame->ch_layout, 1);
        return CodeChunks(samples, kChunkPcmBytes, "encoding", [this](MutableByteSpan chunk, ByteSpan& codes) {
            m_frame->data[0] = chunk.data();
            return m_codec->Encode(*m_frame, codes);
        });
    }

private:
    // True when there is new output.
    template <class CodeChunk>
    bool CodeChunks(ByteSpan input, size_t chunkSize, const char* action, CodeChunk code)
    {
        m_input.Write(input);
        // Aligned because the encoder reads the chunk as 16-bit samples.
        alignas(int16_t) std::array<uint8_t, kChunkPcmBytes> storage;
        const MutableByteSpan chunk = std::span(storage).first(chunkSize);
        bool hasOutput = false;
        while (m_input.ReadExact(chunk))
        {
            ByteSpan result;
            if (const int status = code(chunk, result); status < 0)
            {
                QV_WARNING("codec", "failed g726 frame %s : %d", action, status);
                // The failed chunk is lost, but those behind it are still coded.
                continue;
            }
            // The old output is cleared only when new output exists, so a call that yields none
            // leaves the published result intact.
            if (!std::exchange(hasOutput, true))
                m_output.Clear();
            m_output.Append(result);
        }
        return hasOutput;
    }

    std::unique_ptr<av::Codec> m_codec;
    av::Owned<AVFrame> m_frame = av::MakeFrame();
    int m_bitRate = 0;
    CQVRotateBuffer m_input;
    CQVBuffer m_output;
};

// Defaulted here, where G726Stream is complete, as the unique_ptr needs for deleting it.
CQVDecoderG726::CQVDecoderG726() = default;
CQVDecoderG726::~CQVDecoderG726() = default;

void CQVDecoderG726::Reset()
{
    const std::lock_guard lock(m_mutex);
    CQVDecoderBasic::Reset();
    // A new stream also forgets waiting input and the codec's adaptive state; the next Decode
    // opens it.
    m_stream = std::make_unique<G726Stream>();
}

void CQVDecoderG726::Decode(ByteSpan codes, int bitRate)
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return;
    // The codes do not tell their own word length, so a new bit rate needs a newly opened codec.
    // When that fails, this call's codes are dropped.
    if (!m_stream->IsOpen() || m_stream->GetBitRate() != bitRate)
        if (const int status = m_stream->Open(avcodec_find_decoder_by_name(kCodecName), bitRate); status < 0)
            QV_WARNING("codec", "failed g726 decoder init : %d", status);
    if (m_stream->IsOpen() && m_stream->Decode(codes))
        PublishResult();
}

bool CQVDecoderG726::GetData(CQVBuffer& samples, TFrameCounter& counter) const
{
    const std::lock_guard lock(m_mutex);
    if (!TakeResult(counter))
        return false;
    // A result is only published with a stream in place, and no method removes it, so the pointer
    // is valid here.
    samples = m_stream->GetOutput();
    return true;
}

CQVEncoderG726::CQVEncoderG726() = default;
CQVEncoderG726::~CQVEncoderG726() = default;

void CQVEncoderG726::Reset()
{
    const std::lock_guard lock(m_mutex);
    // The base's Reset would give the first result the counter 1 each time, and a reader still
    // holding 1 would miss it.
    Restart(Random32());
    m_stream = std::make_unique<G726Stream>();
}

void CQVEncoderG726::SetBitRate(int bitRate)
{
    const std::lock_guard lock(m_mutex);
    m_bitRate = bitRate;
}

void CQVEncoderG726::Encode(ByteSpan samples)
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return;
    // Unlike the decoder, an open encoder ignores a changed bit rate, so its code words keep one
    // length until the next Reset.
    if (!m_stream->IsOpen())
        if (const int status = m_stream->Open(avcodec_find_encoder_by_name(kCodecName), m_bitRate); status < 0)
            QV_WARNING("codec", "failed g726 encoder init : %d", status);
    // A call with 100 samples publishes the codes of 80 and keeps 20; one that does not complete a
    // chunk publishes nothing.
    if (m_stream->IsOpen() && m_stream->Encode(samples))
        PublishResult();
}

bool CQVEncoderG726::GetData(CQVBuffer& codes, TFrameCounter& counter) const
{
    const std::lock_guard lock(m_mutex);
    if (!TakeResult(counter))
        return false;
    codes = m_stream->GetOutput();
    return true;
}
