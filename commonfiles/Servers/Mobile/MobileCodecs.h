// What one client session of the mobile server decodes and encodes with: a decoder for the pictures it asks for, one for its
// video export, one for the push, and the tiled encoder that every reply of the session shares, with the tiles it has sent.
// Each is made at first use and freed when the session opens or closes, or when the server saves memory.
//
// The session owns it; only the connection's thread "CQVMobileSocket" touches it.
#pragma once

#include "Video/Codecs/QVCodecBasic.h"

#include <memory>

class CQVBubbleFilterVideoDecoder;
class CQVEncoderTOVUPEG;

namespace mobile
{

class SessionCodecs
{
public:
    SessionCodecs();
    ~SessionCodecs();
    SessionCodecs(const SessionCodecs&) = delete;
    SessionCodecs& operator=(const SessionCodecs&) = delete;

    CQVBubbleFilterVideoDecoder& GetDecoder();
    CQVBubbleFilterVideoDecoder& GetExportDecoder();
    CQVBubbleFilterVideoDecoder& GetPushDecoder();
    CQVEncoderTOVUPEG& GetEncoder();

    // The picture decoder gives its memory back; `discard` drops it, so that it is made again as at the opening.
    void ReleaseDecoder(bool discard);
    void ReleaseExportDecoder();
    // A new push starts its encoder and decoder afresh.
    void RestartPush();
    void FreeAll();

    TFrameCounter tilesSeen = 0; // of the encoder's frames

private:
    std::unique_ptr<CQVBubbleFilterVideoDecoder> m_decoder;
    std::unique_ptr<CQVBubbleFilterVideoDecoder> m_exportDecoder;
    std::unique_ptr<CQVBubbleFilterVideoDecoder> m_pushDecoder;
    std::unique_ptr<CQVEncoderTOVUPEG> m_encoder;
};

} // namespace mobile
