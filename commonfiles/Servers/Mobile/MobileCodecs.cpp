// The session's codecs, made at first use.
#include "Servers/Mobile/MobileCodecs.h"

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Video/Codecs/QVEncoderTOVUPEG.h"

namespace mobile
{

namespace
{

// The speed mode of the picture and push decoders: every frame, at the size that it has.
constexpr int kDecoderSpeedMode = 1;

// The speed mode counts only for the call that makes the decoder; later calls return the existing
// one as it is. Each member must therefore be asked for with one fixed mode.
CQVBubbleFilterVideoDecoder& MakeOnce(std::unique_ptr<CQVBubbleFilterVideoDecoder>& decoder, int speedMode)
{
    if (!decoder)
    {
        decoder = std::make_unique<CQVBubbleFilterVideoDecoder>();
        decoder->Configure(speedMode, 0, 0, 0);
        decoder->SetOutputFormat(VideoOutputForm::Jpeg);
    }
    return *decoder;
}

} // namespace

// Defined here, where the codec classes are complete, because the unique_ptr members cannot
// destroy a type that is only declared.
SessionCodecs::SessionCodecs() = default;
SessionCodecs::~SessionCodecs() = default;

CQVBubbleFilterVideoDecoder& SessionCodecs::GetDecoder()
{
    return MakeOnce(m_decoder, kDecoderSpeedMode);
}

CQVBubbleFilterVideoDecoder& SessionCodecs::GetExportDecoder()
{
    return MakeOnce(m_exportDecoder, 0);
}

CQVBubbleFilterVideoDecoder& SessionCodecs::GetPushDecoder()
{
    return MakeOnce(m_pushDecoder, kDecoderSpeedMode);
}

CQVEncoderTOVUPEG& SessionCodecs::GetEncoder()
{
    if (!m_encoder)
        m_encoder = std::make_unique<CQVEncoderTOVUPEG>();
    return *m_encoder;
}

void SessionCodecs::ReleaseDecoder(bool discard)
{
    if (m_decoder)
        m_decoder->FreeMemory();
    if (discard)
        m_decoder.reset();
}

void SessionCodecs::ReleaseExportDecoder()
{
    if (m_exportDecoder)
        m_exportDecoder->FreeMemory();
}

// The encoder is shared by every reply, so the next reply of any kind makes a new one too.
void SessionCodecs::RestartPush()
{
    m_encoder.reset();
    m_pushDecoder.reset();
}

// References that the getters handed out earlier dangle after this; ask the getters again.
void SessionCodecs::FreeAll()
{
    m_decoder.reset();
    m_exportDecoder.reset();
    m_pushDecoder.reset();
    m_encoder.reset();
    tilesSeen = 0;
}

} // namespace mobile
