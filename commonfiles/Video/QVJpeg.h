// One JPEG file, and its coding from and to bitmaps (libjpeg-turbo). Codec failures are warnings in the category "codec".
// One thread at a time; different objects code side by side.
#pragma once

#include "Video/QVBitmap.h"

#include <string>
#include <string_view>

class CQVJpeg : public CQVImage
{
public:
    static constexpr int kMaxScale = 3;

    std::string_view GetClassName() const override { return "CQVJpeg"; }

    // Copies the file and reads its header. No bytes at all change nothing.
    [[nodiscard]] bool Load(ByteSpan file) override;

    // Scales 1, 2 and 3 give a half, a quarter and an eighth (rounded up), far cheaper than the full size. A failure clears the
    // target.
    [[nodiscard]] bool Decode(CQVBitmap& target, int scale = 0) const;

    // Baseline 4:2:0; the quality is brought into 1 to 100. A failure leaves the image empty.
    [[nodiscard]] bool Encode(const CQVBitmap& source, int quality);

    // A file whose comment holds the text and a seal that shows any later change (docs/formats/images.md).
    [[nodiscard]] static bool EncodeMarked(const CQVBitmap& source, CQVJpeg& target, int quality, std::string_view text);
    [[nodiscard]] static bool CheckMark(const CQVImage& image, std::string& text);
    static bool HasMark(std::string_view file); // whether it was marked, whether or not the mark still holds

private:
    bool EncodeWithComment(const CQVBitmap& source, int quality, std::string_view comment);
};

// For cameras that write a wrong spectral-selection end in their scan header. False when there is no scan header.
bool FixJpegScanEnd(CQVBuffer& jpeg);
