// G.726 ADPCM at 16, 24, 32 or 40 kbit/s, from and to 16-bit little-endian PCM at 8 kHz (libavcodec). The first code word sits in
// the low bits of a byte (RFC 3551, 4.5.4). Work is done in chunks of 10 ms; what is short of one waits for the next call.
// Nothing is coded before the first Reset. Every operation takes the object's lock, which is a leaf. So any thread may use it.
#pragma once

#include "Video/Codecs/QVCodecBasic.h"

#include <memory>
#include <mutex>

class G726Stream;

inline constexpr int kDefaultG726BitRate = 24000;

class CQVDecoderG726 : public CQVDecoderBasic
{
public:
    CQVDecoderG726();
    ~CQVDecoderG726() override;
    std::string_view GetClassName() const override { return "CQVDecoderG726"; }

    using CQVDecoderBasic::Decode;

    void Reset() override;
    void Decode(ByteSpan codes, int bitRate);

    // The samples of the last Decode that gave any.
    [[nodiscard]] bool GetData(CQVBuffer& samples, TFrameCounter& counter) const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<G726Stream> m_stream;
};

class CQVEncoderG726 : public CQVEncoderBasic
{
public:
    CQVEncoderG726();
    ~CQVEncoderG726() override;
    std::string_view GetClassName() const override { return "CQVEncoderG726"; }

    using CQVEncoderBasic::Encode;

    void Reset() override;
    void SetBitRate(int bitRate); // read by the first Encode after a reset
    void Encode(ByteSpan samples);

    // The code bytes of the last Encode that gave any.
    [[nodiscard]] bool GetData(CQVBuffer& codes, TFrameCounter& counter) const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<G726Stream> m_stream;
    int m_bitRate = kDefaultG726BitRate;
};
