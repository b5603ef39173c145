// Encodes bitmaps as H.264 (libx264 through libavcodec): Main profile, no B pictures, one access unit for each image at once,
// with 4-byte start codes. Key frames repeat the SPS and PPS. Odd sizes are cropped to even. Encoding and fetching may run in
// different threads; the lock is a leaf.
#pragma once

#include "Video/Codecs/QVCodecBasic.h"
#include "Video/QVBitmap.h"

#include <memory>
#include <mutex>

class CQVEncoderH264 : public CQVEncoderBasic
{
public:
    CQVEncoderH264();
    ~CQVEncoderH264() override;
    std::string_view GetClassName() const override { return "CQVEncoderH264"; }

    void Reset() override;

    // The settings are read by the first Encode after a reset.
    void SetKeyInterval(int pictures) { m_settings.keyInterval = pictures; }
    void SetFixedQuantizers(bool fixed) { m_settings.fixedQuantizers = fixed; } // otherwise 1 Mibit/s at 6 pictures a second
    void SetQuantizers(int intra, int predicted);

    // An image of another size starts a new stream, with a key frame and a new configuration.
    bool Encode(const CQVBitmap& image) override;

    [[nodiscard]] bool GetFrame(CQVBuffer& accessUnit, bool& isKey, TFrameCounter& counter) const;

    // The SPS and the PPS, with their start codes, once the first image is encoded.
    [[nodiscard]] bool GetConfig(CQVBuffer& config) const;

private:
    struct TSettings
    {
        int keyInterval = 20;
        bool fixedQuantizers = true;
        int intraQuantizer = 27;
        int predictedQuantizer = 34;
    };

    class Stream;

    void StoreAccessUnit(ByteSpan coded);

    TSettings m_settings;

    mutable std::mutex m_mutex;
    std::unique_ptr<Stream> m_stream;
    CQVBuffer m_accessUnit;
    CQVBuffer m_config;
    bool m_isKey = false;
};
