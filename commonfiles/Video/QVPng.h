// One PNG file, and its decoding into a bitmap (libpng). Greyscale files are refused; 16-bit samples are reduced to 8.
// Failures are warnings in the category "codec". One thread at a time.
#pragma once

#include "Video/QVBitmap.h"

class CQVPng : public CQVImage
{
public:
    std::string_view GetClassName() const override { return "CQVPng"; }

    [[nodiscard]] bool Load(ByteSpan file) override;
    void Clear() override;

    // Rows without padding, of 3 bytes a pixel, or 4 when the file has transparency. A failure empties this image.
    [[nodiscard]] bool Decode(CQVBitmap& target);

    int GetChannelCount() const { return m_channels; }

private:
    int m_channels = 0;
};
